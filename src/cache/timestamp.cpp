/*
 * Converts between clock readings, Timestamp values and RFC 3339 text. Seconds count from the
 * epoch in UTC throughout; Offset is added to format the local date and time and subtracted again
 * when parsing. The parser checks fixed positions for the date and time, then moves pos over the
 * optional fraction and the offset, and must arrive exactly at the end of the text.
 */
#include "cache/timestamp.hpp"

#include <ctime>

#include <fmt/format.h>

#include "platform/platform.hpp"

namespace qel::cache {
namespace {

using std::chrono::day;
using std::chrono::days;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

constexpr int64_t kSecondsPerDay = 86400;

// Rounds toward negative infinity, where plain division rounds toward zero. Times before 1970 need
// this: floorDiv(-1, 86400) is -1, which leaves second 86399 of the day before.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

int64_t daysFromCivil(int y, unsigned m, unsigned d) {
  return sys_days(year_month_day(year(y), month(m), day(d))).time_since_epoch().count();
}

// Seconds east of UTC of the local time zone at the moment.
int32_t localOffset(std::time_t moment) {
  const std::optional<std::tm> shown = platform::localTime(moment);
  if (!shown) return 0;
  const std::tm& local = *shown;
  // Takes the local wall clock as if it were UTC; its distance from moment is the offset. If
  // moment 0 shows as 02:00 on 1 January 1970, the result is 7200.
  int64_t localSeconds = daysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                       static_cast<unsigned>(local.tm_mday)) *
                             kSecondsPerDay +
                         local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return static_cast<int32_t>(localSeconds - static_cast<int64_t>(moment));
}

// Reads exactly n decimal digits at text[pos].
bool digits(std::string_view text, size_t pos, size_t n, int& value) {
  if (pos + n > text.size()) return false;
  value = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool at(std::string_view text, size_t pos, char a, char b = '\0') {
  return pos < text.size() && (text[pos] == a || (b != '\0' && text[pos] == b));
}

}  // namespace

Timestamp localTimestamp(std::chrono::system_clock::time_point point) {
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(point.time_since_epoch()).count();
  Timestamp time;
  // One nanosecond before the epoch gives Seconds -1 and Nanos 999999999, so Nanos stays
  // non-negative.
  time.Seconds = floorDiv(nanos, 1000000000);
  time.Nanos = static_cast<int32_t>(nanos - time.Seconds * 1000000000);
  time.Offset = localOffset(static_cast<std::time_t>(time.Seconds));
  return time;
}

std::string FormatRFC3339(const Timestamp& time) {
  int64_t local = time.Seconds + time.Offset;
  int64_t dayNumber = floorDiv(local, kSecondsPerDay);
  int64_t secondOfDay = local - dayNumber * kSecondsPerDay;
  year_month_day date{sys_days(days(dayNumber))};
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                 static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                 secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
  if (time.Nanos != 0) {
    // Padding to nine places keeps leading zeros: 5000000 becomes 005000000, then 005. Nanos is
    // not zero here, so the stripping stops at a digit.
    std::string fraction = fmt::format("{:09}", time.Nanos);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  if (time.Offset == 0) return text + "Z";
  int32_t offset = time.Offset < 0 ? -time.Offset : time.Offset;
  return text + fmt::format("{}{:02}:{:02}", time.Offset < 0 ? '-' : '+', offset / 3600, offset / 60 % 60);
}

base::Result<Timestamp> ParseRFC3339(std::string_view text) {
  auto invalid = [&] { return base::fail(fmt::format("cannot parse \"{}\" as an RFC 3339 time", text)); };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!digits(text, 0, 4, y) || !at(text, 4, '-') || !digits(text, 5, 2, mo) || !at(text, 7, '-') ||
      !digits(text, 8, 2, d) || !at(text, 10, 'T', 't') || !digits(text, 11, 2, h) || !at(text, 13, ':') ||
      !digits(text, 14, 2, mi) || !at(text, 16, ':') || !digits(text, 17, 2, s)) {
    return invalid();
  }
  year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  // ok() refuses days the month lacks, such as 30 February; a leap second written as 60 is refused
  // too.
  if (!date.ok() || h > 23 || mi > 59 || s > 59) return invalid();

  size_t pos = 19;
  int32_t nanos = 0;
  if (at(text, pos, '.')) {
    size_t start = ++pos;
    // Worth of the next digit in nanoseconds: .25 gives 200000000 + 50000000. After nine digits it
    // is 0, so further ones are read but add nothing.
    int32_t scale = 100000000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      nanos += (text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) return invalid();
  }

  int32_t offset = 0;
  if (at(text, pos, 'Z', 'z')) {
    ++pos;
  } else if (at(text, pos, '+', '-')) {
    int oh = 0, om = 0;
    if (!digits(text, pos + 1, 2, oh) || !at(text, pos + 3, ':') || !digits(text, pos + 4, 2, om) || oh > 23 ||
        om > 59) {
      return invalid();
    }
    // pos still stands on the sign here, so it moves on only afterwards.
    offset = (oh * 3600 + om * 60) * (text[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return invalid();
  }
  if (pos != text.size()) return invalid();

  Timestamp time;
  // Subtracting the offset leads back to UTC: 1970-01-01T02:00:00+02:00 gives 7200 - 7200 = 0.
  time.Seconds = sys_days(date).time_since_epoch().count() * kSecondsPerDay + h * 3600 + mi * 60 + s - offset;
  time.Nanos = nanos;
  time.Offset = offset;
  return time;
}

}  // namespace qel::cache
