/*
 * Passes libFuzzer's inputs unchanged to run_one.
 */
#include <cstddef>
#include <cstdint>

#include "json_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::json::fuzz::run_one(data, size);
  // Zero lets libFuzzer keep the input; broken invariants abort earlier.
  return 0;
}
