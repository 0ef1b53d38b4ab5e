// SecretsResolveAll of 100 references as a host runs it (the library loaded
// with dlopen, one signed-in client, HTTPS on loopback), set against the
// stand-in's own serving of the same answers without a session. Reported
// per reference.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qv/http_fetcher/http_fetcher.h"
#include "qv/k7/k7_client.h"
#include "qv/platform/emulation.h"
#include "qv/stand_in_account/account_server.h"
#include "qv/stand_in_account/vault_store.h"
#include "qv/stand_in_sdk_host/sdk_library.h"
#include "seeded_account.h"

namespace {

using qv::stand_in_account::AccountServer;
using qv::stand_in_account::VaultStore;
using qv::stand_in_sdk_host::HostAnswer;
using qv::stand_in_sdk_host::SdkLibrary;

constexpr int kReferences = 100;
constexpr const char* kEmail = "svc-robot@example.com";
const std::string kVault = "secretsvau1t00000000000000";

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

uint8_t stl_off(void*) { return 0; }

std::string item_id(int i) {
  std::string id = "secret" + std::to_string(i);
  id.append(26 - id.size(), '0');
  return id;
}

struct World {
  std::unique_ptr<AccountServer> server;
  std::unique_ptr<VaultStore> store;
  std::unique_ptr<qv::item_ops::testing::SeededAccount> seeded;
  std::unique_ptr<SdkLibrary> library;
  std::string client;
  std::string request;
  // The bodies of the two batch requests that the resolution sends.
  std::vector<std::string> batch_bodies;

  World() {
    const auto machine = std::filesystem::temp_directory_path() /
                         ("qv-secrets-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(machine);
    qv::platform::set_state_directory(machine);
    const std::string fixture = read_file(QV_STAND_IN_ACCOUNT_FIXTURE);
    AccountServer::Options o{.fixture_json = fixture};
    o.allow_unprotected = true;  // the baseline's requests
    o.record_requests = false;
    server = std::make_unique<AccountServer>(std::move(o));
    store = std::make_unique<VaultStore>(*server);
    const nlohmann::json accounts = nlohmann::json::parse(fixture)["accounts"];
    for (const auto& a : accounts)
      if (a["email"] == kEmail)
        seeded = std::make_unique<qv::item_ops::testing::SeededAccount>(
            qv::crypto::SymmetricKey::from_jwk_json(a["muk"].dump()).value());
    seeded->add_vault({.id = kVault, .type = "U", .attrs_json = R"({"name":"Bench","type":"U"})"});
    store->set_keysets(kEmail, seeded->keysets_json());
    store->put_vault(kEmail, kVault, seeded->vault_json(seeded->vault(kVault)));
    nlohmann::json references = nlohmann::json::array();
    for (int i = 0; i < kReferences; ++i) {
      store->put_item(kEmail, kVault, item_id(i),
                      seeded->item_json(kVault, item_id(i), "N",
                                        R"({"title":"Secret )" + std::to_string(i) + R"("})",
                                        R"({"password":"pw-)" + std::to_string(i) + R"("})"));
      references.push_back("qv://Bench/" + item_id(i) + "/password");
    }
    for (int first = 0; first < kReferences; first += 50) {
      nlohmann::json ids = nlohmann::json::array();
      for (int i = first; i < first + 50 && i < kReferences; ++i) ids.push_back(item_id(i));
      batch_bodies.push_back(nlohmann::json{{"itemUuids", ids}}.dump());
    }
    (void)qv::platform::add_tls_trust_anchor(read_file(AccountServer::ca_file()));
    library = std::make_unique<SdkLibrary>(QV_SDK_LIBRARY);
    library->register_is_stl_v2_enabled(&stl_off, nullptr);
    nlohmann::json config{{"serviceAccountToken", server->service_account_token(kEmail)},
                          {"programmingLanguage", "C"},
                          {"sdkVersion", "1.0.0"},
                          {"integrationName", "bench"},
                          {"integrationVersion", "1.0"},
                          {"requestLibraryName", "curl"},
                          {"requestLibraryVersion", "8"},
                          {"os", "linux"},
                          {"osVersion", "6"},
                          {"architecture", "x86_64"}};
    HostAnswer made = library->init_client(config.dump());
    if (made.code == 0) client = made.text;
    request = R"({"invocation":{"clientId":)" + client +
              R"(,"parameters":{"name":"SecretsResolveAll","parameters":{"secret_references":)" +
              references.dump() + "}}}}";
  }
};

World& world() {
  static World* w = new World();
  return *w;
}

void BM_SecretsResolveAll100(benchmark::State& state) {
  World& w = world();
  if (w.client.empty()) {
    state.SkipWithError("the client was not created");
    return;
  }
  for (auto _ : state) {
    HostAnswer a = w.library->invoke(w.request);
    if (a.code != 0) state.SkipWithError(a.text.c_str());
  }
}
BENCHMARK(BM_SecretsResolveAll100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The requests the resolution needs, served in the clear over the same
// transport: the vault listing and the 100 items in two batches of 50.
void BM_Served100(benchmark::State& state) {
  World& w = world();
  qv::http_fetcher::FetcherOptions options;
  options.ca_file = AccountServer::ca_file();
  options.proxies = {};
  qv::k7::K7Connection connection{"qvua", "ua", "Quorvane SDK/1.0.0",
                                  qv::http_fetcher::ClientHttpFetcher::build(options), {}};
  const std::string base = w.server->base_url();
  for (auto _ : state) {
    auto r = qv::k7::k7_send_http_request(connection, base + "api/v1/vaults?attrs=combined-access",
                                          "GET", {}, {});
    if (!r) state.SkipWithError(qv::k7::to_text(r.error()).c_str());
    for (const std::string& body : w.batch_bodies) {
      auto b = qv::k7::k7_send_http_request(connection, base + "api/v3/vault/" + kVault + "/items/batch",
                                            "POST", {}, qv::k7::bytes_of(body));
      if (!b) state.SkipWithError(qv::k7::to_text(b.error()).c_str());
    }
  }
}
BENCHMARK(BM_Served100)->Unit(benchmark::kMillisecond)->UseRealTime();

class PerReferenceReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto all = times_.find("BM_SecretsResolveAll100/real_time");
    const auto served = times_.find("BM_Served100/real_time");
    if (all == times_.end() || served == times_.end() || served->second <= 0) return;
    std::printf("SecretsResolveAll: %.1f us per reference; the stand-in serves its requests in "
                "%.1f us per reference (%.2fx)\n",
                all->second * 1000 / kReferences, served->second * 1000 / kReferences,
                all->second / served->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  PerReferenceReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
