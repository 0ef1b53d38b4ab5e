/*
 * Carries a client through the SRP exchange as a chain of calls: parse x, draw a and compute A,
 * turn the server's B into K and M1, check the server's M2, and build the session key. Secrets
 * travel inside SrpClient and then SrpProof, which the next step takes by value. Powers and
 * products use one shared Modulus, while the subtraction and the long exponent are computed on
 * local limb arrays. The hashes take numbers in different forms (padded, trimmed or as hexadecimal
 * text), and the server must use the same form in each place.
 */
#include "qv/srp/srp.h"

#include <cstring>

#include "qv/crypto/hash.h"
#include "qv/crypto/modular.h"
#include "qv/encoding/encoding.h"
#include "qv/random/random.h"

namespace qv::srp {

namespace {

using crypto::CryptoError;
using crypto::sha256;
using Bytes = std::vector<std::uint8_t>;
using Span = std::span<const std::uint8_t>;

// RFC 5054 appendix A, the 4096-bit group (the same prime as RFC 3526 group 16).
constexpr std::string_view kPrimeHex =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74"
    "020BBEA63B139B22514A08798E3404DDEF9519B3CD3A431B302B0A6DF25F1437"
    "4FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF05"
    "98DA48361C55D39A69163FA8FD24CF5F83655D23DCA3AD961C62F356208552BB"
    "9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
    "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF695581718"
    "3995497CEA956AE515D2261898FA051015728E5A8AAAC42DAD33170D04507A33"
    "A85521ABDF1CBA64ECFB850458DBEF0A8AEA71575D060C7DB3970F85A6E1E4C7"
    "ABF5AE8CDB0933D71E8C94E04A25619DCEE3D2261AD2EE6BF12FFA06D98A0864"
    "D87602733EC86A64521F2B18177B200CBBE117577A615D6C770988C0BAD946E2"
    "08E24FA074E5AB3143DB5BFCE0FD108E4B82D120A92108011A723C12A787E6D7"
    "88719A10BDBA5B2699C327186AF4E23C1A946834B6150BDA2583E9CA2AD44CE8"
    "DBBBC2DB04DE8EF92E8EFC141FBECAA6287C59474E6BC05D99B2964FA090C3A2"
    "233BA186515BE7ED1F612970CEE2D7AFB81BDD762170481CD0069127D5B05AA9"
    "93B4EA988D8FDDC186FFB7DC90A6C08F4DF435C934063199FFFFFFFFFFFFFFFF";

// ---- fixed-width limbs (4096 bits, least significant limb first) ----

constexpr std::size_t kLimbs = kNumberBytes / 8;
using Limbs = std::array<std::uint64_t, kLimbs>;
// Wide enough for a limb product plus two more limbs: (2^64 - 1)^2 + 2 * (2^64 - 1) is exactly
// 2^128 - 1, so the multiply-and-add steps below cannot overflow.
__extension__ typedef unsigned __int128 U128;

// Walks from the last byte, the least significant, upwards: the bytes 01 02 give limb 0 the value
// 0x0102. Short input leaves the upper limbs zero, and bytes beyond N limbs are ignored.
template <std::size_t N>
std::array<std::uint64_t, N> limbs_from_be(Span be) {
  std::array<std::uint64_t, N> out{};
  for (std::size_t i = 0; i < be.size() && i / 8 < N; ++i) {
    const std::size_t pos = be.size() - 1 - i;
    out[i / 8] |= static_cast<std::uint64_t>(be[pos]) << (8 * (i % 8));
  }
  return out;
}

// The reverse of limbs_from_be. An output longer than the limbs is filled with zeros at the front;
// a shorter one loses the high bytes.
template <std::size_t N>
void limbs_to_be(const std::array<std::uint64_t, N>& l, std::uint8_t* out, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    out[size - 1 - i] = i / 8 < N ? static_cast<std::uint8_t>(l[i / 8] >> (8 * (i % 8))) : 0;
  }
}

// r = a - b mod n for a, b < n, without a branch on the values.
Limbs mod_sub(const Limbs& a, const Limbs& b, const Limbs& n) {
  Limbs r{};
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < kLimbs; ++i) {
    const U128 d = static_cast<U128>(a[i]) - b[i] - borrow;
    r[i] = static_cast<std::uint64_t>(d);
    // When the subtraction goes below zero, the upper 64 bits become all ones, so their lowest bit
    // is the borrow for the next limb.
    borrow = static_cast<std::uint64_t>(d >> 64) & 1;
  }
  // The mask is all ones after a final borrow and zero otherwise, so the loop adds either n or
  // nothing with the same steps. With a = 3, b = 5 and n = 7, the wrapped -2 plus 7 gives 5. The
  // carry out of the last limb cancels the borrow and is dropped.
  const std::uint64_t mask = 0 - borrow;
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < kLimbs; ++i) {
    const U128 s = static_cast<U128>(r[i]) + (n[i] & mask) + carry;
    r[i] = static_cast<std::uint64_t>(s);
    carry = static_cast<std::uint64_t>(s >> 64);
  }
  return r;
}

