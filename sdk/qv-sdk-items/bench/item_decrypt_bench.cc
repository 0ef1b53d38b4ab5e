// Opening a listing of 1,000 item records into items, set against opening
// the same records' two blobs with the keychain alone (decrypt_jweb), so the
// ratio is the cost of parsing and converting on top of the decryption; and,
// for the table, against raw AES-256-GCM (OpenSSL EVP) of the same plaintext
// bytes with the key schedule made once, as a reader of many blobs keeps it:
// a nonce and a tag check per blob.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "qv/bench/table.h"

#include "qv/crypto_fixtures/key_hierarchy.h"
#include "qv/item_api/item_crypto.h"
#include "qv/time/rfc3339.h"

namespace {

using namespace qv;

constexpr std::string_view kVault = "vault-1";
constexpr int kItems = 1000;

// A blob sealed with AES-256-GCM directly: what the anchor opens.
struct RawBlob {
  unsigned char iv[12];
  unsigned char tag[16];
  std::vector<unsigned char> sealed;
  std::string plain;  // what opening it must give
};

struct Fixture {
  crypto_fixtures::KeyHierarchy h;
  crypto::Keychain chain = make_chain();
  std::vector<crypto::VaultItemData> records;
  unsigned char raw_key[32];
  std::vector<RawBlob> raw;  // each record's details, then its overview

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
      raw.push_back(seal_raw(details));
      raw.push_back(seal_raw(overview));
    }
  }
  RawBlob seal_raw(const std::string& plain) {
    RawBlob b;
    b.plain = plain;
    RAND_bytes(b.iv, sizeof b.iv);
    b.sealed.resize(plain.size());
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> c(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
    int n = 0, m = 0;
    EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, raw_key, b.iv);
    EVP_EncryptUpdate(c.get(), b.sealed.data(), &n,
                      reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(c.get(), b.sealed.data() + n, &m);
    EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, sizeof b.tag, b.tag);
    return b;
  }
  bool raw_key_set = [this] { return RAND_bytes(raw_key, sizeof raw_key) == 1; }();
};

// A context holding `key`'s schedule, for open_raw().
std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> keyed_context(
    const unsigned char* key) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> c(EVP_CIPHER_CTX_new(),
                                                                    EVP_CIPHER_CTX_free);
  if (c && EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, key, nullptr) != 1) c.reset();
  return c;
}

// Opens `b` with AES-256-GCM into `out` through a keyed context: only the
// nonce is set; false when the tag does not match.
bool open_raw(const RawBlob& b, EVP_CIPHER_CTX* c, std::string& out) {
  out.resize(b.sealed.size());
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int n = 0, m = 0;
  return EVP_DecryptInit_ex(c, nullptr, nullptr, nullptr, b.iv) == 1 &&
         EVP_DecryptUpdate(c, o, &n, b.sealed.data(), static_cast<int>(b.sealed.size())) == 1 &&
         EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, sizeof b.tag,
                             const_cast<unsigned char*>(b.tag)) == 1 &&
         EVP_DecryptFinal_ex(c, o + n, &m) == 1;
}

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

// The table's row: the 1,000 items decrypted, read and converted, alternated
// with keyed AES-256-GCM of the same bytes (thread CPU, medians of seven).
// Every item must come out with its title and its two login fields, every
// raw blob with its plaintext.
void BM_ItemDecryptVsRawGcmRow(benchmark::State& state) {
  // The raw key is drawn before the fixture seals its raw blobs.
  const Fixture& f = fixture();
  if (!f.raw_key_set) return failed(state, "no random key");
  bool items_ok = true, raw_ok = true;
  auto items = [&] {
    const double start = cpu_now();
    for (size_t i = 0; i < f.records.size(); ++i) {
      auto item = item_api::decrypt_vault_item(f.chain, kVault, f.records[i]);
      if (!item || item->overview.title != "Item " + std::to_string(i) ||
          item->details.login_fields.size() != 2)
        items_ok = false;
    }
    return cpu_now() - start;
  };
  const auto c = keyed_context(f.raw_key);
  if (!c) return failed(state, "no AES-256-GCM context");
  std::string out;
  auto raw = [&] {
    const double start = cpu_now();
    for (const RawBlob& b : f.raw) {
      if (!open_raw(b, c.get(), out) || out != b.plain) raw_ok = false;
    }
    return cpu_now() - start;
  };
  for (auto _ : state) {
    const auto m = qv::bench::alternate(7, items, raw);
    if (!items_ok) return failed(state, "an item did not decrypt as it was sealed");
    if (!raw_ok) return failed(state, "a raw AES-256-GCM blob did not open");
    qv::bench::row("item decryption, 1,000 items (vs keyed AES-256-GCM of the bytes, EVP)",
                   m.ours * 1e3, m.anchor * 1e3, "ms", "<= 2x");
  }
}
BENCHMARK(BM_ItemDecryptVsRawGcmRow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

QV_BENCH_MAIN();
