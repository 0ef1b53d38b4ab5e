// Internal: the rejection draw over a given source, so tests can feed it.
#pragma once

#include <cstdint>
#include <span>

#include "qv/random/random.h"

namespace qv::random::internal {

using FillFn = Status<RandomError> (*)(std::span<std::uint8_t> out, void* context);

std::uint32_t u32_below_from(std::uint32_t n, FillFn fill, void* context);

}  // namespace qv::random::internal