// a + u * x at full width: 4096 + 256 + 1 bits.
constexpr std::size_t kExpLimbs = kLimbs + 5;
// Schoolbook multiplication added onto a: the result starts as a, and each limb u[j] adds its
// product with x, shifted up by j limbs. The 69 limbs hold 4416 bits, more than the sum can need,
// so no carry is lost at the top.
std::array<std::uint64_t, kExpLimbs> full_width_exponent(const Limbs& a,
                                                         const std::array<std::uint64_t, 4>& u,
                                                         const Limbs& x) {
  std::array<std::uint64_t, kExpLimbs> r{};
  for (std::size_t i = 0; i < kLimbs; ++i) r[i] = a[i];
  for (std::size_t j = 0; j < 4; ++j) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < kLimbs; ++i) {
      const U128 t = static_cast<U128>(u[j]) * x[i] + r[i + j] + carry;
      r[i + j] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
    // The carry is passed through all the remaining limbs even when it is zero, so the number of
    // steps does not depend on the secret values.
    for (std::size_t k = kLimbs + j; k < kExpLimbs; ++k) {
      const U128 t = static_cast<U128>(r[k]) + carry;
      r[k] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
  }
  return r;
}

struct Group {
  Number n{};
  Number g{};
  crypto::Modulus modulus;
};

// Built on the first call and shared from then on; the initialization of a local static is
// thread-safe. The object is never deleted, so references to it stay valid until the process ends.
// The generator 5 sits in the last byte because numbers are big-endian.
const Group& group() {
  static const Group* const g = [] {
    Number n{}, gen{};
    auto bytes = encoding::hex_decode(kPrimeHex).value();
    std::copy(bytes.begin(), bytes.end(), n.begin());
    gen[kNumberBytes - 1] = 5;
    return new Group{n, gen, crypto::Modulus(n)};
  }();
  return *g;
}

// Combines all bytes before testing, so the running time does not show where the first nonzero
// byte is.
bool is_zero_ct(Span bytes) {
  std::uint8_t acc = 0;
  for (std::uint8_t b : bytes) acc |= b;
  return acc == 0;
}

// Strips single digits, not whole bytes: the byte 0a gives "a". The digits feed the hash that
// makes K, so the exact form matters.
std::string hex_no_leading_zeros(Span bytes) {
  std::string h = encoding::hex_encode_lower(bytes);
  const std::size_t first = h.find_first_not_of('0');
  if (first == std::string::npos) return "0";
  return h.substr(first);
}

}  // namespace

std::string_view group_prime_hex() { return kPrimeHex; }
const Number& group_prime() { return group().n; }
const Number& group_generator() { return group().g; }

std::string_view to_text(SrpError e) {
  switch (e) {
    case SrpError::kUnsupportedMethod:
      return "SRP authentication method unsupported";
    case SrpError::kBadServerB:
      return "Incorrect user B received from the server";
    case SrpError::kServerProofMismatch:
      return "Server hash was invalid, shared key mismatch";
    case SrpError::kZeroScrambler:
      return "SRP scrambler was zero";
    case SrpError::kRandomSource:
      return "the random source failed";
    case SrpError::kComputation:
      return "SRP computation failed";
  }
  return {};
}

