// Any bytes through the library's exports, as a host passes them: invoke
// (the request), init_client (a client configuration) and release_client.
// Invariants: the return code is 0, -1 or -2; the answer triple keeps the
// documented form (an empty answer is pointer 1 with length and capacity 0; a
// failure's capacity equals its length); every failure answer and every
// non-UTF-8 refusal is text, and a -1 answer is JSON (an error object) or the
// reader's message; an input that is not UTF-8 is refused with -2.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "qv/json/json.h"
#include "qv/text.h"
#include "qv_sdk_lib_core.h"

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "exports fuzz invariant broken: %s\n", what);
  std::abort();
}

using Export = int32_t (*)(const uint8_t*, size_t, uint8_t**, size_t*, size_t*);

void call(Export fn, const std::uint8_t* data, std::size_t size) {
  uint8_t* out = nullptr;
  size_t len = 0, cap = 0;
  const int32_t rc = fn(data, size, &out, &len, &cap);
  if (rc != 0 && rc != -1 && rc != -2) broken("a return code outside 0, -1, -2");
  if (out == nullptr) broken("no answer pointer");
  if (cap == 0) {
    if (len != 0 || out != reinterpret_cast<uint8_t*>(1)) broken("an empty answer not in its form");
  } else if (len > cap) {
    broken("an answer longer than its capacity");
  }
  const std::string_view answer(reinterpret_cast<const char*>(cap == 0 ? nullptr : out), len);
  const bool utf8 = qv::is_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!utf8 && rc != -2) broken("input that is not UTF-8 was not refused");
  if (rc != 0 && cap != len) broken("a failure's capacity differs from its length");
  if (!qv::is_valid_utf8(answer)) broken("an answer that is not UTF-8");
  if (rc == -1 && !answer.empty() && answer.front() == '{' &&
      !qv::json::Reader(answer).read_document())
    broken("an error object that is not JSON");
  if (cap != 0) std::free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  call(invoke, data, size);
  call(init_client, data, size);
  call(release_client, data, size);
  return 0;
}
