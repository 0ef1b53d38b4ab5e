// File: qv/time/rfc3339.h
//
// Date-times with their UTC offset, read from and written as RFC 3339 text.
// The offset read is kept as it was written; nothing is converted to UTC.
//
//   auto t = qv::time::parse_rfc3339("2024-01-02T03:04:05.120+02:00");
//   if (!t) return fail(t.error());        // "the 'offset hour' component could not be parsed"
//   auto text = qv::time::format_rfc3339(*t);  // "2024-01-02T03:04:05.12+02:00"
#pragma once

#include "qv/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::time {

struct OffsetDateTime {
  int32_t year = 1970;
  uint8_t month = 1;  // 1..12
  uint8_t day = 1;    // 1..31
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint32_t nanosecond = 0;
  int32_t offset_seconds = 0;  // east of UTC
  friend bool operator==(const OffsetDateTime&, const OffsetDateTime&) = default;
};

// Full date, one separator character (any), time with an optional fraction
// (nine digits kept), then "Z"/"z" or "+HH:MM"/"-HH:MM" and nothing more. A
// leap second (23:59:60 UTC on a month's last day) reads as 59.999999999.
// Failures: "the '<component>' component could not be parsed", "a character
// literal was not valid", "<component> was not in range", "unexpected
// trailing characters; the end of input was expected".
Result<OffsetDateTime, std::string> parse_rfc3339(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS[.fraction]Z|±HH:MM", the fraction's trailing zeros
// dropped. Nothing when the year is outside 0..9999 or the offset has seconds
// or 24 hours or more.
std::optional<std::string> format_rfc3339(const OffsetDateTime& t);

// Seconds since 1970-01-01 00:00:00 UTC of the instant `t` names (its
// offset subtracted, the fraction dropped).
std::int64_t unix_secs_of(const OffsetDateTime& t);

// The UTC date-time of `secs`; none outside the years -9999 to 9999
// (-377705116800 to 253402300799 inclusive).
std::optional<OffsetDateTime> utc_date_time_from_unix_secs(std::int64_t secs);

}  // namespace qv::time
