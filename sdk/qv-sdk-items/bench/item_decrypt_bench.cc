// Opening a listing of 1,000 item records into items, set against opening
// the same records' two blobs with the keychain alone (decrypt_jweb), so the
// ratio is the cost of parsing and converting on top of the decryption.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "qv/crypto_fixtures/key_hierarchy.h"
#include "qv/item_api/item_crypto.h"
#include "qv/time/rfc3339.h"

namespace {

using namespace qv;

constexpr std::string_view kVault = "vault-1";
constexpr int kItems = 1000;

struct Fixture {
  crypto_fixtures::KeyHierarchy h;
  crypto::Keychain chain = make_chain();
  std::vector<crypto::VaultItemData> records;

  crypto::Keychain make_chain() {
    std::string primary = h.add_keyset("mp");
    crypto::SymmetricKey vault = h.add_vault_key(kVault, primary);
    crypto::Keychain out = crypto::Keychain::from_keysets(h.unlock_key(), h.records()).value();
    out.register_vault_key(kVault, std::move(vault));
    return out;
  }
  Fixture() {
    for (int i = 0; i < kItems; ++i) {
      const std::string n = std::to_string(i);
      const std::string overview =
          R"({"title":"Item )" + n + R"(","ainfo":"user)" + n +
          R"(","url":"https://a.example","URLs":[{"u":"https://a.example","l":"","m":"default"}],"tags":["work","mail"],"ps":72})";
      const std::string details =
          R"({"fields":[{"value":"user)" + n +
          R"(","id":"u","name":"username","type":"T","designation":"username"},)"
          R"({"value":"secret-)" +
          n +
          R"(","id":"p","name":"password","type":"P","designation":"password"}],)"
          R"("notesPlain":"some notes","sections":[{"name":"s","title":"More","fields":[)"
          R"({"k":"string","n":"f1","t":"Field","v":"value"}]}],)"
          R"("passwordHistory":[{"value":"old","time":1700000000}]})";
      crypto::VaultItemData r;
      r.uuid = shared_str_from_str("item" + n);
      r.template_uuid = shared_str_from_str("001");
      r.created_at = time::parse_rfc3339("2024-03-01T12:00:00Z").value();
      r.updated_at = r.created_at;
      r.item_version = 1;
      r.trashed = "N";
      r.enc_overview = chain.encrypt_with_key(crypto::as_bytes(overview), kVault).value();
      r.enc_details = chain.encrypt_with_key(crypto::as_bytes(details), kVault).value();
      records.push_back(std::move(r));
    }
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

double g_decrypt_only_seconds = 0;

void BM_DecryptJwebOnly1000(benchmark::State& state) {
  const Fixture& f = fixture();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const crypto::VaultItemData& r : f.records) {
      auto d = f.chain.decrypt_jweb(r.enc_details, kVault);
      auto o = f.chain.decrypt_jweb(r.enc_overview, kVault);
      if (!d || !o) state.SkipWithError("open");
      benchmark::DoNotOptimize(d->data());
      benchmark::DoNotOptimize(o->data());
    }
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  g_decrypt_only_seconds = spent.count() / static_cast<double>(state.iterations());
  state.counters["us_per_item"] = g_decrypt_only_seconds / kItems * 1e6;
}
BENCHMARK(BM_DecryptJwebOnly1000)->Unit(benchmark::kMillisecond);

void BM_DecryptVaultItems1000(benchmark::State& state) {
  const Fixture& f = fixture();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const crypto::VaultItemData& r : f.records) {
      auto item = item_api::decrypt_vault_item(f.chain, kVault, r);
      if (!item) state.SkipWithError("decrypt");
      benchmark::DoNotOptimize(item->overview.title.data());
    }
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  const double per_run = spent.count() / static_cast<double>(state.iterations());
  state.counters["us_per_item"] = per_run / kItems * 1e6;
  if (g_decrypt_only_seconds > 0)
    state.counters["vs_decrypt_jweb"] = per_run / g_decrypt_only_seconds;
}
BENCHMARK(BM_DecryptVaultItems1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
