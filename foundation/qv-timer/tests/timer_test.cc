#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/log/logger.h"
#include "qv/result.h"
#include "qv/testing/matchers.h"
#include "qv/testing/scoped_env.h"
#include "qv/timer/performance_timer.h"
#include "qv/timer/wall_clock.h"

namespace {

using namespace std::chrono;
using ::testing::ElementsAreArray;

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
  explicit CapturedLog(const char* level) : env_("QV_LOG_LEVEL", level) {
    qv::log::LogConfig config;
    config.custom_writer = this;
    auto started = qv::log::start_logger(config);
    EXPECT_THAT(started, qv::testing::IsOk());
    if (started) handle_ = std::move(*started);
  }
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
    const int made_at = __LINE__ + 2;
    {
      auto timer = QV_PERFORMANCE_TIMER("verify", c.threshold, clock);
      clock.advance(c.took);
    }
    EXPECT_THAT(log.messages, ElementsAreArray(c.lines));
    const std::string here =
        "QV:foundation\\qv-timer\\tests\\timer_test.cc:" + std::to_string(made_at);
    EXPECT_THAT(log.targets, ::testing::Each(here));
  }
}

TEST(PerformanceTimer, LeavingTheScopeWithAnErrorStillWarns) {
  FakeClock clock;
  CapturedLog log("info");
  auto operation = [&]() -> qv::Result<int, std::string> {
    auto timer = QV_PERFORMANCE_TIMER("is_file_trusted", milliseconds(300), clock);
    clock.advance(milliseconds(450));
    return qv::Err(std::string("untrusted"));
  };
  EXPECT_THAT(operation(), qv::testing::ErrorIs(std::string("untrusted")));
  EXPECT_THAT(log.messages,
              ElementsAreArray({"operation is_file_trusted took more than 300 ms (450 ms)"}));
}

TEST(WallClock, WholeSecondsSince1970AndZeroBefore) {
  struct Case {
    nanoseconds since_epoch;
    std::uint64_t secs;
  };
  constexpr Case kCases[] = {
      {nanoseconds(0), 0},
      {nanoseconds(1'999'999'999), 1},
      {seconds(1'772'352'309), 1'772'352'309},
      {nanoseconds(-1), 0},
      {-hours(24 * 365), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.since_epoch.count());
    EXPECT_EQ(qv::timer::unix_time_secs(
                  system_clock::time_point(duration_cast<system_clock::duration>(c.since_epoch))),
              c.secs);
  }
  EXPECT_GT(qv::timer::unix_time_now_secs(), 1'700'000'000u);
}

}  // namespace
