/*
 * Checks the conversions from Unix seconds to calendar dates, in UTC and in the local zone, and
 * the text of a date. Both conversions give no date outside the years 1 to 9999. The local tests
 * choose the zone through TZ, so it has to be set before the conversion is called.
 */
#include "qv/time/calendar.h"

#include <gtest/gtest.h>

#include "qv/testing/scoped_env.h"

namespace qv::time {
namespace {

constexpr std::int64_t kDay = 86'400;
// 2025-01-01 00:00:00 UTC.
constexpr std::int64_t kNewYear2025 = 1'735'689'600;

TEST(Calendar, UtcDatesAndTheirRange) {
  EXPECT_EQ(utc_date_from_unix_secs(0), (CalendarDate{1970, 1, 1}));
  EXPECT_EQ(utc_date_from_unix_secs(-1), (CalendarDate{1969, 12, 31}));
  EXPECT_EQ(utc_date_from_unix_secs(951'782'400), (CalendarDate{2000, 2, 29}));
  EXPECT_EQ(utc_date_from_unix_secs(-62'135'596'800), (CalendarDate{1, 1, 1}));
  // One second before 0001-01-01 falls in year 0, which has no date.
  EXPECT_EQ(utc_date_from_unix_secs(-62'135'596'801), std::nullopt);
  EXPECT_EQ(utc_date_from_unix_secs(253'402'300'799), (CalendarDate{9999, 12, 31}));
  EXPECT_EQ(utc_date_from_unix_secs(253'402'300'800), std::nullopt);
  EXPECT_EQ(utc_date_from_unix_secs(INT64_MIN), std::nullopt);
  EXPECT_EQ(utc_date_from_unix_secs(INT64_MAX), std::nullopt);
}

// A time at exactly 12:01:00 UTC keeps its UTC date whatever the zone. Fourteen hours east, that
// second would be 02:01 on January 2, yet January 1 is expected; at 12:01:01 the zone counts
// again.
TEST(Calendar, LocalDatesFollowTheZoneExceptAtTheStoredTimeOfDay) {
  struct Case {
    const char* zone;
    std::int64_t secs;
    CalendarDate date;
  };
  // POSIX zone texts count west of UTC: "EEE-14" is fourteen hours east.
  const Case kCases[] = {
      {"UTC0", kNewYear2025, {2025, 1, 1}},
      {"WWW5", kNewYear2025, {2024, 12, 31}},
      {"EEE-14", kNewYear2025 + 12 * 3600 + 60, {2025, 1, 1}},  // stored date: UTC
      {"EEE-14", kNewYear2025 + 12 * 3600 + 61, {2025, 1, 2}},  // one second later: local
      {"WWW12", kNewYear2025 + 12 * 3600 + 60, {2025, 1, 1}},
      {"WWW12", kNewYear2025 + 12 * 3600, {2025, 1, 1}},
      {"WWW12", kNewYear2025 + 11 * 3600, {2024, 12, 31}},
      {"WWW12", -62'135'596'800 + 12 * 3600 + 60, {1, 1, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.secs));
    qv::testing::ScopedEnv tz("TZ", c.zone);
    EXPECT_EQ(local_date_from_unix_secs(c.secs), c.date);
  }
}

TEST(Calendar, LocalDatesOutsideTheYearsOneTo9999AreNone) {
  qv::testing::ScopedEnv tz("TZ", "EEE-2");
  // 22:59:59 UTC on the last day of 9999 is 00:59:59 the next day two hours east, so the range
  // applies to the local date.
  EXPECT_EQ(local_date_from_unix_secs(253'402'300'799 - 3600),
            std::nullopt);  // 10000-01-01 locally
  // 12:01:00 UTC skips the zone but not the range check.
  EXPECT_EQ(local_date_from_unix_secs(253'402'300'800 + 12 * 3600 + 60), std::nullopt);
  EXPECT_EQ(local_date_from_unix_secs(INT64_MIN), std::nullopt);
  EXPECT_EQ(local_date_from_unix_secs(INT64_MAX), std::nullopt);
  EXPECT_EQ(local_date_from_unix_secs(-62'135'596'800 + kDay), (CalendarDate{1, 1, 2}));
}

TEST(Calendar, DateText) {
  // The year is padded to four digits, the month and day to two.
  EXPECT_EQ(date_text(7, 3, 5), "0007-03-05");
  EXPECT_EQ(date_text(CalendarDate{2024, 1, 9}), "2024-01-09");
  EXPECT_EQ(date_text(CalendarDate{9999, 12, 31}), "9999-12-31");
  EXPECT_EQ(date_text(65535, 255, 255), "65535-255-255");  // wider fields are not cut
}

}  // namespace
}  // namespace qv::time
