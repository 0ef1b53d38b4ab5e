// Internal: the one place that asks the operating system for random bytes.
#pragma once

#include <cstdint>
#include <span>

namespace qv::random {

// Fills all of `out`; false when the source fails.
bool os_fill_random(std::span<std::uint8_t> out) noexcept;

}  // namespace qv::random
