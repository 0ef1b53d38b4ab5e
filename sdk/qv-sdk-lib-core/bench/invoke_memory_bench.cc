// Peak heap of one invoke() whose parameters hold a long list of small
// records (group permissions), through the C interface, as a multiple of the
// request's size. The request names a client that does not exist: its
// parameters are read whole before the client is looked up, so the answer
// "invalid client id" shows that the read went through. A binary of its own,
// since it counts every allocation of the process (qv/bench/heap.h).
#include "qv_sdk_lib_core.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qv/bench/heap.h"
#include "qv/bench/table.h"

namespace {

constexpr size_t kRequest = size_t{16} << 20;

std::string grant_request() {
  const std::string head =
      R"({"invocation":{"clientId":987654321,"parameters":{"name":"VaultsGrantGroupPermissions","parameters":{"vault_id":"v","group_permissions_list":[)";
  const std::string tail = "]}}}}";
  std::string s = head;
  s.reserve(kRequest);
  for (int i = 0;; ++i) {
    std::string r = R"({"groupId":"g)" + std::to_string(i % 100) + R"(","permissions":)" +
                    std::to_string(i % 64) + "}";
    if (s.size() + r.size() + 1 + tail.size() > kRequest) break;
    if (i > 0) s += ',';
    s += r;
  }
  return s + tail;
}

// A check of the timed work failed: no row, and the run fails.
void failed(benchmark::State& state, const std::string& why) {
  qv::bench::fail(why);
  state.SkipWithError("a check of the timed work failed");
}

void BM_InvokeSmallRecordsPeakHeapRow(benchmark::State& state) {
  if (!qv::bench::counting()) {
    // Sanitizer builds: nothing is counted, so no row.
    state.SetLabel("heap not counted");
    for (auto _ : state) {
    }
    return;
  }
  const std::string request = grant_request();
  const std::string expected = R"({"name":"Internal","message":"invalid client id"})";
  for (auto _ : state) {
    std::vector<double> peaks;
    for (int round = 0; round < 5; ++round) {
      uint8_t* out = nullptr;
      size_t len = 0, cap = 0;
      int32_t rc;
      long long peak;
      {
        qv::bench::HeapPeak counter;
        rc = invoke(reinterpret_cast<const uint8_t*>(request.data()), request.size(), &out, &len,
                    &cap);
        peak = counter.bytes();
      }
      const std::string answer(reinterpret_cast<const char*>(out), len);
      if (cap != 0) std::free(out);
      if (rc == 0 || answer != expected)
        return failed(state, "invoke of small records answered " + std::to_string(rc) + " " +
                                 answer.substr(0, 200));
      peaks.push_back(static_cast<double>(peak) / static_cast<double>(request.size()));
    }
    qv::bench::row("invoke of 16 MiB of small records, peak heap (vs its size)",
                   qv::bench::median(peaks), 1.0, "B/B", "<= 4x");
  }
}
BENCHMARK(BM_InvokeSmallRecordsPeakHeapRow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

QV_BENCH_MAIN();
