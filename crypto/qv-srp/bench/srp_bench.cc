// The client's side of an SRP sign-in, from drawing a (A = g^a) through the
// proof (v = g^x, S = base^(a + u x) and the hashes around them), with an x
// of a token's 256 bits, alternated with the three constant-time modular
// exponentiations of the same widths alone. The proof is checked: the
// stand-in server's side takes it and its answer M2 passes the client's
// check, so both ends derived the same key.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "qv/bench/table.h"
#include "qv/encoding/encoding.h"
#include "qv/srp/srp.h"
#include "server_crypto.h"

namespace {

using namespace qv::srp;
namespace sc = qv::stand_in_account::server_crypto;

constexpr std::string_view kEmail = "user@example.com";
constexpr std::string_view kSkid = "ABCDEF";
const std::vector<std::uint8_t> kSalt = {1, 2, 3};
constexpr int kPerSample = 5;

// A token's srpX: 64 hexadecimal digits.
const qv::SecretBuffer& token_x() {
  static const qv::SecretBuffer x =
      srp_x_from_text("9f3c2a7b5e1d4c8a0b6e2f9d3a7c1b5e8d4f0a2c6b9e3d7f1a5c8b2e6d0f4a91").value();
  return x;
}

struct Server {
  sc::Bytes verifier;
  sc::SrpServerStart start;
  Number big_b{};
  Server() {
    verifier = sc::srp_verifier({token_x().data(), token_x().data() + token_x().size()}).value();
    start = sc::srp_server_start(verifier);
    std::copy(start.big_b.begin(), start.big_b.end(), big_b.begin());
  }
  // Whether the server takes `proof` and the client takes the server's M2.
  bool accepts(SrpProof proof, const Number& a) const {
    auto server =
        sc::srp_server_proof(start, verifier, sc::Bytes(a.begin(), a.end()), kEmail, kSkid, kSalt);
    if (!server || server->m1 != sc::Bytes(proof.m1().begin(), proof.m1().end())) return false;
    return srp_verify_server_proof(std::move(proof), server->m2).has_value();
  }
};

double per_run(const std::function<bool()>& work) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPerSample; ++i)
    if (!work()) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
         kPerSample;
}

struct Bn {
  std::unique_ptr<BIGNUM, decltype(&BN_free)> p{BN_new(), BN_free};
  BIGNUM* get() const { return p.get(); }
};

void BM_ClientProof(benchmark::State& state) {
  const Server server;
  // The floor: g^a with a of 4088 bits, g^x with x of 256 bits and
  // base^(a + u x), constant-time, on one Montgomery context.
  BN_CTX* ctx = BN_CTX_new();
  Bn n, g, a, x, e, r;
  BN_bin2bn(group_prime().data(), kNumberBytes, n.get());
  BN_bin2bn(group_generator().data(), kNumberBytes, g.get());
  BN_rand(a.get(), 8 * (kNumberBytes - 1), BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
  BN_bin2bn(token_x().data(), static_cast<int>(token_x().size()), x.get());
  BN_lshift(e.get(), a.get(), 1);
  for (BIGNUM* b : {a.get(), x.get(), e.get()}) BN_set_flags(b, BN_FLG_CONSTTIME);
  BN_MONT_CTX* mont = BN_MONT_CTX_new();
  BN_MONT_CTX_set(mont, n.get(), ctx);

  // The last proof of a sample, checked after the sample's timing.
  std::optional<SrpProof> last;
  Number last_a{};
  auto ours = [&] {
    auto client = srp_client_new(token_x(), kEmail, kSkid, {"SRPg-4096", "", kSalt, 100000});
    if (!client) return qv::bench::fail("srp_client_new"), false;
    last_a = client->public_a();
    auto proof = srp_client_proof(std::move(*client), server.big_b);
    if (!proof) return qv::bench::fail("srp_client_proof"), false;
    last.emplace(std::move(*proof));
    return true;
  };
  auto floor = [&] {
    BN_mod_exp_mont_consttime(r.get(), g.get(), a.get(), n.get(), ctx, mont);
    BN_mod_exp_mont_consttime(r.get(), g.get(), x.get(), n.get(), ctx, mont);
    BN_mod_exp_mont_consttime(r.get(), r.get(), e.get(), n.get(), ctx, mont);
    benchmark::DoNotOptimize(r.get());
    return true;
  };
  for (auto _ : state) {
    const auto m = qv::bench::alternate(
        9,
        [&] {
          const double t = per_run(ours);
          if (!last || !server.accepts(std::move(*last), last_a))
            qv::bench::fail("the server refused the client's proof");
          last.reset();
          return t;
        },
        [&] { return per_run(floor); });
    state.counters["ms"] = m.ours * 1e3;
    qv::bench::row("SRP client proof, 256-bit x (vs its 3 modexps)", m.ours * 1e3, m.anchor * 1e3,
                   "ms", "<= 1.1x");
  }
  BN_MONT_CTX_free(mont);
  BN_CTX_free(ctx);
}
BENCHMARK(BM_ClientProof)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

QV_BENCH_MAIN();
