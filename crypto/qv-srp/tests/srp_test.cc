// The SRP client against a server mirror that computes the server's side
// from the server's formulas: v = g^x, B = k*v + g^b, S = (A * v^u)^b. It
// shares only the modular multiplication and exponentiation with the client
// (which computes S = (B - k*v)^(a + u*x) with its own limb arithmetic).
#include "qv/srp/srp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "qv/crypto/hash.h"
#include "qv/crypto/modular.h"
#include "qv/encoding/encoding.h"
#include "qv/testing/matchers.h"

namespace {

using namespace qv::srp;
using qv::crypto::sha256;
using qv::testing::IsOk;
using Span = std::span<const std::uint8_t>;

// RFC 3526 section 5, the 4096-bit MODP group's prime, as the RFC writes it.
constexpr std::string_view kRfc3526Prime4096 =
    "FFFFFFFF FFFFFFFF C90FDAA2 2168C234 C4C6628B 80DC1CD1 29024E08 8A67CC74 "
    "020BBEA6 3B139B22 514A0879 8E3404DD EF9519B3 CD3A431B 302B0A6D F25F1437 "
    "4FE1356D 6D51C245 E485B576 625E7EC6 F44C42E9 A637ED6B 0BFF5CB6 F406B7ED "
    "EE386BFB 5A899FA5 AE9F2411 7C4B1FE6 49286651 ECE45B3D C2007CB8 A163BF05 "
    "98DA4836 1C55D39A 69163FA8 FD24CF5F 83655D23 DCA3AD96 1C62F356 208552BB "
    "9ED52907 7096966D 670C354E 4ABC9804 F1746C08 CA18217C 32905E46 2E36CE3B "
    "E39E772C 180E8603 9B2783A2 EC07A28F B5C55DF0 6F4C52C9 DE2BCBF6 95581718 "
    "3995497C EA956AE5 15D22618 98FA0510 15728E5A 8AAAC42D AD33170D 04507A33 "
    "A85521AB DF1CBA64 ECFB8504 58DBEF0A 8AEA7157 5D060C7D B3970F85 A6E1E4C7 "
    "ABF5AE8C DB0933D7 1E8C94E0 4A25619D CEE3D226 1AD2EE6B F12FFA06 D98A0864 "
    "D8760273 3EC86A64 521F2B18 177B200C BBE11757 7A615D6C 770988C0 BAD946E2 "
    "08E24FA0 74E5AB31 43DB5BFC E0FD108E 4B82D120 A9210801 1A723C12 A787E6D7 "
    "88719A10 BDBA5B26 99C32718 6AF4E23C 1A946834 B6150BDA 2583E9CA 2AD44CE8 "
    "DBBBC2DB 04DE8EF9 2E8EFC14 1FBECAA6 287C5947 4E6BC05D 99B2964F A090C3A2 "
    "233BA186 515BE7ED 1F612970 CEE2D7AF B81BDD76 2170481C D0069127 D5B05AA9 "
    "93B4EA98 8D8FDDC1 86FFB7DC 90A6C08F 4DF435C9 34063199 FFFFFFFF FFFFFFFF";

// (a + b) mod N for a, b < N.
Number add_mod(const Number& a, const Number& b) {
  // Numbers are big-endian, so the addition starts at the last byte and carries towards index 0.
  // With both inputs below N the true sum is below 2N, so one subtraction of N is enough to reduce
  // it; larger inputs would leave a result outside the range.
  Number sum{};
  unsigned carry = 0;
  for (std::size_t i = kNumberBytes; i-- > 0;) {
    const unsigned t = unsigned{a[i]} + b[i] + carry;
    sum[i] = static_cast<std::uint8_t>(t);
    carry = t >> 8;
  }
  const Number& n = group_prime();
  // A carry out of the top byte means the true sum is at least 2^4096, hence above N, even when
  // the bytes left in `sum` look smaller. The comparison is only meaningful without a carry.
  if (carry == 0 && std::lexicographical_compare(sum.begin(), sum.end(), n.begin(), n.end()))
    return sum;
  // When the addition carried out, the final borrow here cancels that lost carry, so both are
  // dropped.
  unsigned borrow = 0;
  for (std::size_t i = kNumberBytes; i-- > 0;) {
    // A negative difference wraps to the right byte when narrowed: 3 - 5 - 0 is -2, stored as 254
    // with a borrow of 1 for the next higher byte.
    const int t = int{sum[i]} - n[i] - static_cast<int>(borrow);
    sum[i] = static_cast<std::uint8_t>(t);
    borrow = t < 0 ? 1 : 0;
  }
  return sum;
}

// HEX(S) as the server writes it: lower case, no leading zero digits.
std::string hex_of(const Number& number) {
  const std::string h = qv::encoding::hex_encode_lower(number);
  // Works on digits, not bytes: a number ending in 0x0a with zeros before it gives "a", not "0a".
  // An all-zero number has no such digit and becomes "0".
  const std::size_t first = h.find_first_not_of('0');
  return first == std::string::npos ? "0" : h.substr(first);
}

// Holds one server key pair for one x. Both sides reach the same S because A * v^u is g^(a + u*x),
// and raising it to b gives what the client gets by raising g^b to a + u*x.
struct Server {
  qv::crypto::Modulus n{group_prime()};
  Number v{}, b{}, big_b{};

