#include "qv/random/random.h"

#include <bit>

#include "qv/internal_error.h"
#include "qv/random/internal/draw.h"
#include "src/os_random.h"

namespace qv::random {

std::string_view to_text(RandomError) { return "Error"; }

Status<RandomError> random_bytes(std::span<std::uint8_t> out) {
  if (!os_fill_random(out)) return Err(RandomError{});
  return {};
}

std::optional<std::vector<std::uint8_t>> random_byte_vec(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  if (!random_bytes(out)) return std::nullopt;
  return out;
}

namespace internal {

std::uint32_t u32_below_from(std::uint32_t n, FillFn fill, void* context) {
  if (n < 2) return 0;
  const std::uint32_t max = n - 1;
  const std::uint32_t mask =
      max == 0 ? 0 : static_cast<std::uint32_t>(~0ull >> (64 - std::bit_width(max)));
  for (;;) {
    std::uint8_t b[4];
    if (!fill(std::span<std::uint8_t>(b), context)) qv::internal_error("random source failed");
    const std::uint32_t x =
        static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    if ((x & mask) <= max) return x & mask;
  }
}

}  // namespace internal

std::uint32_t random_u32_below(std::uint32_t n) {
  return internal::u32_below_from(
      n, [](std::span<std::uint8_t> out, void*) { return random_bytes(out); }, nullptr);
}

}  // namespace qv::random
