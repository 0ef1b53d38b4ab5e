// The client proof step (v = g^x, S = base^e and the hashes around them),
// set against its two constant-time modular exponentiations alone.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>

#include <chrono>

#include "qv/encoding/encoding.h"
#include "qv/srp/srp.h"

namespace {

using namespace qv::srp;

qv::SecretBuffer bench_x() {
  Number x = group_prime();
  x[3] ^= 0x5a;
  return srp_x_from_text(qv::encoding::hex_encode_lower(x)).value();
}

Number server_b() {
  Number b = group_prime();
  b[0] = 0x7f;
  return b;
}

double g_exp_seconds = 0;

void BM_TwoModExps(benchmark::State& state) {
  const qv::SecretBuffer x = bench_x();
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* n = BN_bin2bn(group_prime().data(), 512, nullptr);
  BIGNUM* g = BN_bin2bn(group_generator().data(), 512, nullptr);
  BIGNUM* e = BN_bin2bn(x.data(), 512, nullptr);
  BIGNUM* e2 = BN_new();
  BN_lshift(e2, e, 200);  // the full-width exponent a + u*x is ~4350 bits
  BN_set_flags(e, BN_FLG_CONSTTIME);
  BN_set_flags(e2, BN_FLG_CONSTTIME);
  BN_MONT_CTX* mont = BN_MONT_CTX_new();
  BN_MONT_CTX_set(mont, n, ctx);
  BIGNUM* r = BN_new();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    BN_mod_exp_mont_consttime(r, g, e, n, ctx, mont);
    BN_mod_exp_mont_consttime(r, r, e2, n, ctx, mont);
    benchmark::DoNotOptimize(r);
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  g_exp_seconds = spent.count() / static_cast<double>(state.iterations());
  for (BIGNUM* b : {n, g, e, e2, r}) BN_free(b);
  BN_MONT_CTX_free(mont);
  BN_CTX_free(ctx);
}
BENCHMARK(BM_TwoModExps)->Unit(benchmark::kMillisecond);

void BM_ClientProof(benchmark::State& state) {
  const qv::SecretBuffer x = bench_x();
  const Number b = server_b();
  double spent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto client = srp_client_new(x, "user@example.com", "ABCDEF", {"SRPg-4096", "", {1, 2, 3}, 100000}).value();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    auto proof = srp_client_proof(std::move(client), b);
    spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!proof) state.SkipWithError("proof");
    benchmark::DoNotOptimize(proof->m1());
  }
  if (g_exp_seconds > 0) state.counters["vs_mod_exps"] = spent / static_cast<double>(state.iterations()) / g_exp_seconds;
}
BENCHMARK(BM_ClientProof)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