  explicit Server(const qv::SecretBuffer& x) {
    EXPECT_TRUE(n.power(group_generator(), x.bytes(), v));
    std::mt19937 random(std::random_device{}());
    // Byte 0 stays zero, which keeps b below N, whose top byte is FF. The exponent differs on
    // every run.
    for (std::size_t i = 1; i < kNumberBytes; ++i) b[i] = static_cast<std::uint8_t>(random());
    b[kNumberBytes - 1] |= 2;  // neither 0 nor 1
    // The generator goes into k at its full padded width, whereas `m1` hashes it trimmed.
    const auto k = sha256({trim_leading_zero_bytes(group_prime()), group_generator()});
    Number kv{}, gb{};
    EXPECT_TRUE(n.multiply(k, v, kv));
    EXPECT_TRUE(n.power(group_generator(), b, gb));
    // `add_mod` relies on both terms being reduced already.
    big_b = add_mod(kv, gb);
  }
  Number public_b() const { return big_b; }

  // K and the expected M1, then M2.
  std::array<std::uint8_t, 32> shared_key(const Number& a) const {
    // A and B are hashed here with their leading zero bytes kept, unlike in `m1` and M2, where A
    // is trimmed.
    const auto u = sha256({a, big_b});
    Number vu{}, base{}, s{};
    EXPECT_TRUE(n.power(v, u, vu));
    EXPECT_TRUE(n.multiply(a, vu, base));
    EXPECT_TRUE(n.power(base, b, s));
    // K is the digest of the hex text of S, not of its bytes, so letter case and a leading zero
    // digit would change the key.
    const std::string h = hex_of(s);
    return sha256(qv::crypto::as_bytes(h));
  }
  std::array<std::uint8_t, 32> m1(const Number& a, const std::array<std::uint8_t, 32>& k,
                                  std::string_view identity, Span salt) const {
    const auto hn = sha256(trim_leading_zero_bytes(group_prime()));
    const auto hg = sha256(trim_leading_zero_bytes(group_generator()));
    std::array<std::uint8_t, 32> hx{};
    for (int i = 0; i < 32; ++i) hx[i] = hn[i] ^ hg[i];
    return sha256({hx, sha256(qv::crypto::as_bytes(identity)), salt, trim_leading_zero_bytes(a),
                   trim_leading_zero_bytes(big_b), k});
  }
};

// Returns the same value on each call: the prime with two bytes changed.
qv::SecretBuffer random_x() {
  // A large x (the full-width exponent matters when u*x overflows 4096 bits).
  Number x = group_prime();
  // Byte 5 of the prime is FF, so it becomes AA; that puts x below N while keeping its top bytes
  // set.
  x[5] ^= 0x55;
  x[kNumberBytes - 1] = 3;
  return srp_x_from_text(qv::encoding::hex_encode_lower(x)).value();
}

// The salt 1, 2, 3, 4 must stay equal to the one `ExchangeMatchesTheServer` gives to the server's
// `m1`, or the proofs differ.
UserAuth params(std::string method = "SRPg-4096") {
  return {std::move(method), "PBES2g-HS256", {1, 2, 3, 4}, 100000};
}

TEST(Srp, GroupIsTheRfc3526Prime) {
  std::string digits(kRfc3526Prime4096);
  std::erase(digits, ' ');
  EXPECT_EQ(group_prime_hex(), digits);
  EXPECT_EQ(qv::encoding::hex_decode(digits).value(),
            std::vector<std::uint8_t>(group_prime().begin(), group_prime().end()));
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
    // A and the identity are copied out now because the client is moved into `srp_client_proof`
    // below.
    const Number a = client->public_a();
    const std::string identity = client->identity();
    EXPECT_EQ(identity, srp_hash_inputs_b64("user@example.com", "ABCDEF"));
    // Swapping the two inputs must change the hash, so their order counts.
    EXPECT_NE(identity, srp_hash_inputs_b64("ABCDEF", "user@example.com"));
    // A 32-byte digest is 256 bits; at 6 bits a character that takes 43 characters without
    // padding.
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
    // Computed before the proof is moved into the verification, since it reads M1 from it.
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
  // The method name is matched exactly: another letter case, another size and the empty text are
  // all refused.
  for (const char* method : {"srpg-4096", "SRPg-2048", ""}) {
    EXPECT_EQ(srp_client_new(x, "e", "s", params(method)).error(), SrpError::kUnsupportedMethod);
  }
  auto c1 = srp_client_new(x, "e", "s", params()).value();
  auto c2 = srp_client_new(x, "e", "s", params()).value();
  // Equal inputs still give different A values, so each client draws its own secret exponent.
  EXPECT_NE(c1.public_a(), c2.public_a());
  // B = 0 or N: refused; N + 1 is reduced and accepted.
  EXPECT_EQ(srp_client_proof(std::move(c1), srp_number_from_hex("00").value()).error(),
            SrpError::kBadServerB);
  // N is congruent to 0, so it must be refused although its bytes are not zero.
  EXPECT_EQ(srp_client_proof(srp_client_new(x, "e", "s", params()).value(), group_prime()).error(),
            SrpError::kBadServerB);
  Number n_plus_1 = group_prime();
  n_plus_1[kNumberBytes - 1] += 1;
  EXPECT_THAT(srp_client_proof(std::move(c2), n_plus_1), IsOk());
  // 1026 digits are 513 bytes, one more than a Number holds.
  EXPECT_FALSE(srp_number_from_hex(std::string(1026, 'a')).has_value());
  EXPECT_FALSE(srp_number_from_hex("zz").has_value());
  EXPECT_FALSE(srp_number_from_hex("abc").has_value());
  // The empty text is accepted here, while `srp_x_from_text` refuses it.
  EXPECT_TRUE(srp_number_from_hex("").has_value());
  // Server proofs of the wrong length or content.
  Server server(x);
  auto c = srp_client_new(x, "e", "s", params()).value();
  const Number a = c.public_a();
  auto proof = srp_client_proof(std::move(c), server.public_b()).value();
  const auto k = server.shared_key(a);
  auto m2 = sha256({trim_leading_zero_bytes(a), proof.m1(), k});
  // The correct 32 bytes plus one more: a comparison of the common prefix alone would accept this.
  std::vector<std::uint8_t> longer(m2.begin(), m2.end());
  longer.push_back(0);
  EXPECT_EQ(srp_verify_server_proof(std::move(proof), longer).error(),
            SrpError::kServerProofMismatch);
  // The failed verification consumed the first proof, so the next case needs a new client and
  // exchange.
  auto c3 = srp_client_new(x, "e", "s", params()).value();
  const Number a3 = c3.public_a();
  auto proof3 = srp_client_proof(std::move(c3), server.public_b()).value();
  auto m2b = sha256({trim_leading_zero_bytes(a3), proof3.m1(), server.shared_key(a3)});
  // One flipped bit in an otherwise correct proof of the right length.
  m2b[7] ^= 1;
  EXPECT_EQ(srp_verify_server_proof(std::move(proof3), m2b).error(),
            SrpError::kServerProofMismatch);
}

TEST(Srp, NumberForms) {
  Number n_minus_1 = group_prime();
  // The prime ends in FF, so this gives FE with no borrow, the largest x in range.
  n_minus_1[kNumberBytes - 1] -= 1;
  EXPECT_THAT(srp_x_from_text(qv::encoding::hex_encode_lower(n_minus_1)), IsOk());
  EXPECT_EQ(srp_x_from_text(group_prime_hex()).error().to_string(), "SrpBadX");
  EXPECT_EQ(srp_x_from_text("12g4").error().to_string(), "SrpBadDecoding");
  EXPECT_EQ(srp_x_from_text("").error().to_string(), "SrpBadDecoding");
  // Seven digits: an x may have an odd digit count and leading zeros, whereas
  // `srp_number_from_hex` refuses "abc".
  EXPECT_THAT(srp_x_from_text("0000abc"), IsOk());
  // Zero is outside 0 < x < N, however it is written.
  EXPECT_EQ(srp_x_from_text("0").error().to_string(), "SrpBadX");
  // The digits decode, so the failure is the range error, not the decoding one.
  EXPECT_EQ(srp_x_from_text("0000").error().to_string(), "SrpBadX");
  const std::vector<std::uint8_t> zeros(512, 0);
  // Input made only of zeros comes back at full length rather than empty.
  EXPECT_EQ(trim_leading_zero_bytes(zeros).size(), 512u);
  const std::vector<std::uint8_t> five = {0, 0, 5};
  EXPECT_EQ(trim_leading_zero_bytes(five).size(), 1u);
  Number small{};
  small[kNumberBytes - 1] = 0x0a;
  EXPECT_EQ(srp_number_to_hex(small), "a");
  EXPECT_EQ(srp_number_to_hex(Number{}), "0");
}

}  // namespace
