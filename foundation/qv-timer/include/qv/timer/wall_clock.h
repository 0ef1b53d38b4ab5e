// File: qv/timer/wall_clock.h
//
// The wall clock, for callers that need the time of day rather than durations.
//
//   std::uint64_t now = qv::timer::unix_time_now_secs();  // whole seconds since 1970
#pragma once

#include <chrono>
#include <cstdint>

namespace qv::timer {

std::chrono::system_clock::time_point system_time_now();
// Whole seconds since 1970-01-01 00:00:00 UTC, the fraction dropped; 0 before 1970.
std::uint64_t unix_time_secs(std::chrono::system_clock::time_point t);
std::uint64_t unix_time_now_secs();

}  // namespace qv::timer
