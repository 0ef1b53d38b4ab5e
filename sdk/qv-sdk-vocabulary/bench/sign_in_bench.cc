// The sign-in of a service-account client against the stand-in account
// server and 1,000 authenticated requests through it (version 1 and the
// session transport layer v2), all timed, alternated with the same 1,000
// requests sent without protection. HTTPS on loopback, in one process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "qv/bench/table.h"
#include "qv/sdk/clients.h"
#include "qv/stand_in_account/account_server.h"

namespace {

using qv::stand_in_account::AccountServer;

constexpr int kRequests = 1000;
constexpr std::string_view kEmail = "svc-robot@example.com";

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
  o.allow_unprotected = true;
  o.record_requests = false;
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

// One sign-in of a fresh client and 1,000 authenticated requests; false
// (after fail()) when the sign-in or a request did not complete.
bool sign_in_and_requests(AccountServer& server) {
  qv::sdk::SdkCore core;
  core.fetcher = fetcher();
  core.is_stl_v2_enabled_trampoline = &stl_answer;
  auto client = qv::sdk::create_service_account_client(
      config(server.service_account_token(kEmail, "qvs_")), core);
  if (!client) {
    qv::bench::fail("sign-in: " + client.error().message());
    return false;
  }
  // send_expect_success checks each answer is {"success":true}.
  for (int i = 0; i < kRequests; ++i) {
    auto r = (*client)->k7().send_expect_success(qv::k7::K7Request("GET", {"api", "v1", "ping"}));
    if (!r) {
      qv::bench::fail(qv::k7::to_text(r.error()));
      return false;
    }
  }
  return true;
}

// The baseline: the same route, the same transport and identification
// headers, no session, MAC or body protection.
bool unprotected_requests(const qv::k7::K7Connection& connection, const std::string& url) {
  for (int i = 0; i < kRequests; ++i) {
    auto r = qv::k7::k7_send_http_request(connection, url, "GET", {}, {});
    if (!r) {
      qv::bench::fail(qv::k7::to_text(r.error()));
      return false;
    }
    if (std::string_view(reinterpret_cast<const char*>(r->data()), r->size()) !=
        R"({"success":true})") {
      qv::bench::fail("the unprotected answer is not the route's");
      return false;
    }
  }
  return true;
}

double seconds(const std::function<bool()>& work) {
  const auto start = std::chrono::steady_clock::now();
  const bool ok = work();
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  return ok ? spent.count() : 0;
}

// Sign-in and 1,000 requests (v1, or the session transport layer v2),
// alternated with 1,000 unprotected requests; medians of seven.
void BM_SignInAnd1000Authenticated(benchmark::State& state) {
  g_stl_v2 = state.range(0) != 0;
  auto server = start_server();
  qv::k7::K7Connection connection{"qvua", "ua", "Quorvane SDK/1.0.0", fetcher(), {}};
  const std::string url = server->base_url() + "api/v1/ping";
  for (auto _ : state) {
    const auto m = qv::bench::alternate(
        7, [&] { return seconds([&] { return sign_in_and_requests(*server); }); },
        [&] { return seconds([&] { return unprotected_requests(connection, url); }); });
    state.counters["ms_per_request"] = m.ours * 1e3 / kRequests;
    state.counters["vs_unprotected"] = m.anchor > 0 ? m.ours / m.anchor : 0;
    qv::bench::row(g_stl_v2 ? "sign-in + 1,000 requests, STL v2" : "sign-in + 1,000 requests, v1",
                   m.ours * 1e3, m.anchor * 1e3, "ms", "<= 2x unprotected");
  }
}
BENCHMARK(BM_SignInAnd1000Authenticated)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("stl_v2")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

QV_BENCH_MAIN();
