// File: qv/timer/performance_timer.h
//
// A scoped timer for one named operation. When the operation took longer than
// its threshold, the end of the scope logs at warn
//   operation verify took more than 300 ms (412 ms)
// and, while the maximum log level is trace, it logs ">verify" at the start and
// "<verify (0.412s)" at the end. Every line carries the target of the code that
// made the timer, so it is filtered like that code's own lines. Where no logger
// runs (the SDK core library) the timer measures and writes nothing.
//
//   auto timer = QV_PERFORMANCE_TIMER("verify", std::chrono::milliseconds(300));
//   ... // the operation; the timer ends with the scope, on every way out
//
// A timer has one owner and is not restarted. It reads the monotonic clock once
// at the start and, at the end, only for the lines it writes.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "qv/log/log.h"

namespace qv::timer {

// The monotonic clock a timer reads; tests pass their own.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::steady_clock::time_point now() const = 0;
};
const MonotonicClock& steady_clock_source();

class PerformanceTimer {
 public:
  static PerformanceTimer start(std::string_view target, std::string name,
                                std::optional<std::chrono::nanoseconds> threshold = std::nullopt,
                                const MonotonicClock& clock = steady_clock_source());

  PerformanceTimer(PerformanceTimer&& other) noexcept;
  PerformanceTimer& operator=(PerformanceTimer&&) = delete;
  PerformanceTimer(const PerformanceTimer&) = delete;
  PerformanceTimer& operator=(const PerformanceTimer&) = delete;
  ~PerformanceTimer();

 private:
  PerformanceTimer(std::string_view target, std::string name,
                   std::optional<std::chrono::nanoseconds> threshold, const MonotonicClock& clock);
  std::chrono::nanoseconds elapsed() const;

  std::string target_;
  std::string name_;
  std::optional<std::chrono::nanoseconds> threshold_;
  const MonotonicClock* clock_;
  std::chrono::steady_clock::time_point start_;
  bool active_ = true;
};

}  // namespace qv::timer

// A timer whose lines carry the target of the line where it is made.
#define QV_PERFORMANCE_TIMER(name, ...) \
  ::qv::timer::PerformanceTimer::start(QV_LOG_TARGET(), name __VA_OPT__(, ) __VA_ARGS__)
