// Sealing and opening a 1 MiB request over an established channel, set
// against one bare OpenSSL ChaCha20-Poly1305 seal and open of the same bytes
// in 65,500-byte pieces (the floor the framing and prelude add to).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "qv/cc_channel/sealed.h"

namespace {

using namespace qv::cc_channel;

// With 65,500-byte pieces this makes 17 of them: 16 full ones cover 1,048,000 bytes and the last
// carries 576.
constexpr std::size_t kBody = 1 << 20;
// Seconds per iteration of the raw benchmark, left here for BM_SealOpen1M to divide by. It stays 0
// if the raw benchmark has not run, for instance when a filter skips it, so the raw one is
// registered first.
double g_raw_seconds = 0;

void BM_RawChaChaPieces1M(benchmark::State& state) {
  const std::vector<std::uint8_t> body(kBody, 0x61);
  std::vector<std::uint8_t> out(kMaxPieceLength + 16), back(kMaxPieceLength);
  unsigned char key[32] = {1}, nonce[12] = {0};
  // Fetched once before the clock starts, so the algorithm lookup is not part of the measured
  // floor.
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (std::size_t at = 0; at < body.size(); at += kMaxPieceLength) {
      const int n = static_cast<int>(std::min(kMaxPieceLength, body.size() - at));
      int len = 0;
      EVP_CIPHER_CTX* e = EVP_CIPHER_CTX_new();
      EVP_EncryptInit_ex2(e, cipher, key, nonce, nullptr);
      EVP_EncryptUpdate(e, out.data(), &len, body.data() + at, n);
      EVP_EncryptFinal_ex(e, out.data() + len, &len);
      // The tag exists only after the final call, and goes right behind the n ciphertext bytes, so
      // at offset 576 for the short last piece.
      EVP_CIPHER_CTX_ctrl(e, EVP_CTRL_AEAD_GET_TAG, 16, out.data() + n);
      EVP_CIPHER_CTX_free(e);
      EVP_CIPHER_CTX* d = EVP_CIPHER_CTX_new();
      EVP_DecryptInit_ex2(d, cipher, key, nonce, nullptr);
      EVP_DecryptUpdate(d, back.data(), &len, out.data(), n);
      // Has to come before the final call, which is where the tag is compared.
      EVP_CIPHER_CTX_ctrl(d, EVP_CTRL_AEAD_SET_TAG, 16, out.data() + n);
      benchmark::DoNotOptimize(EVP_DecryptFinal_ex(d, back.data() + len, &len));
      EVP_CIPHER_CTX_free(d);
    }
  }
  g_raw_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                  static_cast<double>(state.iterations());
  EVP_CIPHER_free(cipher);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBody));
}
BENCHMARK(BM_RawChaChaPieces1M);

void BM_SealOpen1M(benchmark::State& state) {
  auto i = HandshakeState::initiator();
  auto r = HandshakeState::responder(KeyPair::generate());
  (void)r.read_message(i.write_message({}).value());
  (void)i.read_message(r.write_message({}).value());
  // into_transport consumes its state and succeeds only once both handshake messages have been
  // read, so the two exchanges above must come first.
  auto client = std::move(i).into_transport().value();
  auto enclave = std::move(r).into_transport().value();
  const std::vector<std::uint8_t> body(kBody, 0x61);
  const auto start = std::chrono::steady_clock::now();
  // Both channels live across iterations. Each pass takes 18 nonces on either side, one for the
  // prelude and 17 for the pieces, so every sealed message must be opened exactly once and in
  // order.
  for (auto _ : state) {
    auto sealed =
        seal_request(client, "/credential-broker-enclave/api/v1alpha1/environment-variables/x",
                     body, 1'750'000'000);
    // The same fixed time as in sealing keeps the prelude's age at 0, however long the benchmark
    // runs.
    auto opened = open_message(enclave, *sealed, 1'750'000'000);
    benchmark::DoNotOptimize(opened->body.size());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  if (g_raw_seconds > 0) state.counters["ratio_to_raw"] = seconds / g_raw_seconds;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBody));
}
BENCHMARK(BM_SealOpen1M);

void BM_Handshake(benchmark::State& state) {
  const KeyPair responder_key = KeyPair::generate();
  for (auto _ : state) {
    auto i = HandshakeState::initiator();
    // The responder takes its key by value, so it gets a clone; generating the static key stays
    // outside the loop, while fresh ephemeral keys are part of the measured cost.
    auto r = HandshakeState::responder(responder_key.clone());
    (void)r.read_message(i.write_message({}).value());
    (void)i.read_message(r.write_message({}).value());
    benchmark::DoNotOptimize(std::move(i).into_transport().has_value());
  }
}
BENCHMARK(BM_Handshake);

}  // namespace

BENCHMARK_MAIN();
