// File: qv/random/random.h
//
// The operating system's cryptographically secure random source.
//
//   std::array<std::uint8_t, 32> key;
//   QV_TRY_MAP(qv::random::random_bytes(key), to_my_error);
//   std::uint32_t index = qv::random::random_u32_below(charset.size());
//
// Every function is reentrant and may run on any thread without a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qv/result.h"

namespace qv::random {

// A failure of the system source; it carries nothing. Its text is "Error".
struct RandomError {
  friend bool operator==(RandomError, RandomError) = default;
};
std::string_view to_text(RandomError);

// Fills all of `out`. On failure the content of `out` is unspecified.
Status<RandomError> random_bytes(std::span<std::uint8_t> out);

// n random bytes, or nothing when the source fails.
std::optional<std::vector<std::uint8_t>> random_byte_vec(std::size_t n);

// A uniform value in [0, n), drawn by rejection over the smallest covering bit
// mask (fewer than two 4-byte draws on average). Callers pass n >= 2; n < 2
// gives 0. A failing source is an internal error: the process stops.
std::uint32_t random_u32_below(std::uint32_t n);

}  // namespace qv::random
