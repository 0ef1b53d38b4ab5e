// One sign-in, then 1,000 authenticated requests against the stand-in
// account server (version-1 MAC with JweB answers, and the version-2 MAC
// with sealed envelopes), set against the same 1,000 requests sent without
// any protection. Everything runs over HTTPS on loopback, in one process.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "../tests/sign_in_driver.h"
#include "qv/http_fetcher/http_fetcher.h"
#include "qv/stand_in_account/account_server.h"

namespace {

using qv::stand_in_account::AccountServer;
using qv::stand_in_account::testing::SignInDriver;

constexpr int kRequests = 1000;

std::string fixture() {
  std::ifstream in(QV_STAND_IN_ACCOUNT_FIXTURE);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

nlohmann::json first_account(const std::string& text) {
  return nlohmann::json::parse(text)["accounts"][0];
}

// Microseconds per request: the time of an iteration over kRequests.
void per_request_counter(benchmark::State& state) {
  state.counters["per_request_us"] =
      benchmark::Counter(kRequests * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

void BM_SignInAnd1000Protected(benchmark::State& state) {
  const bool v2 = state.range(0) != 0;
  const std::string text = fixture();
  AccountServer server({.fixture_json = text, .record_requests = false});
  for (auto _ : state) {
    SignInDriver d(server.base_url(), first_account(text), {.stl_v2 = v2});
    if (d.sign_in() != 0) state.SkipWithError("sign-in failed");
    for (int i = 0; i < kRequests; ++i)
      if (d.request("GET", "api/v3/account?attrs=me").status != 200)
        state.SkipWithError("request failed");
  }
  per_request_counter(state);
}
BENCHMARK(BM_SignInAnd1000Protected)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("stl_v2")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_1000Unprotected(benchmark::State& state) {
  const std::string text = fixture();
  AccountServer server({.fixture_json = text, .allow_unprotected = true, .record_requests = false});
  qv::http_fetcher::FetcherOptions o;
  o.ca_file = AccountServer::ca_file();
  auto fetcher = qv::http_fetcher::ClientHttpFetcher::build(o);
  qv::http_fetcher::HeaderMap h{{"X-Marrowind-Client", "Quorvane SDK/0.0.0"}};
  const std::string url = server.base_url() + "api/v3/account?attrs=me";
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      auto r = fetcher->fetch(url, "GET", h, {});
      if (!r || r->status != 200) state.SkipWithError("request failed");
    }
  }
  per_request_counter(state);
}
BENCHMARK(BM_1000Unprotected)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
