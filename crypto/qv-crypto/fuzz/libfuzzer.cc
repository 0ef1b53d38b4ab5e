/*
 * Passes each libFuzzer input to run_one, which aborts on a broken invariant.
 */
#include "key_records_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::crypto::fuzz::run_one(data, size);
  return 0;
}