Result<SecretBuffer, CryptoError> srp_x_from_text(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
    return Err(CryptoError(CryptoError::Kind::kSrpBadDecoding));
  }
  SecretString padded;
  // An odd number of digits gets a leading zero to fill whole bytes: "abc" is read as 0a bc.
  if (text.size() % 2) padded.push_back('0');
  padded.append(text);
  auto bytes = encoding::hex_decode_secret(padded.view());
  if (!bytes) return Err(CryptoError(CryptoError::Kind::kSrpBadDecoding));
  // Trimming first means that leading zeros do not count towards the 512-byte limit. An all-zero
  // text is not trimmed, but it ends in kSrpBadX either way, by its size or by the zero test
  // below.
  Span value = trim_leading_zero_bytes(bytes->bytes());
  if (value.size() > kNumberBytes) return Err(CryptoError(CryptoError::Kind::kSrpBadX));
  SecretBuffer x(kNumberBytes);
  std::memcpy(x.data() + kNumberBytes - value.size(), value.data(), value.size());
  // x must lie in 0 < x < N; compare with N: both are 512 big-endian bytes.
  uint8_t any = 0;
  for (uint8_t b : x.bytes()) any |= b;
  if (any == 0) return Err(CryptoError(CryptoError::Kind::kSrpBadX));
  if (!(std::lexicographical_compare(x.bytes().begin(), x.bytes().end(), group().n.begin(),
                                     group().n.end()))) {
    return Err(CryptoError(CryptoError::Kind::kSrpBadX));
  }
  return x;
}

std::string srp_hash_inputs_b64(std::string_view email, std::string_view skid) {
  // Each input is hashed on its own first, so the outer hash joins two fixed 32-byte values and
  // the border between them is unambiguous. The skid comes first, although email is the first
  // parameter.
  const auto hs = sha256(crypto::as_bytes(skid));
  const auto he = sha256(crypto::as_bytes(email));
  return encoding::base64url_encode_nopad(sha256({hs, he}));
}

Result<SrpClient, SrpError> srp_client_new(const SecretBuffer& x, std::string_view email,
                                           std::string_view skid, UserAuth params) {
  // Both accepted names lead to the same computation. Of params, only the salt is passed on; alg
  // and iterations have no effect here.
  if (params.method != "SRPg-4096" && params.method != "SRP-4096")
    return Err(SrpError::kUnsupportedMethod);
  return srp_client_init(x, srp_hash_inputs_b64(email, skid), std::move(params.salt));
}

Result<SrpClient, SrpError> srp_client_init(const SecretBuffer& x, std::string identity,
                                            std::vector<std::uint8_t> salt) {
  SrpClient c;
  c.salt_ = std::move(salt);
  c.identity_ = std::move(identity);
  c.x_ = SecretBuffer(kNumberBytes);
  const Span xv = trim_leading_zero_bytes(x.bytes());
  std::memcpy(c.x_.data() + kNumberBytes - xv.size(), xv.data(), std::min(xv.size(), kNumberBytes));
  c.a_ = SecretBuffer(kNumberBytes);
  for (;;) {
    // 511 bytes: max(32, bits(N)/8 - 1).
    if (!random::random_bytes(c.a_.bytes().subspan(1))) return Err(SrpError::kRandomSource);
    // Byte 0 stays zero, which keeps a below 2^4088 and so below N. The test ignores the lowest
    // bit of the last byte: a = 1 leaves zero and is drawn again, while a = 2 passes.
    std::uint8_t high = 0;
    for (std::size_t i = 0; i + 1 < kNumberBytes; ++i) high |= c.a_[i];
    if ((high | (c.a_[kNumberBytes - 1] & 0xfe)) != 0) break;  // a is neither 0 nor 1
  }
  if (!group().modulus.power(group().g, c.a_.bytes(), c.public_a_))
    return Err(SrpError::kComputation);
  return c;
}

std::string srp_number_to_hex(const Number& n) { return hex_no_leading_zeros(n); }

std::optional<Number> srp_number_from_hex(std::string_view text) {
  auto bytes = encoding::hex_decode(text);
  if (!bytes || bytes->size() > kNumberBytes) return std::nullopt;
  Number n{};
  // Aligns the value to the right, so "0102" fills the last two bytes. The result may still be N
  // or more; srp_client_proof does the reduction.
  std::copy(bytes->begin(), bytes->end(),
            n.begin() + static_cast<std::ptrdiff_t>(kNumberBytes - bytes->size()));
  return n;
}

// The result is a view into the caller's bytes and must not outlive them. 00 00 07 gives 07, while
// 00 00 comes back unchanged, not empty.
std::span<const std::uint8_t> trim_leading_zero_bytes(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] == 0) ++i;
  if (i == bytes.size()) return bytes;
  return bytes.subspan(i);
}

