/*
 * Checks the helpers that work on git's numstat text: cutting output into records, parsing a
 * record and its counts, merging two lists and adding up totals. Each test hands literal text or
 * numbers straight to its helper, so no git runs, and only the two limit constants are shared. In
 * a record the first two tabs separate fields and later ones belong to the path. Counts and totals
 * beyond the int64_t range stop at its ends instead of wrapping.
 */
#include "git/numstat.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace qel::git {
namespace {

using Lines = std::vector<std::string>;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// A former entry is dropped when the latter list has its path: in "example" b is in both, so 5/5
// replaces 2/0 and stands before a. Entries with fewer than three fields vanish; duplicates within
// one list stay.
TEST(MergeNumstat, LatterWinsAndComesFirst) {
  struct Case {
    const char* name;
    Lines former, latter, want;
  };
  const std::vector<Case> cases = {
      {"example", {"1\t1\ta", "2\t0\tb"}, {"5\t5\tb", ""}, {"5\t5\tb", "1\t1\ta"}},
      {"two fields dropped", {"1\t1", "3\t3\tc"}, {"4\t4"}, {"3\t3\tc"}},
      {"duplicates in former kept", {"1\t1\ta", "2\t2\ta"}, {}, {"1\t1\ta", "2\t2\ta"}},
      {"duplicates in latter kept", {"9\t9\ta"}, {"1\t1\ta", "2\t2\ta"}, {"1\t1\ta", "2\t2\ta"}},
      {"empty lists", {""}, {""}, {}},
      {"binary and rename kept unchanged",
       {"-\t-\timg.png", "1\t0\told => new"},
       {"2\t2\tsrc/{a => b}.c"},
       {"2\t2\tsrc/{a => b}.c", "-\t-\timg.png", "1\t0\told => new"}},
      {"path compared whole", {"1\t1\tab"}, {"1\t1\ta"}, {"1\t1\ta", "1\t1\tab"}},
      {"a tab belongs to the path", {"1\t1\ta\tx", "3\t3\ta"}, {"2\t2\ta\ty"}, {"2\t2\ta\ty", "1\t1\ta\tx", "3\t3\ta"}},
      {"same path with a tab", {"1\t1\ta\tx"}, {"2\t2\ta\tx"}, {"2\t2\ta\tx"}},
  };
  for (const auto& c : cases) EXPECT_EQ(mergeNumstatPreferLatter(c.former, c.latter), c.want) << c.name;
}

// The s suffix keeps the embedded NULs, where a plain literal would end at the first. A rename has
// an empty path field, then the old and the new name, and yields one record.
TEST(NumstatRecords, ReadsNulSeparatedOutputWithRealPathBytes) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string output;
    Lines want;
  };
  const std::vector<Case> cases = {
      {"empty output", "", {""}},
      {"plain", "1\t2\ta.c\0-\t-\tlogo.png\0"s, {"1\t2\ta.c", "-\t-\tlogo.png"}},
      {"names git would quote", "3\t0\tna\xc3\xafve \"q\" \\ x\ty\nz\0"s, {"3\t0\tna\xc3\xafve \"q\" \\ x\ty\nz"}},
      {"rename counts under its new name", "1\t0\t\0old/a.c\0gen/a.c\0""2\t2\tb.c\0"s,
       {"1\t0\tgen/a.c", "2\t2\tb.c"}},
      {"no final NUL", "4\t4\tc.c"s, {"4\t4\tc.c"}},
      {"rename cut short", "1\t0\t\0old"s, {"1\t0\t"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitNumstatRecords(c.output), c.want) << c.name;
}

// The whole field must be a number before its size matters: 99999999999999999999x gives 0, not
// kMax.
TEST(NumstatCount, ReadsSignedDecimalsAndTreatsTheRestAsZero) {
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {"0", 0},
      {"42", 42},
      {"+7", 7},
      {"-3", -3},
      {"-", 0},
      {"", 0},
      {"+", 0},
      {"1a", 0},
      {" 1", 0},
      {"0x10", 0},
      {"9223372036854775807", kMax},
      {"9223372036854775808", kMax},
      {"99999999999999999999999", kMax},
      {"-9223372036854775808", kMin},
      {"-9223372036854775809", kMin},
      {"99999999999999999999x", 0},
  };
  for (const auto& [field, want] : cases) EXPECT_EQ(parseNumstatCount(field), want) << field;
}

TEST(NumstatLine, SplitsAtTabs) {
  auto line = parseNumstatLine("12\t3\tsrc/a b.c");
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->added, 12);
  EXPECT_EQ(line->deleted, 3);
  EXPECT_EQ(line->path, "src/a b.c");

  auto binary = parseNumstatLine("-\t-\tlogo.png");
  ASSERT_TRUE(binary.has_value());
  EXPECT_EQ(binary->added, 0);
  EXPECT_EQ(binary->deleted, 0);

  EXPECT_FALSE(parseNumstatLine("").has_value());
  EXPECT_FALSE(parseNumstatLine("1\t2").has_value());
  auto tabbed = parseNumstatLine("5\t6\ta\tb c");
  ASSERT_TRUE(tabbed.has_value());
  EXPECT_EQ(tabbed->added, 5);
  EXPECT_EQ(tabbed->deleted, 6);
  EXPECT_EQ(tabbed->path, "a\tb c");

  auto emptyPath = parseNumstatLine("1\t2\t");
  ASSERT_TRUE(emptyPath.has_value());
  EXPECT_EQ(emptyPath->path, "");
}

TEST(LineTotals, SumsAndSaturates) {
  LineTotals totals;
  totals.add({150, 60, "a"});
  EXPECT_EQ(totals.net(), 90);
  totals.add({kMax, 0, "b"});
  totals.add({kMax, 0, "c"});
  EXPECT_EQ(totals.added(), kMax);
  // The 60 deleted lines come off the clamped sum of added lines; a running difference would have
  // ended at kMax.
  EXPECT_EQ(totals.net(), kMax - 60);

  LineTotals deletions;
  deletions.add({0, kMax, "a"});
  deletions.add({0, kMax, "b"});
  EXPECT_EQ(deletions.net(), -kMax);

  // Negative counts never come from git, but must not wrap either.
  LineTotals odd;
  odd.add({5, kMin, "a"});
  // 5 - kMin lies above the range, so the difference is held at kMax.
  EXPECT_EQ(odd.net(), kMax);
  odd.add({kMin, 0, "b"});
  odd.add({kMin, 0, "c"});
  EXPECT_EQ(odd.added(), kMin);
}

}  // namespace
}  // namespace qel::git
