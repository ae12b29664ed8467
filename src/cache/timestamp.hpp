// Points in time as the version cache stores them: RFC 3339 texts with up to nine fraction
// digits and an offset from UTC.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace qel::cache {

// Seconds and nanoseconds since the Unix epoch, with the offset from UTC it is written
// in. Wide enough for every year an RFC 3339 text can name.
struct Timestamp {
  int64_t Seconds = 0;
  int32_t Nanos = 0;   // 0 .. 999999999
  int32_t Offset = 0;  // seconds east of UTC; only the text form depends on it

  // Order in time; the offset plays no part.
  friend std::strong_ordering operator<=>(const Timestamp& a, const Timestamp& b) {
    if (auto c = a.Seconds <=> b.Seconds; c != 0) return c;
    return a.Nanos <=> b.Nanos;
  }
  friend bool operator==(const Timestamp& a, const Timestamp& b) { return (a <=> b) == 0; }

  Timestamp plusSeconds(int64_t seconds) const { return Timestamp{Seconds + seconds, Nanos, Offset}; }
};

// The point in time in the local time zone's offset at that moment.
Timestamp localTimestamp(std::chrono::system_clock::time_point point);

// "2024-05-06T07:08:09.5+02:00": trailing zeros of the fraction dropped (no fraction when
// it is zero), "Z" for offset zero.
std::string FormatRFC3339(const Timestamp& time);

// Reads "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)"; more than nine fraction digits
// are cut to nanoseconds.
base::Result<Timestamp> ParseRFC3339(std::string_view text);

}  // namespace qel::cache
