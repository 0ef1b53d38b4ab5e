// One sign-in of a service-account client against the stand-in account
// server, then 1,000 authenticated requests through the client (version 1
// and the session transport layer v2), set against the same 1,000 requests
// sent without protection. HTTPS on loopback, in one process.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "qv/sdk/clients.h"
#include "qv/stand_in_account/account_server.h"

namespace {

using qv::stand_in_account::AccountServer;

// Requests in one benchmark iteration. The reporter divides by the same constant to get the time
// of one request, so both loops must use it.
constexpr int kRequests = 1000;
constexpr std::string_view kEmail = "svc-robot@example.com";

// Selects the protocol for the next client. It is a global because the hook is a plain function
// without arguments, which has nowhere to carry state. Set it before the client is created.
bool g_stl_v2 = false;
qv::Result<bool, std::string> stl_answer() { return g_stl_v2; }

std::string fixture() {
  std::ifstream in(QV_STAND_IN_ACCOUNT_FIXTURE);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::unique_ptr<AccountServer> start_server() {
  AccountServer::Options o{.fixture_json = fixture()};
  // The baseline sends requests without a session, and this option lets the server answer them.
  o.allow_unprotected = true;
  // Thousands of requests pass through one server, so keeping a record of each would add memory
  // and time to the measurement.
  o.record_requests = false;
  // The mere presence of the variable selects HTTP/1, whatever its value, so setting it to 0 does
  // so as well.
  o.http2 = std::getenv("QV_BENCH_HTTP1") == nullptr;
  auto server = std::make_unique<AccountServer>(std::move(o));
  server->add_route("GET", {"api", "v1", "ping"}, [](const qv::stand_in_account::RouteRequest&) {
    return qv::stand_in_account::RouteAnswer{200, "{\"success\":true}"};
  });
  return server;
}

std::shared_ptr<qv::http_fetcher::HttpFetcher> fetcher() {
  qv::http_fetcher::FetcherOptions options;
  options.ca_file = AccountServer::ca_file();
  options.proxies = {};
  return qv::http_fetcher::ClientHttpFetcher::build(options);
}

qv::sdk::ClientConfigAuth config(std::string token) {
  qv::sdk::ClientConfigAuth c;
  c.service_account_token = qv::SecretString(token);
  c.programming_language = "C";
  c.sdk_version = "1.0.0";
  c.integration_name = "bench";
  c.integration_version = "1.0";
  c.request_library_name = "curl";
  c.request_library_version = "8";
  c.os = "linux";
  c.os_version = "6";
  c.architecture = "x86_64";
  return c;
}

// The server is started and the client created ahead of the timed loop, so the reported time is
// that of the 1,000 requests alone.
void BM_SignInAnd1000Authenticated(benchmark::State& state) {
  g_stl_v2 = state.range(0) != 0;
  auto server = start_server();
  qv::sdk::SdkCore core;
  core.fetcher = fetcher();
  core.is_stl_v2_enabled_trampoline = &stl_answer;
  auto client = qv::sdk::create_service_account_client(
      config(server->service_account_token(kEmail, "qvs_")), core);
  if (!client) {
    state.SkipWithError(client.error().message().c_str());
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      auto r = (*client)->k7().send_expect_success(qv::k7::K7Request("GET", {"api", "v1", "ping"}));
      if (!r) state.SkipWithError(qv::k7::to_text(r.error()).c_str());
    }
  }
}
// Argument 0 runs version 1 and argument 1 runs v2. Real time is used because CPU time would leave
// out the waiting on the loopback connection.
BENCHMARK(BM_SignInAnd1000Authenticated)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("stl_v2")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The baseline: the same route, the same transport and identification
// headers, no session, MAC or body protection.
void BM_1000Unprotected(benchmark::State& state) {
  auto server = start_server();
  qv::k7::K7Connection connection{"qvua", "ua", "Quorvane SDK/1.0.0", fetcher(), {}};
  const std::string url = server->base_url() + "api/v1/ping";
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      auto r = qv::k7::k7_send_http_request(connection, url, "GET", {}, {});
      if (!r) state.SkipWithError(qv::k7::to_text(r.error()).c_str());
    }
  }
}
BENCHMARK(BM_1000Unprotected)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Time per request of each protocol as a multiple of the unprotected request.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The time is per iteration, in the milliseconds set at registration. If a name is reported
    // again, the later time replaces the earlier one.
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // The ratios wait until the end because the baseline is registered last and has no time yet when
  // the others are reported.
  void Finalize() override {
    ConsoleReporter::Finalize();
    // The name is built from the registration, including its iteration count and the real-time
    // suffix, so changing either there means changing it here. If the baseline did not run, for
    // instance because a filter left it out, no ratios are printed.
    const auto base = times_.find("BM_1000Unprotected/iterations:3/real_time");
    if (base == times_.end() || base->second <= 0) return;
    for (const auto& [name, t] : times_) {
      if (name == base->first) continue;
      // With 500 ms for a protocol and 250 ms for the baseline, this prints 0.500 ms per request
      // and 2.00x the unprotected 0.250 ms.
      std::printf("%s: %.3f ms per request, %.2fx the unprotected %.3f ms\n", name.c_str(),
                  t / kRequests, t / base->second, base->second / kRequests);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

// Written out in place of the library's ready-made main, so that the ratio reporter can be passed
// in.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
