/*
 * Times one operation from construction to destruction and logs the outcome. The constructor may
 * log a start line and then reads the clock; the destructor compares the elapsed time with the
 * threshold and may log a warning and an end line. Moving a timer hands over that duty, so one
 * operation ends once.
 */
#include "qv/timer/performance_timer.h"

#include <utility>

namespace qv::timer {

namespace {

class SteadyClock final : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point now() const override {
    return std::chrono::steady_clock::now();
  }
};

// Cuts the fraction, so 300.4 ms against a limit of 300 ms warns with "300 ms" in both places.
std::int64_t whole_ms(std::chrono::nanoseconds d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace

// Timers keep a pointer to their clock, so the default one is a static that outlives the scopes
// using it.
const MonotonicClock& steady_clock_source() {
  static const SteadyClock clock;
  return clock;
}

PerformanceTimer PerformanceTimer::start(std::string_view target, std::string name,
                                         std::optional<std::chrono::nanoseconds> threshold,
                                         const MonotonicClock& clock) {
  return PerformanceTimer(target, std::move(name), threshold, clock);
}

PerformanceTimer::PerformanceTimer(std::string_view target, std::string name,
                                   std::optional<std::chrono::nanoseconds> threshold,
                                   const MonotonicClock& clock)
    : target_(target), name_(std::move(name)), threshold_(threshold), clock_(&clock) {
  if (log::level_enabled(log::Level::kTrace))
    log::log_record(target_, log::Level::kTrace, ">{}", name_);
  // Read after the start line, so the time spent logging it is not counted.
  start_ = clock_->now();
}

// The source turns inactive and its destructor logs nothing; the start time carries over, so the
// measurement goes on.
PerformanceTimer::PerformanceTimer(PerformanceTimer&& other) noexcept
    : target_(std::move(other.target_)),
      name_(std::move(other.name_)),
      threshold_(other.threshold_),
      clock_(other.clock_),
      start_(other.start_),
      active_(std::exchange(other.active_, false)) {}

std::chrono::nanoseconds PerformanceTimer::elapsed() const {
  const auto d = clock_->now() - start_;
  // A clock that went back counts as zero, not as a negative time.
  return d < std::chrono::steady_clock::duration::zero()
             ? std::chrono::nanoseconds::zero()
             : std::chrono::duration_cast<std::chrono::nanoseconds>(d);
}

PerformanceTimer::~PerformanceTimer() {
  if (!active_) return;
  // Exactly the threshold does not warn. Without a threshold, this test does not read the clock.
  if (threshold_ && elapsed() > *threshold_ && log::level_enabled(log::Level::kWarn)) {
    log::log_record(target_, log::Level::kWarn, "operation {} took more than {} ms ({} ms)", name_,
                    whole_ms(*threshold_), whole_ms(elapsed()));
  }
  if (log::level_enabled(log::Level::kTrace)) {
    const double secs = std::chrono::duration<double>(elapsed()).count();
    log::log_record(target_, log::Level::kTrace, "<{} ({:.3f}s)", name_, secs);
  }
}

}  // namespace qv::timer
