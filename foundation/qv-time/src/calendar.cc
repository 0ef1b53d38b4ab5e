#include "qv/time/calendar.h"

#include <chrono>
#include <cstdio>

#include "src/local_offset.h"

namespace qv::time {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
// 12:01:00, the time of day at which dates entered as days are stored.
constexpr std::int64_t kStoredDateTimeOfDay = 12 * 3600 + 60;
// 0001-01-01 and 9999-12-31 as days since 1970-01-01.
constexpr std::int64_t kFirstDay = -719'162;
constexpr std::int64_t kLastDay = 2'932'896;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::optional<CalendarDate> date_of_day(std::int64_t day) {
  if (day < kFirstDay || day > kLastDay) return std::nullopt;
  using namespace std::chrono;
  const year_month_day ymd{sys_days(days(day))};
  return CalendarDate{static_cast<int>(ymd.year()),
                      static_cast<std::uint8_t>(unsigned(ymd.month())),
                      static_cast<std::uint8_t>(unsigned(ymd.day()))};
}

}  // namespace

std::optional<CalendarDate> utc_date_from_unix_secs(std::int64_t secs) {
  return date_of_day(floor_div(secs, kSecondsPerDay));
}

std::optional<CalendarDate> local_date_from_unix_secs(std::int64_t secs) {
  const std::int64_t day = floor_div(secs, kSecondsPerDay);
  std::int64_t time_of_day = secs % kSecondsPerDay;
  if (time_of_day < 0) time_of_day += kSecondsPerDay;
  if (time_of_day == kStoredDateTimeOfDay) return date_of_day(day);
  // Far outside the years 1 to 9999 there is no date to give, whatever the zone.
  if (day < kFirstDay - 1 || day > kLastDay + 1) return std::nullopt;
  std::optional<std::int64_t> offset = os_local_utc_offset(secs);
  if (!offset) return std::nullopt;
  return date_of_day(floor_div(secs + *offset, kSecondsPerDay));
}

std::string date_text(std::uint16_t year, std::uint8_t month, std::uint8_t day) {
  char buf[16];
  const int n = std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", unsigned{year}, unsigned{month},
                              unsigned{day});
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace qv::time
