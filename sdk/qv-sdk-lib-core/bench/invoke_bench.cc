// invoke() of the two operations that need no client, through the C interface.
#include "qv_sdk_lib_core.h"

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "qv/bench/table.h"

namespace {

constexpr const char* kValidate =
    R"({"invocation":{"parameters":{"name":"ValidateSecretReference","parameters":{"secret_reference":"qv://Private/Bank Login/password"}}}})";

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

void BM_ValidateSecretReference(benchmark::State& state) { run(state, kValidate); }
BENCHMARK(BM_ValidateSecretReference);

double cpu_now() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A check of the timed work failed: no row, and the run fails.
void failed(benchmark::State& state, const std::string& why) {
  qv::bench::fail(why);
  state.SkipWithError("a check of the timed work failed");
}

// Calls per second of thread CPU, as a host makes them: the request in, the
// answer out and freed. A valid reference answers success with no text; any
// other answer fails the bench. The goal's rate stands as the anchor (there
// is no other implementation to alternate with): medians of seven samples of
// 20,000 calls.
void BM_ValidateSecretReferenceRateRow(benchmark::State& state) {
  const size_t n = std::strlen(kValidate);
  bool answered = true;
  auto calls = [&] {
    constexpr int kCalls = 20'000;
    const double start = cpu_now();
    for (int i = 0; i < kCalls; ++i) {
      uint8_t* out = nullptr;
      size_t len = 0, cap = 0;
      const int32_t rc = invoke(reinterpret_cast<const uint8_t*>(kValidate), n, &out, &len, &cap);
      if (rc != 0 || len != 0) answered = false;
      if (cap != 0) std::free(out);
    }
    return kCalls / (cpu_now() - start);
  };
  constexpr double kGoal = 600'000;
  for (auto _ : state) {
    const auto m = qv::bench::alternate(7, calls, [] { return kGoal; });
    if (!answered) return failed(state, "ValidateSecretReference did not answer success");
    qv::bench::row("invoke ValidateSecretReference, calls/s per core (vs the 600k goal)",
                   m.ours / 1e3, m.anchor / 1e3, "k/s", ">= 1.0x");
  }
}
BENCHMARK(BM_ValidateSecretReferenceRateRow)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GeneratePasswordRandom32(benchmark::State& state) {
  run(state,
      R"({"invocation":{"parameters":{"name":"GeneratePassword","parameters":{"recipe":{"type":"Random","parameters":{"includeDigits":true,"includeSymbols":true,"length":32}}}}}})");
}
BENCHMARK(BM_GeneratePasswordRandom32);

}  // namespace

QV_BENCH_MAIN();
