// SecretsResolve of one reference and SecretsResolveAll of 100, as a host
// runs them (the library loaded with dlopen, one signed-in client, HTTPS on
// loopback), each alternated with the stand-in's own serving of the requests
// the resolution needs, without a session. Every answer is checked: the
// resolved passwords are the stored ones.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_account.h"

namespace {

using qv::invocations_bench::BenchAccount;
using qv::invocations_bench::occurrences;
using qv::invocations_bench::seconds_per;

constexpr int kReferences = 100;
const std::string kVault = "secretsvau1t00000000000000";

// 26 characters, the number zero-padded on its left so that no two collide.
std::string item_id(int i) {
  const std::string n = std::to_string(i);
  return "secret" + std::string(20 - n.size(), '0') + n;
}
std::string password(int i) { return "\"pw-" + std::to_string(i) + "\""; }

struct World {
  BenchAccount account{"secrets", kVault};
  std::string one_request, all_request;
  // The bodies of the two batch requests that the resolution of all sends.
  std::vector<std::string> batch_bodies;
  qv::k7::K7Connection connection;
  std::string base;

  World() {
    nlohmann::json references = nlohmann::json::array();
    for (int i = 0; i < kReferences; ++i) {
      account.put_item(item_id(i), R"({"title":"Secret )" + std::to_string(i) + R"("})",
                       R"({"password":)" + password(i) + "}");
      references.push_back("qv://Bench/" + item_id(i) + "/password");
    }
    for (int first = 0; first < kReferences; first += 50) {
      nlohmann::json ids = nlohmann::json::array();
      for (int i = first; i < first + 50 && i < kReferences; ++i) ids.push_back(item_id(i));
      batch_bodies.push_back(nlohmann::json{{"itemUuids", ids}}.dump());
    }
    account.sign_in();
    one_request = account.request(
        "SecretsResolve", R"({"secret_reference":"qv://Bench/)" + item_id(7) + R"(/password"})");
    all_request =
        account.request("SecretsResolveAll", R"({"secret_references":)" + references.dump() + "}");
    connection = account.served_connection();
    base = account.server->base_url();
  }

  bool get(const std::string& path) {
    auto r = qv::k7::k7_send_http_request(connection, base + path, "GET", {}, {});
    if (!r) return qv::bench::fail(qv::k7::to_text(r.error())), false;
    return true;
  }
};

World& world() {
  static World* w = new World();
  return *w;
}

// One reference: the vault listing and the item, served in the clear.
void BM_SecretsResolve(benchmark::State& state) {
  World& w = world();
  auto resolved = [&] {
    auto text = w.account.invoke(w.one_request);
    if (!text) return false;
    if (occurrences(*text, password(7)) != 1)
      return qv::bench::fail("SecretsResolve did not answer the stored password: " +
                             text->substr(0, 300)),
             false;
    return true;
  };
  auto served = [&] {
    return w.get("api/v1/vaults?attrs=combined-access") &&
           w.get("api/v1/vault/" + kVault + "/item/" + item_id(7));
  };
  for (auto _ : state) {
    const auto m = qv::bench::alternate(
        9, [&] { return seconds_per(5, resolved); }, [&] { return seconds_per(5, served); });
    state.counters["ms"] = m.ours * 1e3;
    qv::bench::row("SecretsResolve, one reference (vs serving its 2 requests)", m.ours * 1e3,
                   m.anchor * 1e3, "ms", "<= 2x");
  }
}
BENCHMARK(BM_SecretsResolve)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// 100 references: the vault listing and the items in two batches of 50.
void BM_SecretsResolveAll100(benchmark::State& state) {
  World& w = world();
  auto resolved = [&] {
    auto text = w.account.invoke(w.all_request);
    if (!text) return false;
    for (int i = 0; i < kReferences; ++i)
      if (occurrences(*text, password(i)) != 1)
        return qv::bench::fail("SecretsResolveAll did not answer every stored password: " +
                               text->substr(0, 300)),
               false;
    return true;
  };
  auto served = [&] {
    if (!w.get("api/v1/vaults?attrs=combined-access")) return false;
    for (const std::string& body : w.batch_bodies) {
      auto b = qv::k7::k7_send_http_request(w.connection,
                                            w.base + "api/v3/vault/" + kVault + "/items/batch",
                                            "POST", {}, qv::k7::bytes_of(body));
      if (!b) return qv::bench::fail(qv::k7::to_text(b.error())), false;
    }
    return true;
  };
  for (auto _ : state) {
    const auto m = qv::bench::alternate(
        7, [&] { return seconds_per(2, resolved); }, [&] { return seconds_per(2, served); });
    state.counters["ms"] = m.ours * 1e3;
    qv::bench::row("SecretsResolveAll, 100 references (vs serving its 3 requests)", m.ours * 1e3,
                   m.anchor * 1e3, "ms", "<= 2x");
  }
}
BENCHMARK(BM_SecretsResolveAll100)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

QV_BENCH_MAIN();