Result<SrpProof, SrpError> srp_client_proof(SrpClient client, const Number& b) {
  const Group& grp = group();
  // Reducing first catches N itself as well as zero. The reduced value serves only this test and
  // the base; the hashes below take B as received.
  Number b_red{};
  if (!grp.modulus.reduce(b, b_red)) return Err(SrpError::kComputation);
  if (is_zero_ct(b_red)) return Err(SrpError::kBadServerB);

  // Both numbers go in at their full 512 bytes here, unlike in M1, where leading zero bytes are
  // dropped.
  const auto u = sha256({client.public_a_, b});
  if (is_zero_ct(u)) return Err(SrpError::kZeroScrambler);
  const auto k = sha256({trim_leading_zero_bytes(grp.n), grp.g});

  // v = g^x, kv = k*v mod N.
  SecretBuffer v(kNumberBytes), kv_bytes(kNumberBytes);
  if (!grp.modulus.power(grp.g, client.x_.bytes(), v.bytes()) ||
      !grp.modulus.multiply(k, v.bytes(), kv_bytes.bytes()))
    return Err(SrpError::kComputation);

  // base = (B - k*v) mod N; e = a + u*x at full width; S = base^e mod N.
  const Limbs n_l = limbs_from_be<kLimbs>(grp.n);
  Limbs kv_l = limbs_from_be<kLimbs>(kv_bytes.bytes());
  // In SRP-6a the server sends B = k*v + g^b, so taking k*v away leaves g^b. Raising that to a +
  // u*x gives the secret that the server reaches from A and v.
  Limbs base_l = mod_sub(limbs_from_be<kLimbs>(b_red), kv_l, n_l);
  Limbs a_l = limbs_from_be<kLimbs>(client.a_.bytes()),
        x_l = limbs_from_be<kLimbs>(client.x_.bytes());
  auto e_l = full_width_exponent(a_l, limbs_from_be<4>(u), x_l);
  SecretBuffer base(kNumberBytes), e(kExpLimbs * 8);
  limbs_to_be(base_l, base.data(), kNumberBytes);
  limbs_to_be(e_l, e.data(), e.size());
  // The limb arrays are plain stack memory that does not clear itself. They are wiped once base
  // and e hold the values in SecretBuffers; n_l is public and is left alone.
  for (Limbs* l : {&kv_l, &base_l, &a_l, &x_l}) secure_wipe(l->data(), sizeof(Limbs));
  secure_wipe(e_l.data(), sizeof(e_l));

  Number s{};
  if (!grp.modulus.power(base.bytes(), e.bytes(), s)) return Err(SrpError::kComputation);
  std::string s_hex = hex_no_leading_zeros(s);
  secure_wipe(s.data(), s.size());

  SrpProof p;
  // K is the hash of the hexadecimal text of S, not of its bytes. Using the padded bytes would
  // give another key and fail the server's check.
  const auto kk = sha256(crypto::as_bytes(s_hex));
  secure_wipe(s_hex.data(), s_hex.capacity());
  p.k_ = SecretBuffer(kk);
  const auto hn = sha256(trim_leading_zero_bytes(grp.n));
  // Here g is trimmed to the single byte 05, whereas the hash for k above takes it padded to 512
  // bytes.
  const auto hg = sha256(trim_leading_zero_bytes(grp.g));
  std::array<std::uint8_t, 32> hx{};
  for (std::size_t i = 0; i < 32; ++i) hx[i] = hn[i] ^ hg[i];
  const auto hi = sha256(crypto::as_bytes(client.identity_));
  p.m1_ = sha256({hx, hi, client.salt_, trim_leading_zero_bytes(client.public_a_),
                  trim_leading_zero_bytes(b), p.k_.bytes()});
  // Kept because the server's proof is a hash that begins with A.
  p.public_a_ = client.public_a_;
  return p;
}

std::string SrpProof::client_verify_hash() const { return encoding::base64url_encode_nopad(m1_); }

Result<SecretBuffer, SrpError> srp_verify_server_proof(SrpProof proof,
                                                       std::span<const std::uint8_t> m2) {
  const auto expected =
      sha256({trim_leading_zero_bytes(proof.public_a_), proof.m1_, proof.k_.bytes()});
  // On a mismatch proof is destroyed on return, together with the key it holds; only a match moves
  // K out to the caller.
  if (!constant_time_equal(expected, m2)) return Err(SrpError::kServerProofMismatch);
  return std::move(proof.k_);
}

// Taking k by value makes this call its last owner, so the buffer is gone on return whether or not
// from_raw succeeds.
Result<crypto::SessionKey, CryptoError> srp_session_key_from_bytes(std::string session_id,
                                                                   SecretBuffer k) {
  return crypto::SessionKey::from_raw(std::move(session_id), k.bytes());
}

}  // namespace qv::srp
