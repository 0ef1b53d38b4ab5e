// invoke() of the two operations that need no client, through the C interface.
#include "qv_sdk_lib_core.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

void run(benchmark::State& state, const char* request) {
  const size_t n = std::strlen(request);
  for (auto _ : state) {
    uint8_t* out = nullptr;
    size_t len = 0, cap = 0;
    int32_t rc = invoke(reinterpret_cast<const uint8_t*>(request), n, &out, &len, &cap);
    if (rc != 0) state.SkipWithError("invoke failed");
    if (cap != 0) std::free(out);
    benchmark::DoNotOptimize(len);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ValidateSecretReference(benchmark::State& state) {
  run(state,
      R"({"invocation":{"parameters":{"name":"ValidateSecretReference","parameters":{"secret_reference":"qv://Private/Bank Login/password"}}}})");
}
BENCHMARK(BM_ValidateSecretReference);

void BM_GeneratePasswordRandom32(benchmark::State& state) {
  run(state,
      R"({"invocation":{"parameters":{"name":"GeneratePassword","parameters":{"recipe":{"type":"Random","parameters":{"includeDigits":true,"includeSymbols":true,"length":32}}}}}})");
}
BENCHMARK(BM_GeneratePasswordRandom32);

}  // namespace

BENCHMARK_MAIN();
