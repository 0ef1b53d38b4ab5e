/*
 * Pins down the exact text of a log line and of a target. The first two tests format hand-made
 * records at fixed times, without a running logger, so whole lines can be compared. The last one
 * checks that the target macro and make_target agree on how a source path is written.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "qv/log/logger.h"

namespace {

using namespace std::chrono;
using qv::log::Level;

// The result has no line end, so expected texts can be given without one.
std::string line_of(system_clock::time_point t, const qv::log::Record& r) {
  fmt::memory_buffer out;
  qv::log::fmt_log_line(out, t, r);
  return fmt::to_string(out);
}

// 2026-03-01T08:05:09.042Z
constexpr system_clock::time_point kTime{milliseconds(1772352309042)};

TEST(LogLine, LaysOutLevelTimeThreadTargetMessage) {
  struct Case {
    Level level;
    std::string_view thread;
    std::string_view expected;
  };
  // Level names are padded to five characters, so the time starts in the same column for INFO and
  // ERROR.
  constexpr Case kCases[] = {
      {Level::kInfo, "main(ThreadId(1))",
       "INFO  2026-03-01T08:05:09.042+00:00 main(ThreadId(1)) "
       "[QV:foundation\\qv-log\\src\\lib:787] m"},
      {Level::kWarn, "w(ThreadId(7))",
       "WARN  2026-03-01T08:05:09.042+00:00 w(ThreadId(7)) [QV:foundation\\qv-log\\src\\lib:787] "
       "m"},
      {Level::kError, "ThreadId(3)",
       "ERROR 2026-03-01T08:05:09.042+00:00 ThreadId(3) [QV:foundation\\qv-log\\src\\lib:787] m"},
      {Level::kDebug, "ThreadId(3)",
       "DEBUG 2026-03-01T08:05:09.042+00:00 ThreadId(3) [QV:foundation\\qv-log\\src\\lib:787] m"},
      {Level::kTrace, "ThreadId(3)",
       "TRACE 2026-03-01T08:05:09.042+00:00 ThreadId(3) [QV:foundation\\qv-log\\src\\lib:787] m"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    // The fields are given in the order level, target, message, thread, which differs from their
    // order in the line.
    EXPECT_EQ(line_of(kTime, {c.level, "QV:foundation\\qv-log\\src\\lib:787", "m", c.thread}),
              c.expected);
  }
}

TEST(LogLine, TimeIsUtcWithMillisecondsAndNumericOffset) {
  struct Case {
    std::int64_t ms;
    std::string_view expected;
  };
  // Covers the epoch, leap days in 2024 and in the century year 2000, and a time before 1970: -1
  // ms has to round down to the previous second and show .999.
  constexpr Case kCases[] = {
      {0, "1970-01-01T00:00:00.000+00:00"},
      {1709251199999, "2024-02-29T23:59:59.999+00:00"},
      {951782400001, "2000-02-29T00:00:00.001+00:00"},
      {-1, "1969-12-31T23:59:59.999+00:00"},
      {4102444799000, "2099-12-31T23:59:59.000+00:00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    const std::string line =
        line_of(system_clock::time_point(milliseconds(c.ms)), {Level::kInfo, "t", "", "x"});
    // An empty message still leaves the space after the target.
    EXPECT_EQ(line, fmt::format("INFO  {} x [t] ", c.expected));
  }
}

TEST(LogTarget, NamesTheSourceFileFromTheRootWithBackslashes) {
  // Names the line below, where the macro stands, so nothing may come between the two.
  const unsigned line = __LINE__ + 1;
  const std::string_view target = QV_LOG_TARGET();
  EXPECT_EQ(target, fmt::format("QV:foundation\\qv-log\\tests\\line_test.cc:{}", line));
  EXPECT_EQ(qv::log::make_target(__FILE__, line), target);
  // A path outside the source root is kept whole, including its leading slash, and only the
  // separators change.
  EXPECT_EQ(qv::log::make_target("/elsewhere/x.cc", 5), "QV:\\elsewhere\\x.cc:5");
}

}  // namespace
