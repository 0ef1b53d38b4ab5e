// The key-record fuzz target: one input through every record reader.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::crypto::fuzz {
// Reads `data` as each key record; a record that reads is written and read
// again and must come back the same. Aborts on a broken invariant.
void run_one(const std::uint8_t* data, std::size_t size);
}  // namespace qv::crypto::fuzz
