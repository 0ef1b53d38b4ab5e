// Opening a 4 KB item record, set against a bare OpenSSL AES-256-GCM open of
// the same bytes (context, key, IV, ciphertext, tag check).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <vector>

#include "qv/crypto/symmetric_key.h"

namespace {

using namespace qv::crypto;

// The key is random for each process, and the record is sealed once here, outside the timed loops.
struct Fixture {
  SymmetricKey key = SymmetricKey::generate().value();
  JweB record;
  Fixture() { record = key.encrypt_to_jweb(std::vector<std::uint8_t>(4096, 0x61)).value(); }
};

// Built on first use and then shared, so both benchmarks open the same bytes under the same key.
const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// Seconds per raw open, left by the first benchmark for the second. It stays 0 if the raw
// benchmark was filtered out.
double g_raw_seconds = 0;

void BM_RawOpenSslGcmOpen4K(benchmark::State& state) {
  const Fixture& f = fixture();
  const auto& data = *f.record.data;
  const auto& iv = *f.record.iv;
  std::vector<std::uint8_t> out(data.size());
  // Fetched once before the clock starts, so the algorithm lookup is not part of the measured
  // cost.
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // Selects the cipher without key or IV, because the IV length has to be set before the IV
    // itself is passed in.
    EVP_DecryptInit_ex(ctx, cipher, nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr);
    EVP_DecryptInit_ex(ctx, nullptr, nullptr, f.key.raw().data(), iv.data());
    EVP_DecryptUpdate(ctx, out.data(), &len, data.data(), static_cast<int>(data.size() - 16));
    // The last 16 bytes of data are the tag. It must be in place before the final call, which does
    // the comparison.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<std::uint8_t*>(data.data() + data.size() - 16));
    if (EVP_DecryptFinal_ex(ctx, out.data() + len, &len) != 1) state.SkipWithError("tag");
    EVP_CIPHER_CTX_free(ctx);
    benchmark::DoNotOptimize(out.data());
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  g_raw_seconds = spent.count() / static_cast<double>(state.iterations());
  EVP_CIPHER_free(cipher);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_RawOpenSslGcmOpen4K);

void BM_DecryptJweb4K(benchmark::State& state) {
  const Fixture& f = fixture();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto plain = f.key.decrypt_jweb(f.record);
    if (!plain) state.SkipWithError("open");
    benchmark::DoNotOptimize(plain->data());
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  // A ratio of mean times: 3 µs against a raw 2 µs reports 1.5. It is left out when there is no
  // raw figure to divide by.
  if (g_raw_seconds > 0) state.counters["vs_raw_openssl"] = spent.count() / static_cast<double>(state.iterations()) / g_raw_seconds;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_DecryptJweb4K);

}  // namespace

BENCHMARK_MAIN();
