// ItemsList of a 1,000-item vault as a host runs it (the library loaded with
// dlopen, one signed-in client, HTTPS on loopback), set against the
// stand-in's own serving of the same overviews answer without a session.
// Reported per item.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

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

constexpr int kItems = 1000;
constexpr const char* kEmail = "svc-robot@example.com";
const std::string kVault = "benchvau1t0000000000000000";

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

uint8_t stl_off(void*) { return 0; }

struct World {
  std::unique_ptr<AccountServer> server;
  std::unique_ptr<VaultStore> store;
  std::unique_ptr<qv::item_ops::testing::SeededAccount> seeded;
  std::unique_ptr<SdkLibrary> library;
  std::string client;

  World() {
    const auto machine = std::filesystem::temp_directory_path() /
                         ("qv-items-list-bench-" + std::to_string(::getpid()));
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
    for (int i = 0; i < kItems; ++i) {
      std::string id = "item" + std::to_string(i);
      id.append(26 - id.size(), '0');
      store->put_item(kEmail, kVault, id,
                      seeded->item_json(kVault, id, "N",
                                        R"({"title":"Item )" + std::to_string(i) +
                                            R"(","url":"https://example.com","tags":["bench"]})",
                                        R"({"notesPlain":"n"})"));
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
  }
};

World& world() {
  static World* w = new World();
  return *w;
}

void BM_ItemsList1000(benchmark::State& state) {
  World& w = world();
  if (w.client.empty()) {
    state.SkipWithError("the client was not created");
    return;
  }
  const std::string request = R"({"invocation":{"clientId":)" + w.client +
                              R"(,"parameters":{"name":"ItemsList","parameters":{"vault_id":")" +
                              kVault + R"(","filters":[]}}}})";
  for (auto _ : state) {
    HostAnswer a = w.library->invoke(request);
    if (a.code != 0) state.SkipWithError(a.text.c_str());
  }
}
BENCHMARK(BM_ItemsList1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same answer served in the clear, over the same transport.
void BM_Overviews1000Served(benchmark::State& state) {
  World& w = world();
  qv::http_fetcher::FetcherOptions options;
  options.ca_file = AccountServer::ca_file();
  options.proxies = {};
  qv::k7::K7Connection connection{"qvua", "ua", "Quorvane SDK/1.0.0",
                                  qv::http_fetcher::ClientHttpFetcher::build(options), {}};
  const std::string url = w.server->base_url() + "api/v1/vault/" + kVault + "/items/overviews";
  for (auto _ : state) {
    auto r = qv::k7::k7_send_http_request(connection, url, "GET", {}, {});
    if (!r) state.SkipWithError(qv::k7::to_text(r.error()).c_str());
  }
}
BENCHMARK(BM_Overviews1000Served)->Unit(benchmark::kMillisecond)->UseRealTime();

class PerItemReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto list = times_.find("BM_ItemsList1000/real_time");
    const auto served = times_.find("BM_Overviews1000Served/real_time");
    if (list == times_.end() || served == times_.end() || served->second <= 0) return;
    std::printf("ItemsList: %.1f us per item; the stand-in serves the listing in %.1f us per item "
                "(%.2fx)\n",
                list->second * 1000 / kItems, served->second * 1000 / kItems,
                list->second / served->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  PerItemReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
