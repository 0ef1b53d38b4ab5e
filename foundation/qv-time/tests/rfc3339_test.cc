/*
 * Checks the RFC 3339 reader and writer, the JSON form built on the writer, and the conversions to
 * and from Unix seconds. The tables pair an input with its exact result, failure texts included,
 * so a reworded error breaks them. The three parts differ in range: a date-time can hold years
 * that the text form cannot, and the seconds conversion reaches back to year -9999.
 */
#include "qv/time/rfc3339.h"
#include "qv/time/rfc3339_json.h"

#include <gtest/gtest.h>

namespace qv::time {
namespace {

TEST(Rfc3339, ReadsAndWritesKeepingTheOffset) {
  struct Case {
    const char* in;
    const char* out;  // written back, or the failure text
    bool ok;
  };
  // Second 60 is taken only where the time in UTC is 23:59:60, and it is read as the last
  // nanosecond of second 59. 00:59:60+01:00 is 23:59:60 UTC and passes, while 12:59:60Z fails.
  // Fraction digits past the ninth are dropped, and trailing zeros are not written back, so .120
  // returns as .12.
  constexpr Case kCases[] = {
      {"2024-01-02T03:04:05Z", "2024-01-02T03:04:05Z", true},
      {"2024-01-02T03:04:05.120+02:00", "2024-01-02T03:04:05.12+02:00", true},
      {"2024-01-02 03:04:05+01:00", "2024-01-02T03:04:05+01:00", true},
      {"2024-01-02x03:04:05.5z", "2024-01-02T03:04:05.5Z", true},
      {"2024-01-02T03:04:05.000000001-05:30", "2024-01-02T03:04:05.000000001-05:30", true},
      {"2024-01-02T03:04:05.1234567891Z", "2024-01-02T03:04:05.123456789Z", true},
      {"2016-12-31T23:59:60Z", "2016-12-31T23:59:59.999999999Z", true},
      {"2017-01-01T00:59:60+01:00", "2017-01-01T00:59:59.999999999+01:00", true},
      {"2024-01-02T03:04:05", "the 'offset hour' component could not be parsed", false},
      {"2024-01-02", "the 'separator' component could not be parsed", false},
      {"2024-01-02T03:04:05+24:00", "the 'offset hour' component could not be parsed", false},
      {"2024-01-02T03:04:05+02:60", "the 'offset minute' component could not be parsed", false},
      {"2024-01-02T03:04:05Zx", "unexpected trailing characters; the end of input was expected",
       false},
      {"2024/01/02T03:04:05Z", "a character literal was not valid", false},
      {"2024-01-02T03:04:05.Z", "the 'subsecond' component could not be parsed", false},
      {"24-01-02T03:04:05Z", "the 'year' component could not be parsed", false},
      {"2024-13-02T03:04:05Z", "month was not in range", false},
      {"2023-02-29T03:04:05Z", "day was not in range", false},
      {"2024-01-02T24:04:05Z", "hour was not in range", false},
      {"2024-01-02T12:59:60Z", "second was not in range", false},
      {"", "the 'year' component could not be parsed", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    auto t = parse_rfc3339(c.in);
    // The branches below read either the value or the error, so a mismatch has to stop the test
    // here.
    ASSERT_EQ(t.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(format_rfc3339(*t), std::string(c.out));
    } else {
      EXPECT_EQ(t.error(), c.out);
    }
  }
}

TEST(Rfc3339, WritesOnlyWhatTheFormHolds) {
  OffsetDateTime t{.year = 2024,
                   .month = 1,
                   .day = 2,
                   .hour = 3,
                   .minute = 4,
                   .second = 5,
                   .nanosecond = 250'000'000,
                   .offset_seconds = 0};
  EXPECT_EQ(format_rfc3339(t), "2024-01-02T03:04:05.25Z");
  t.offset_seconds = 7200;
  EXPECT_EQ(format_rfc3339(t), "2024-01-02T03:04:05.25+02:00");
  // 7201 seconds is 02:00:01, and the text form has only hours and minutes for an offset.
  t.offset_seconds = 7201;  // seconds in the offset
  EXPECT_FALSE(format_rfc3339(t).has_value());
  t.offset_seconds = 0;
  t.year = 10000;
  EXPECT_FALSE(format_rfc3339(t).has_value());
  // The form has four year digits and no sign, so both 10000 and -1 have no text.
  t.year = -1;
  EXPECT_FALSE(format_rfc3339(t).has_value());
}

// A date-time without a text form fails the whole JSON text.
TEST(Rfc3339, WritesIntoJsonOrFailsTheWriter) {
  struct Case {
    int32_t year;
    std::string_view json;
    bool failed;
  };
  // The failed write still puts null in the array, so the text closes as valid JSON; only failed()
  // tells that the value was lost.
  constexpr Case kCases[] = {{2024, R"(["2024-01-02T03:04:05Z"])", false}, {10000, "[null]", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.year);
    std::string out;
    json::Writer w(out);
    w.begin_array();
    // The nanosecond and offset are left out, and the expected text shows them as zero: no
    // fraction, and Z.
    write_rfc3339(w, {.year = c.year, .month = 1, .day = 2, .hour = 3, .minute = 4, .second = 5});
    w.end_array();
    EXPECT_EQ(out, c.json);
    EXPECT_EQ(w.failed(), c.failed);
  }
}

TEST(Rfc3339, UnixSecondsBothWays) {
  // An offset is subtracted: 12:00+02:00 is 10:00 UTC.
  auto t = parse_rfc3339("2024-03-01T12:00:00.999+02:00");
  ASSERT_TRUE(t.has_value());
  // The fraction .999 is dropped, not rounded up to the next second.
  EXPECT_EQ(unix_secs_of(*t), 1709287200);
  EXPECT_EQ(unix_secs_of(*parse_rfc3339("1969-12-31T23:59:59Z")), -1);
  // 00:30 at +01:00 is 23:30 UTC on the day before, 1800 seconds before the epoch.
  EXPECT_EQ(unix_secs_of(*parse_rfc3339("1970-01-01T00:30:00+01:00")), -1800);

  // The first and last values are the ends of the accepted range, the starts of year -9999 and the
  // last second of 9999; one second beyond either has no date-time.
  for (std::int64_t s : {std::int64_t{-377'705'116'800}, std::int64_t{-1}, std::int64_t{0},
                         std::int64_t{1709287200}, std::int64_t{253'402'300'799}}) {
    SCOPED_TRACE(s);
    auto u = utc_date_time_from_unix_secs(s);
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->offset_seconds, 0);
    EXPECT_EQ(unix_secs_of(*u), s);
  }
  EXPECT_EQ(utc_date_time_from_unix_secs(-377'705'116'800)->year, -9999);
  EXPECT_EQ(format_rfc3339(*utc_date_time_from_unix_secs(253'402'300'799)), "9999-12-31T23:59:59Z");
  EXPECT_FALSE(utc_date_time_from_unix_secs(253'402'300'800).has_value());
  EXPECT_FALSE(utc_date_time_from_unix_secs(-377'705'116'801).has_value());
}

}  // namespace
}  // namespace qv::time
