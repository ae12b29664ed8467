/*
 * Checks timestamps in both directions, from value to text and back, then the parser's limits and
 * the ordering of parsed values.
 */
#include <gtest/gtest.h>

#include <string>

#include "cache/timestamp.hpp"

namespace qel::cache {
namespace {

TEST(RFC3339, FormatsWithTrimmedFractionAndOffset) {
  // 2024-05-06T07:08:09Z
  const int64_t base = 1714979289;
  struct Case {
    Timestamp time;
    std::string text;
  };
  // Seconds count from the epoch in UTC and the offset moves only the printed clock: 07:08:09 with
  // 7200 prints 09:08:09+02:00. The value -1 needs division that rounds down, to land on the last
  // second of 1969.
  const Case cases[] = {
      {{base, 0, 0}, "2024-05-06T07:08:09Z"},
      {{base, 500000000, 0}, "2024-05-06T07:08:09.5Z"},
      {{base, 123456789, 0}, "2024-05-06T07:08:09.123456789Z"},
      {{base, 1000, 0}, "2024-05-06T07:08:09.000001Z"},
      {{base, 0, 7200}, "2024-05-06T09:08:09+02:00"},
      {{base, 0, -(5 * 3600 + 30 * 60)}, "2024-05-06T01:38:09-05:30"},
      {{base - 8 * 3600, 0, -9 * 3600}, "2024-05-05T14:08:09-09:00"},  // the day before locally
      {{0, 0, 0}, "1970-01-01T00:00:00Z"},
      {{-1, 0, 0}, "1969-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRFC3339(c.time), c.text);
    auto parsed = ParseRFC3339(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->Seconds, c.time.Seconds) << c.text;
    EXPECT_EQ(parsed->Nanos, c.time.Nanos) << c.text;
    EXPECT_EQ(parsed->Offset, c.time.Offset) << c.text;
  }
}

TEST(RFC3339, ReadsLongFractionsAndFarYears) {
  auto nanos = ParseRFC3339("2024-05-06T07:08:09.1234567891234Z");
  ASSERT_TRUE(nanos);
  // Digits past the ninth are dropped; the tenth is a 1 here, so rounding would give the same
  // value.
  EXPECT_EQ(nanos->Nanos, 123456789);
  auto early = ParseRFC3339("0001-01-01T00:00:00Z");
  ASSERT_TRUE(early);
  EXPECT_EQ(early->Seconds, -62135596800LL);
  // The lower-case "z" is deliberate input: it has to be accepted as UTC too.
  auto late = ParseRFC3339("9999-12-31T23:59:59z");
  ASSERT_TRUE(late);
  EXPECT_GT(*late, *nanos);
}

// Each text breaks one rule, such as a missing offset, a day the month lacks, second 60 or a
// trailing space.
TEST(RFC3339, RefusesWhatIsNotADateTime) {
  for (const char* bad : {"", "2024-05-06", "2024-05-06T07:08:09", "2024-05-06 07:08:09Z", "2024-13-01T00:00:00Z",
                          "2024-02-30T00:00:00Z", "2024-05-06T24:00:00Z", "2024-05-06T07:60:00Z",
                          "2024-05-06T07:08:60Z", "2024-05-06T07:08:09.Z", "2024-05-06T07:08:09+0200",
                          "2024-05-06T07:08:09+24:00", "2024-05-06T07:08:09Z ", "24-05-06T07:08:09Z"}) {
    EXPECT_FALSE(ParseRFC3339(bad)) << bad;
  }
  // The leap day shows that the refusal of 30 February above is not a refusal of every late
  // February date.
  EXPECT_TRUE(ParseRFC3339("2024-02-29T00:00:00Z"));
}

TEST(Timestamp, OrdersByInstantWhateverTheOffset) {
  auto utc = ParseRFC3339("2024-05-06T07:08:09Z");
  auto east = ParseRFC3339("2024-05-06T09:08:09+02:00");
  ASSERT_TRUE(utc && east);
  // Equality must ignore the stored offset: 09:08:09 less two hours is 07:08:09.
  EXPECT_EQ(*utc, *east);
  EXPECT_LT(*utc, utc->plusSeconds(1));
}

}  // namespace
}  // namespace qel::cache
