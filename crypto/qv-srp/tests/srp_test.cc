// The SRP client against a server mirror that computes the server's side
// from the server's formulas with plain OpenSSL numbers:
// v = g^x, B = k*v + g^b, S = (A * v^u)^b.
#include "qv/srp/srp.h"

#include <openssl/bn.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/crypto/internal/primitives.h"
#include "qv/encoding/encoding.h"
#include "qv/testing/matchers.h"

namespace {

using namespace qv::srp;
using qv::crypto::internal::sha256;
using qv::testing::IsOk;
using Span = std::span<const std::uint8_t>;

struct BnDel {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnDel>;

Bn from(Span b) { return Bn(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr)); }
Number padded(const BIGNUM* b) {
  Number n{};
  BN_bn2binpad(b, n.data(), static_cast<int>(n.size()));
  return n;
}
std::string hex_of(const BIGNUM* b) {
  char* h = BN_bn2hex(b);
  std::string s(h);
  OPENSSL_free(h);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // BN_bn2hex writes whole bytes; the text has no leading zero digits.
  const std::size_t first = s.find_first_not_of('0');
  return first == std::string::npos ? "0" : s.substr(first);
}

struct Server {
  Bn n = from(group_prime()), g = from(group_generator()), x, v, b, big_b;
  BN_CTX* ctx = BN_CTX_new();
  ~Server() { BN_CTX_free(ctx); }

  Server(const qv::SecretBuffer& x_bytes, const Number* fixed_b = nullptr) {
    x = from(x_bytes.bytes());
    v.reset(BN_new());
    BN_mod_exp(v.get(), g.get(), x.get(), n.get(), ctx);
    b.reset(BN_new());
    BN_rand_range(b.get(), n.get());
    const auto k = sha256({trim_leading_zero_bytes(group_prime()), group_generator()});
    Bn kk = from(k), kv(BN_new()), gb(BN_new());
    big_b.reset(BN_new());
    BN_mod_mul(kv.get(), kk.get(), v.get(), n.get(), ctx);
    BN_mod_exp(gb.get(), g.get(), b.get(), n.get(), ctx);
    BN_mod_add(big_b.get(), kv.get(), gb.get(), n.get(), ctx);
    if (fixed_b) big_b = from(*fixed_b);
  }
  Number public_b() const { return padded(big_b.get()); }

