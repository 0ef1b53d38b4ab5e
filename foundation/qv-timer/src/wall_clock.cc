/*
 * Reads the system clock and turns its time points into whole Unix seconds.
 */
#include "qv/timer/wall_clock.h"

namespace qv::timer {

std::chrono::system_clock::time_point system_time_now() { return std::chrono::system_clock::now(); }

std::uint64_t unix_time_secs(std::chrono::system_clock::time_point t) {
  const auto secs = std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
  // A negative count cast to unsigned would wrap to a huge time.
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::uint64_t unix_time_now_secs() { return unix_time_secs(system_time_now()); }

}  // namespace qv::timer
