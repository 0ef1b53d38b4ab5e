/*
 * Hands each libFuzzer input to run_one(), which returns no status, so the result is always 0.
 */
#include <cstddef>
#include <cstdint>

#include "item_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::model_item::fuzz::run_one(data, size);
  return 0;
}