  // K and the expected M1, then M2.
  std::array<std::uint8_t, 32> shared_key(const Number& a) const {
    const Number bb = public_b();
    const auto u = sha256({a, bb});
    Bn uu = from(u), base(BN_new()), vu(BN_new()), s(BN_new()), aa = from(a);
    BN_mod_exp(vu.get(), v.get(), uu.get(), n.get(), ctx);
    BN_mod_mul(base.get(), aa.get(), vu.get(), n.get(), ctx);
    BN_mod_exp(s.get(), base.get(), b.get(), n.get(), ctx);
    const std::string h = hex_of(s.get());
    return sha256(qv::crypto::as_bytes(h));
  }
  std::array<std::uint8_t, 32> m1(const Number& a, const std::array<std::uint8_t, 32>& k,
                                  std::string_view identity, Span salt) const {
    const auto hn = sha256(trim_leading_zero_bytes(group_prime()));
    const auto hg = sha256(trim_leading_zero_bytes(group_generator()));
    std::array<std::uint8_t, 32> hx{};
    for (int i = 0; i < 32; ++i) hx[i] = hn[i] ^ hg[i];
    const Number bb = public_b();
    return sha256({hx, sha256(qv::crypto::as_bytes(identity)), salt, trim_leading_zero_bytes(a),
                   trim_leading_zero_bytes(bb), k});
  }
};

qv::SecretBuffer random_x() {
  // A large x (the full-width exponent matters when u*x overflows 4096 bits).
  Number x = group_prime();
  x[5] ^= 0x55;
  x[kNumberBytes - 1] = 3;
  return srp_x_from_text(qv::encoding::hex_encode_lower(x)).value();
}

UserAuth params(std::string method = "SRPg-4096") {
  return {std::move(method), "PBES2g-HS256", {1, 2, 3, 4}, 100000};
}

TEST(Srp, GroupIsTheRfc3526Prime) {
  BIGNUM* p = BN_get_rfc3526_prime_4096(nullptr);
  EXPECT_EQ(padded(p), group_prime());
  BN_free(p);
  EXPECT_EQ(group_prime_hex().size(), 1024u);
  EXPECT_EQ(group_generator()[kNumberBytes - 1], 5);
}

TEST(Srp, ExchangeMatchesTheServer) {
  const qv::SecretBuffer x = random_x();
  for (const char* method : {"SRPg-4096", "SRP-4096"}) {
    SCOPED_TRACE(method);
    Server server(x);
    auto client = srp_client_new(x, "user@example.com", "ABCDEF", params(method));
    ASSERT_THAT(client, IsOk());
    const Number a = client->public_a();
    const std::string identity = client->identity();
    EXPECT_EQ(identity, srp_hash_inputs_b64("user@example.com", "ABCDEF"));
    EXPECT_NE(identity, srp_hash_inputs_b64("ABCDEF", "user@example.com"));
    EXPECT_EQ(identity.size(), 43u);
    const std::string a_hex = srp_number_to_hex(a);
    EXPECT_NE(a_hex[0], '0');
    EXPECT_EQ(a_hex.find_first_of("ABCDEF"), std::string::npos);
    // The server writes B in whole bytes (an odd number of digits is refused).
    auto b = srp_number_from_hex(qv::encoding::hex_encode_lower(server.public_b()));
    ASSERT_TRUE(b.has_value());
    auto proof = srp_client_proof(std::move(*client), *b);
    ASSERT_THAT(proof, IsOk());
    const auto k = server.shared_key(a);
    const std::vector<std::uint8_t> salt = {1, 2, 3, 4};
    EXPECT_EQ(proof->m1(), server.m1(a, k, identity, salt));
    EXPECT_EQ(proof->client_verify_hash(), qv::encoding::base64url_encode_nopad(proof->m1()));
    const auto m2 = sha256({trim_leading_zero_bytes(a), proof->m1(), k});
    auto shared = srp_verify_server_proof(std::move(*proof), m2);
    ASSERT_THAT(shared, IsOk());
    EXPECT_TRUE(std::equal(k.begin(), k.end(), shared->data()));
    auto session = srp_session_key_from_bytes("SESSION", std::move(*shared));
    ASSERT_THAT(session, IsOk());
    EXPECT_TRUE(std::equal(k.begin(), k.end(), session->symmetric_key().raw().begin()));
  }
}

TEST(Srp, RefusesBadInputs) {
  const qv::SecretBuffer x = random_x();
  for (const char* method : {"srpg-4096", "SRPg-2048", ""}) {
    EXPECT_EQ(srp_client_new(x, "e", "s", params(method)).error(), SrpError::kUnsupportedMethod);
  }
  auto c1 = srp_client_new(x, "e", "s", params()).value();
  auto c2 = srp_client_new(x, "e", "s", params()).value();
  EXPECT_NE(c1.public_a(), c2.public_a());
  // B = 0 or N: refused; N + 1 is reduced and accepted.
  EXPECT_EQ(srp_client_proof(std::move(c1), srp_number_from_hex("00").value()).error(),
            SrpError::kBadServerB);
  EXPECT_EQ(srp_client_proof(srp_client_new(x, "e", "s", params()).value(), group_prime()).error(),
            SrpError::kBadServerB);
  Number n_plus_1 = group_prime();
  n_plus_1[kNumberBytes - 1] += 1;
  EXPECT_THAT(srp_client_proof(std::move(c2), n_plus_1), IsOk());
  EXPECT_FALSE(srp_number_from_hex(std::string(1026, 'a')).has_value());
  EXPECT_FALSE(srp_number_from_hex("zz").has_value());
  EXPECT_FALSE(srp_number_from_hex("abc").has_value());
  EXPECT_TRUE(srp_number_from_hex("").has_value());
  // Server proofs of the wrong length or content.
  Server server(x);
  auto c = srp_client_new(x, "e", "s", params()).value();
  const Number a = c.public_a();
  auto proof = srp_client_proof(std::move(c), server.public_b()).value();
  const auto k = server.shared_key(a);
  auto m2 = sha256({trim_leading_zero_bytes(a), proof.m1(), k});
  std::vector<std::uint8_t> longer(m2.begin(), m2.end());
  longer.push_back(0);
  EXPECT_EQ(srp_verify_server_proof(std::move(proof), longer).error(),
            SrpError::kServerProofMismatch);
  auto c3 = srp_client_new(x, "e", "s", params()).value();
  const Number a3 = c3.public_a();
  auto proof3 = srp_client_proof(std::move(c3), server.public_b()).value();
  auto m2b = sha256({trim_leading_zero_bytes(a3), proof3.m1(), server.shared_key(a3)});
  m2b[7] ^= 1;
  EXPECT_EQ(srp_verify_server_proof(std::move(proof3), m2b).error(),
            SrpError::kServerProofMismatch);
}

TEST(Srp, NumberForms) {
  Number n_minus_1 = group_prime();
  n_minus_1[kNumberBytes - 1] -= 1;
  EXPECT_THAT(srp_x_from_text(qv::encoding::hex_encode_lower(n_minus_1)), IsOk());
  EXPECT_EQ(srp_x_from_text(group_prime_hex()).error().to_string(), "SrpBadX");
  EXPECT_EQ(srp_x_from_text("12g4").error().to_string(), "SrpBadDecoding");
  EXPECT_EQ(srp_x_from_text("").error().to_string(), "SrpBadDecoding");
  EXPECT_THAT(srp_x_from_text("0000abc"), IsOk());
  // Zero is outside 0 < x < N, however it is written.
  EXPECT_EQ(srp_x_from_text("0").error().to_string(), "SrpBadX");
  EXPECT_EQ(srp_x_from_text("0000").error().to_string(), "SrpBadX");
  const std::vector<std::uint8_t> zeros(512, 0);
  EXPECT_EQ(trim_leading_zero_bytes(zeros).size(), 512u);
  const std::vector<std::uint8_t> five = {0, 0, 5};
  EXPECT_EQ(trim_leading_zero_bytes(five).size(), 1u);
  Number small{};
  small[kNumberBytes - 1] = 0x0a;
  EXPECT_EQ(srp_number_to_hex(small), "a");
  EXPECT_EQ(srp_number_to_hex(Number{}), "0");
}

}  // namespace
