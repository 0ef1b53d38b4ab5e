/*
 * Turns JWK records into RSA, P-256 and Ed25519 keys and encrypts, decrypts, signs and verifies
 * with them. The factories check the input, have an internal helper build the key object, and
 * return an error instead of a half-built key. RSA-OAEP output travels as a JweB carrying the
 * key's kid and algorithm, and decryption compares both with its own before using the key. Ed25519
 * documents in the implicit-tag layout are rewritten to the explicit one, so a single parser
 * decides what is accepted.
 */
#include "qv/crypto/asymmetric.h"

#include <algorithm>
#include <cstring>

namespace qv::crypto {

namespace {

using internal::Hash;
using C = CryptoError::Kind;

std::optional<Hash> oaep_hash(JwkAlg alg) {
  switch (alg) {
    case JwkAlg::kRsaOaep: return Hash::kSha1;
    case JwkAlg::kRsaOaep256: return Hash::kSha256;
    case JwkAlg::kA256Gcm:
    case JwkAlg::kEcdhEs:
    case JwkAlg::kEs256: return std::nullopt;
  }
  return std::nullopt;
}

// Inverse of oaep_hash for its two results; a third hash would be reported as kRsaOaep256, so both
// functions have to change together.
JwkAlg alg_of(Hash hash) { return hash == Hash::kSha1 ? JwkAlg::kRsaOaep : JwkAlg::kRsaOaep256; }

CryptoError rejected(internal::RsaKeyRejection why) {
  return CryptoError::with_text(C::kRsaInvalidPublicKey, std::string(internal::to_text(why)));
}

// Left-pads a big-endian value to 32 bytes; nothing when it is longer.
bool pad32(ByteView in, std::uint8_t* out) {
  if (in.size() > 32) return false;
  std::memset(out, 0, 32 - in.size());
  // memcpy must not be given a null pointer even for zero bytes, so an empty value skips it and
  // leaves 32 zeros. A 31-byte value ends up as one zero byte followed by the value.
  if (!in.empty()) std::memcpy(out + 32 - in.size(), in.data(), in.size());
  return true;
}

}  // namespace

// ---- RSA ----

Result<RsaPublicKey, CryptoError> RsaPublicKey::from_jwk(const JwkRsaPublicKey& jwk) {
  auto hash = oaep_hash(jwk.alg);
  if (!hash) return Err(CryptoError::wrong_key_type(JwkKeyType::kRsa));
  auto built = internal::rsa_public_from_components(jwk.n.bytes(), jwk.e.bytes(), {2048, 8192});
  // The rejection is dereferenced unchecked: the builder has to set it whenever it returns no key.
  if (!built.key) return Err(rejected(*built.rejection));
  return RsaPublicKey(jwk.kid, *hash, std::move(built.key));
}

JwkAlg RsaPublicKey::alg() const noexcept { return alg_of(hash_); }

Result<JweB, CryptoError> RsaPublicKey::encrypt_to_jweb(ByteView plaintext) const {
  auto ct = internal::rsa_oaep_encrypt(key_.get(), hash_, plaintext);
  if (!ct) return Err(CryptoError(C::kRsaEncryptFailed));
  JweB rec;
  rec.cty = std::string(kJweContentType);
  rec.kid = kid_;
  // enc holds the RSA algorithm itself; decrypt_jweb refuses a record whose enc differs from its
  // key's.
  rec.enc = alg();
  rec.data = std::move(*ct);
  return rec;
}

// Members are initialised in declaration order, not in the order listed: kid_ must be declared
// ahead of record_, which empties the parameter, and key_ops_ after it, because it copies from
// record_.
RsaPrivateKey::RsaPrivateKey(JwkRsa record, Hash hash, internal::Pkey key)
    : kid_(record.kid), record_(std::move(record)), key_ops_(record_.key_ops), hash_(hash),
      key_(std::move(key)) {}

Result<std::shared_ptr<const RsaPrivateKey>, CryptoError> RsaPrivateKey::from_jwk(JwkRsa jwk) {
  auto built = internal::rsa_private_from_components(
      {jwk.n.bytes(), jwk.e.bytes(), jwk.d.bytes(), jwk.p.bytes(), jwk.q.bytes(), jwk.dp.bytes(),
       jwk.dq.bytes(), jwk.qi.bytes()});
  if (!built.key) return Err(rejected(*built.rejection));
  auto hash = oaep_hash(jwk.alg);
  if (!hash) return Err(CryptoError::wrong_key_type(JwkKeyType::kRsa));
  return std::make_shared<const RsaPrivateKey>(std::move(jwk), *hash, std::move(built.key));
}

Result<std::shared_ptr<const RsaPrivateKey>, CryptoError> RsaPrivateKey::from_jwk_json(
    std::string_view text) {
  auto jwk = read_jwk_rsa(text);
  if (!jwk) return Err(CryptoError::json(std::move(jwk).error()));
  return from_jwk(std::move(*jwk));
}

JwkAlg RsaPrivateKey::alg() const noexcept { return alg_of(hash_); }

Result<SecretBuffer, CryptoError> RsaPrivateKey::decrypt_jweb(const JweB& record) const {
  // An absent key_ops list permits decryption; a list that is present, even an empty one, must
  // name kDecrypt.
  if (key_ops_ &&
      std::find(key_ops_->begin(), key_ops_->end(), JwkKeyOperation::kDecrypt) == key_ops_->end()) {
    return Err(CryptoError::key_operation_not_allowed(JwkKeyOperation::kDecrypt));
  }
  if (!(record.kid == kid_) || record.enc != alg()) {
    return Err(CryptoError::rsa_decrypt_failed(kid_, record.kid, record.enc));
  }
  // data is also absent when its JSON text failed to decode, since the JweB reader drops such
  // text.
  if (!record.data) return Err(CryptoError(C::kInvalidDataToDecrypt));
  auto plain = internal::rsa_oaep_decrypt(key_.get(), hash_, *record.data);
  if (!plain) return Err(CryptoError::rsa_decrypt_failed(kid_, record.kid, alg()));
  return std::move(*plain);
}

RsaPublicKey RsaPrivateKey::public_key() const {
  // The public half of the same key object: the key is immutable.
  return RsaPublicKey(kid_, hash_, internal::share(key_));
}

// ---- P-256 ----

Result<std::shared_ptr<const EcSigningKey>, CryptoError> EcSigningKey::from_jwk(JwkEc jwk) {
  if (jwk.kty != JwkKeyType::kEc) return Err(CryptoError::wrong_key_type(JwkKeyType::kEc));
  if (jwk.crv != JwkCurve::kP256) return Err(CryptoError::curve(C::kWrongKeyCurve, JwkCurve::kP256));
  if (jwk.key_ops &&
      std::find(jwk.key_ops->begin(), jwk.key_ops->end(), JwkKeyOperation::kSign) == jwk.key_ops->end()) {
    return Err(CryptoError::key_operation_not_allowed(JwkKeyOperation::kSign));
  }
  SecretBuffer d(32);
  // The point is laid out as the 0x04 marker, x in bytes 1 to 32 and y in bytes 33 to 64. Shorter
  // fields are padded, so dropped leading zeros do no harm; a longer one is refused.
  std::array<std::uint8_t, 65> point{};
  point[0] = 0x04;
  if (!pad32(jwk.x.bytes(), point.data() + 1) || !pad32(jwk.y.bytes(), point.data() + 33) ||
      !pad32(jwk.d.bytes(), d.data())) {
    return Err(CryptoError(C::kBadEcKeyFields));
  }
  // The builder checks 0 < d < n, the point on the curve and d*G == point.
  internal::Pkey key = internal::p256_key_from_private(d.bytes(), point);
  if (!key) return Err(CryptoError(C::kBadEcKeyFields));
  return std::make_shared<const EcSigningKey>(std::move(jwk), std::move(key));
}

Result<std::array<std::uint8_t, 64>, CryptoError> EcSigningKey::sign(ByteView message) const {
  auto sig = internal::ecdsa_p256_sign(key_.get(), message);
  if (!sig) return Err(CryptoError(C::kSigningFailed));
  return *sig;
}

bool EcSigningKey::verify(ByteView message, ByteView signature) const {
  return internal::ecdsa_p256_verify_fixed(key_.get(), message, signature);
}

// ---- Ed25519 ----

std::string_view to_text(Ed25519Rejection r) {
  switch (r) {
    case Ed25519Rejection::kInvalidEncoding: return "InvalidEncoding";
    case Ed25519Rejection::kPublicKeyMismatch: return "PublicKeyMismatch";
  }
  return {};
}

namespace {

// RFC 8410 / RFC 5958 v2 with no attributes: the only shape accepted.
constexpr std::uint8_t kV2Prefix[] = {0x30, 0x53, 0x02, 0x01, 0x01, 0x30, 0x05, 0x06,
                                      0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};
// Sits at offset 48, after the 16-byte prefix and the 32-byte seed; the public key starts at 48 +
// 5 = 53 and ends the document at 85.
constexpr std::uint8_t kV2PublicTag[] = {0xa1, 0x23, 0x03, 0x21, 0x00};
constexpr std::uint8_t kAlgorithmId[] = {0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70};

Result<Ed25519KeyPair, Ed25519Rejection> read_v2(ByteView doc) {
  // The size test has to come first, because the fixed offsets used from here on read up to byte
  // 84.
  if (doc.size() != 85 || !std::equal(std::begin(kV2Prefix), std::end(kV2Prefix), doc.begin()) ||
      !std::equal(std::begin(kV2PublicTag), std::end(kV2PublicTag), doc.begin() + 48)) {
    return Err(Ed25519Rejection::kInvalidEncoding);
  }
  internal::Pkey key = internal::ed25519_from_seed(doc.subspan(16, 32));
  if (!key) return Err(Ed25519Rejection::kInvalidEncoding);
  const auto pub = internal::ed25519_public_bytes(key.get());
  // The stored public half must equal the one derived from the seed, so a document cannot pair a
  // seed with another key's public bytes.
  if (!std::equal(pub.begin(), pub.end(), doc.begin() + 53)) {
    return Err(Ed25519Rejection::kPublicKeyMismatch);
  }
  return Ed25519KeyPair(std::move(key));
}

}  // namespace

std::array<std::uint8_t, 32> Ed25519KeyPair::public_key() const {
  return internal::ed25519_public_bytes(key_.get());
}

std::array<std::uint8_t, 64> Ed25519KeyPair::sign(ByteView message) const {
  return internal::ed25519_sign(key_.get(), message);
}

// Rewrites an 83-byte document as an 85-byte one: the two tag bytes at 48 become four and the last
// 33 bytes are copied, 48 + 4 + 33 = 85. Only some bytes are compared here;
// ed25519_key_pair_from_pkcs8 passes the result to read_v2, which checks the rest.
std::optional<Bytes> ed25519_pkcs8_implicit_to_explicit(ByteView doc) {
  if (doc.size() != 83 || doc[1] != 0x51 ||
      !std::equal(std::begin(kAlgorithmId), std::end(kAlgorithmId), doc.begin() + 5) ||
      doc[48] != 0x81 || doc[49] != 0x21) {
    return std::nullopt;
  }
  Bytes out(doc.begin(), doc.begin() + 48);
  out[1] = 0x53;
  for (std::uint8_t b : {0xa1, 0x23, 0x03, 0x21}) out.push_back(b);
  out.insert(out.end(), doc.begin() + 50, doc.end());
  return out;
}

// The reverse rewrite: four tag bytes shrink to two, so the result has 48 + 2 + 33 = 83 bytes.
std::optional<Bytes> ed25519_pkcs8_explicit_to_implicit(ByteView doc) {
  if (doc.size() != 85 || doc[1] != 0x53 ||
      !std::equal(std::begin(kAlgorithmId), std::end(kAlgorithmId), doc.begin() + 5) ||
      doc[48] != 0xa1 || doc[49] != 0x23 || doc[50] != 0x03 || doc[51] != 0x21) {
    return std::nullopt;
  }
  Bytes out(doc.begin(), doc.begin() + 48);
  out[1] = 0x51;
  out.push_back(0x81);
  out.push_back(0x21);
  out.insert(out.end(), doc.begin() + 52, doc.end());
  return out;
}

Result<Ed25519KeyPair, Ed25519Rejection> ed25519_key_pair_from_pkcs8(ByteView doc) {
  auto first = read_v2(doc);
  if (first) return first;
  // The rewrite accepts only 83 bytes, so an 85-byte document whose public key does not match
  // keeps its first error, kPublicKeyMismatch.
  if (auto expl = ed25519_pkcs8_implicit_to_explicit(doc)) return read_v2(*expl);
  return first;
}

}  // namespace qv::crypto
