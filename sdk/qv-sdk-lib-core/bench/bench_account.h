// The account a bench of the operations runs against: the stand-in account
// server on loopback with one seeded vault, the built library loaded as a
// host loads it and one service-account client; and the helpers that time an
// operation against the stand-in's own serving of the same requests.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qv/bench/table.h"
#include "qv/http_fetcher/http_fetcher.h"
#include "qv/k7/k7_client.h"
#include "qv/platform/emulation.h"
#include "qv/stand_in_account/account_server.h"
#include "qv/stand_in_account/vault_store.h"
#include "qv/stand_in_sdk_host/sdk_library.h"
#include "sdk_host.h"
#include "seeded_account.h"

namespace qv::invocations_bench {

struct BenchAccount {
  static constexpr const char* kEmail = "svc-robot@example.com";

  std::unique_ptr<stand_in_account::AccountServer> server;
  std::unique_ptr<stand_in_account::VaultStore> store;
  std::unique_ptr<item_ops::testing::SeededAccount> seeded;
  std::unique_ptr<stand_in_sdk_host::SdkLibrary> library;
  std::string vault;
  std::string client;  // empty until sign_in() succeeds

  // A machine of its own ("qv-<name>-bench-<pid>") and the account's keys,
  // with `vault` ("Bench") stored and no items yet.
  BenchAccount(std::string_view name, std::string vault_id) : vault(std::move(vault_id)) {
    const auto machine = std::filesystem::temp_directory_path() /
                         ("qv-" + std::string(name) + "-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(machine);
    platform::set_state_directory(machine);
    const std::string fixture = invocations_e2e::read_file(QV_STAND_IN_ACCOUNT_FIXTURE);
    stand_in_account::AccountServer::Options o{.fixture_json = fixture};
    o.allow_unprotected = true;  // the baseline's requests
    o.record_requests = false;
    server = std::make_unique<stand_in_account::AccountServer>(std::move(o));
    store = std::make_unique<stand_in_account::VaultStore>(*server);
    // A named copy: the accounts must outlive the loop over them.
    const nlohmann::json accounts = nlohmann::json::parse(fixture)["accounts"];
    for (const auto& a : accounts)
      if (a["email"] == kEmail)
        seeded = std::make_unique<item_ops::testing::SeededAccount>(
            crypto::SymmetricKey::from_jwk_json(a["muk"].dump()).value());
    seeded->add_vault({.id = vault, .type = "U", .attrs_json = R"({"name":"Bench","type":"U"})"});
    store->set_keysets(kEmail, seeded->keysets_json());
    store->put_vault(kEmail, vault, seeded->vault_json(seeded->vault(vault)));
  }

  // Stores an active item of the vault.
  void put_item(std::string_view id, std::string_view overview, std::string_view details) {
    store->put_item(kEmail, vault, id, seeded->item_json(vault, id, "N", overview, details));
  }

  // Trusts the stand-in, loads the library and signs the client in; on a
  // failure `client` stays empty and every invoke fails.
  void sign_in() {
    (void)invocations_e2e::trust_stand_in();
    library = invocations_e2e::new_library();
    stand_in_sdk_host::HostAnswer made = library->init_client(
        invocations_e2e::service_account_config(server->service_account_token(kEmail), "bench"));
    if (made.code == 0) client = made.text;
  }

  // A connection to the stand-in over the same transport, without a session:
  // the baseline's.
  k7::K7Connection served_connection() const {
    http_fetcher::FetcherOptions options;
    options.ca_file = stand_in_account::AccountServer::ca_file();
    options.proxies = {};
    return k7::K7Connection{
        "qvua", "ua", "Quorvane SDK/1.0.0", http_fetcher::ClientHttpFetcher::build(options), {}};
  }

  // The invocation request of `operation` with `parameters` (a JSON object's
  // text) for the signed-in client.
  std::string request(std::string_view operation, std::string_view parameters) const {
    return R"({"invocation":{"clientId":)" + client + R"(,"parameters":{"name":")" +
           std::string(operation) + R"(","parameters":)" + std::string(parameters) + "}}}";
  }

  // Invokes `request` once; the answer's text, or nothing (after
  // bench::fail) when no client signed in or the answer is an error.
  std::optional<std::string> invoke(const std::string& request) {
    if (client.empty()) {
      bench::fail("the client was not created");
      return std::nullopt;
    }
    stand_in_sdk_host::HostAnswer a = library->invoke(request);
    if (a.code != 0) {
      bench::fail(a.text);
      return std::nullopt;
    }
    return std::move(a.text);
  }
};

// How often `text` holds `needle`.
inline int occurrences(std::string_view text, std::string_view needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size()))
    ++n;
  return n;
}

// Seconds per run of `work` over `times` runs; work returns false (after
// bench::fail) when what it did was not the work asked for.
inline double seconds_per(int times, const std::function<bool()>& work) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < times; ++i)
    if (!work()) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / times;
}

}  // namespace qv::invocations_bench
