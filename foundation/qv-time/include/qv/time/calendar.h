// File: qv/time/calendar.h
//
// Calendar dates of instants held as signed seconds since 1970-01-01 UTC.
//
//   auto d = qv::time::local_date_from_unix_secs(1735732860);  // 2025-01-01 12:01:00 UTC
//   // d->year == 2025, d->month == 1, d->day == 1 in every time zone
//
// A date entered as a calendar day is stored as 12:01:00 UTC of that day, so
// an instant at exactly that time of day reads back as its UTC date wherever
// it is read; every other instant reads as the date in the local time zone.
// Dates outside the years 1 to 9999 give none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv::time {

struct CalendarDate {
  std::int32_t year = 1970;
  std::uint8_t month = 1;  // 1 to 12
  std::uint8_t day = 1;    // 1 to 31
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// The UTC date of `secs`; none outside the years 1 to 9999.
std::optional<CalendarDate> utc_date_from_unix_secs(std::int64_t secs);

// The UTC date when the time of day is exactly 12:01:00 UTC, else the date in
// the local time zone; none outside the years 1 to 9999 or when the local
// offset cannot be determined.
std::optional<CalendarDate> local_date_from_unix_secs(std::int64_t secs);

// "YYYY-MM-DD": the year padded with zeros to at least four digits, month
// and day to two ("0007-03-05").
std::string date_text(std::uint16_t year, std::uint8_t month, std::uint8_t day);
inline std::string date_text(const CalendarDate& d) {
  return date_text(static_cast<std::uint16_t>(d.year), d.month, d.day);
}

}  // namespace qv::time
