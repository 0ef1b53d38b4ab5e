/*
 * Checks the scoped performance timer, the asynchronous delay and the wall clock. The performance
 * timer runs on a hand-moved clock while a log writer collects its lines, so those tests do not
 * wait. The delay tests run real timers on an io_context in the test's own thread, where an
 * hour-long wait must end by cancellation for run() to return. The wall clock tests feed fixed
 * time points, then read the real clock once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include "qv/log/logger.h"
#include "qv/result.h"
#include "qv/testing/matchers.h"
#include "qv/testing/scoped_env.h"
#include "qv/timer/delay.h"
#include "qv/timer/performance_timer.h"
#include "qv/timer/wall_clock.h"

namespace {

using namespace std::chrono;
using ::testing::ElementsAreArray;

// Time stands still until advance() moves it, and a negative step moves it back.
class FakeClock : public qv::timer::MonotonicClock {
 public:
  steady_clock::time_point now() const override { return now_; }
  void advance(nanoseconds d) { now_ += d; }

 private:
  steady_clock::time_point now_{hours(1)};
};

// The messages of the lines logged while it lives, at the level QV_LOG_LEVEL gives.
class CapturedLog : public qv::log::LineWriter {
 public:
  // The level is put in the environment before the logger starts. Members are destroyed in reverse
  // order, so handle_ goes first, while the variable and the vectors it may still write to exist.
  explicit CapturedLog(const char* level) : env_("QV_LOG_LEVEL", level) {
    qv::log::LogConfig config;
    config.custom_writer = this;
    auto started = qv::log::start_logger(config);
    EXPECT_THAT(started, qv::testing::IsOk());
    if (started) handle_ = std::move(*started);
  }
  // Takes the target from between the first "[" and the first "] ", and the message from there up
  // to the line's last character, its newline. "x [t] hi" plus a newline gives "t" and "hi".
  void write_line(std::string_view line) override {
    const auto at = line.find("] ");
    targets.emplace_back(line.substr(line.find('[') + 1, at - line.find('[') - 1));
    messages.emplace_back(line.substr(at + 2, line.size() - at - 3));
  }
  std::vector<std::string> messages;
  std::vector<std::string> targets;

 private:
  qv::testing::ScopedEnv env_;
  qv::log::LogHandle handle_;
};

TEST(PerformanceTimer, WarnsPastTheThresholdAndTracesAtTrace) {
  struct Case {
    const char* level;
    milliseconds took;
    std::optional<milliseconds> threshold;
    std::vector<std::string> lines;
  };
  // 300 ms against a limit of 300 logs nothing and 301 warns. The error level hides even a long
  // overrun, and a clock that went back 5 ms shows as 0.000s with no warning.
  const Case kCases[] = {
      {"info", milliseconds(299), milliseconds(300), {}},
      {"info", milliseconds(300), milliseconds(300), {}},
      {"info",
       milliseconds(301),
       milliseconds(300),
       {"operation verify took more than 300 ms (301 ms)"}},
      {"info", milliseconds(5000), std::nullopt, {}},
      {"error", milliseconds(5000), milliseconds(300), {}},
      {"trace",
       milliseconds(412),
       milliseconds(300),
       {">verify", "operation verify took more than 300 ms (412 ms)", "<verify (0.412s)"}},
      {"trace", milliseconds(5), std::nullopt, {">verify", "<verify (0.005s)"}},
      {"trace",
       milliseconds(-5),
       milliseconds(300),
       {">verify", "<verify (0.000s)"}},  // clock went back
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(fmt::format("{} {}ms", c.level, c.took.count()));
    FakeClock clock;
    CapturedLog log(c.level);
    // The target holds the line where the macro stands, two below this one, so adding or removing
    // a line between them breaks the check.
    const int made_at = __LINE__ + 2;
    {
      // The inner scope ends the timer, and with it the logging, before the messages are compared.
      // The clock and log are declared outside because the timer's destructor still uses them.
      auto timer = QV_PERFORMANCE_TIMER("verify", c.threshold, clock);
      clock.advance(c.took);
    }
    EXPECT_THAT(log.messages, ElementsAreArray(c.lines));
    const std::string here =
        "QV:foundation\\qv-timer\\tests\\timer_test.cc:" + std::to_string(made_at);
    // Each also holds for an empty list, so the cases that log nothing pass here.
    EXPECT_THAT(log.targets, ::testing::Each(here));
  }
}

TEST(PerformanceTimer, LeavingTheScopeWithAnErrorStillWarns) {
  FakeClock clock;
  CapturedLog log("info");
  auto operation = [&]() -> qv::Result<int, std::string> {
    // The timer ends as the lambda returns, so the warning is already captured when the messages
    // are checked below.
    auto timer = QV_PERFORMANCE_TIMER("is_file_trusted", milliseconds(300), clock);
    clock.advance(milliseconds(450));
    return qv::Err(std::string("untrusted"));
  };
  EXPECT_THAT(operation(), qv::testing::ErrorIs(std::string("untrusted")));
  EXPECT_THAT(log.messages,
              ElementsAreArray({"operation is_file_trusted took more than 300 ms (450 ms)"}));
}

// On a context with one thread, a task waiting for an hour lets the others
// run, and the one that cancels it ends its wait at once: run() returns with
// no timer left, long before the hour.
TEST(DelayFor, SuspendsTheTaskNotTheThreadAndEndsWithItsCancellation) {
  asio::io_context io;
  asio::cancellation_signal cancel;
  std::vector<std::string> steps;
  std::exception_ptr ended;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        steps.push_back("waiting");
        co_await qv::timer::delay_for(hours(1));
        // Not reached: the cancelled wait throws out of the coroutine, and the completion handler
        // stores the exception in ended.
        steps.push_back("waited");
      },
      asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e) { ended = e; }));
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        steps.push_back("other task");
        co_await qv::timer::delay_for(milliseconds(1));
        steps.push_back("other task waited");
        // Emitted on the thread that runs the context, since a cancellation signal has no locking
        // of its own.
        cancel.emit(asio::cancellation_type::terminal);
      },
      asio::detached);
  const auto start = steady_clock::now();
  io.run();
  // A generous bound: it only has to tell a cancelled wait from one that lasted the hour.
  EXPECT_LT(steady_clock::now() - start, minutes(1));
  EXPECT_THAT(steps, ElementsAreArray({"waiting", "other task", "other task waited"}));
  // Rethrowing a null exception_ptr is undefined, so the test stops here if the first task ended
  // without an error.
  ASSERT_TRUE(ended);
  try {
    std::rethrow_exception(ended);
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), asio::error::operation_aborted);
  }
}

TEST(DelayFor, CallbackCompletesAfterTheTimeOrWhenItsSlotIsSignalled) {
  asio::io_context io;
  // Empty until a callback runs, which tells a callback that was not called from one called with
  // no error.
  std::optional<std::error_code> waited, cancelled;
  const auto start = steady_clock::now();
  qv::timer::delay_for(io.get_executor(), milliseconds(20),
                       [&](std::error_code ec) { waited = ec; });
  asio::cancellation_signal cancel;
  qv::timer::delay_for(
      io.get_executor(), hours(1),
      asio::bind_cancellation_slot(cancel.slot(), [&](std::error_code ec) { cancelled = ec; }));
  // Posted, so the signal fires inside run(). run() then returns once the 20 ms timer has also
  // finished, because the hour-long one no longer holds it.
  asio::post(io, [&] { cancel.emit(asio::cancellation_type::terminal); });
  io.run();
  EXPECT_EQ(waited, std::error_code());
  // The start was taken before the wait was set up, so the measured time cannot be shorter than
  // the wait itself.
  EXPECT_GE(steady_clock::now() - start, milliseconds(20));
  EXPECT_EQ(cancelled, std::error_code(asio::error::operation_aborted));
}

TEST(WallClock, WholeSecondsSince1970AndZeroBefore) {
  struct Case {
    nanoseconds since_epoch;
    std::uint64_t secs;
  };
  // 1'999'999'999 ns is one nanosecond short of two seconds and counts as 1. A single nanosecond
  // before the epoch and a whole 365 days before it both give 0.
  constexpr Case kCases[] = {
      {nanoseconds(0), 0},
      {nanoseconds(1'999'999'999), 1},
      {seconds(1'772'352'309), 1'772'352'309},
      {nanoseconds(-1), 0},
      {-hours(24 * 365), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.since_epoch.count());
    // The cast is needed where the system clock ticks more coarsely than nanoseconds; there -1 ns
    // becomes 0, which gives the same result.
    EXPECT_EQ(qv::timer::unix_time_secs(
                  system_clock::time_point(duration_cast<system_clock::duration>(c.since_epoch))),
              c.secs);
  }
  // A floor in late 2023, enough to show that the real clock is counted in seconds from 1970.
  EXPECT_GT(qv::timer::unix_time_now_secs(), 1'700'000'000u);
}

}  // namespace
