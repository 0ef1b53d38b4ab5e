/*
 * Implements AES-256-GCM keys and HMAC-SHA256 keys, their JWK import and export, and sealing to
 * and opening of JWE records. The symmetric key factories all end in from_raw, which admits only
 * A256GCM with 32 bytes. Key bytes and prepared cipher states sit in an immutable Material held by
 * shared pointer, so the key setup is done once per key. Encrypting to a record stores a fresh
 * nonce and the key's id in it, and decrypting checks the record against the key before opening
 * it. Several factories exist twice, the second form only converting the error to CryptoError.
 */
#include "qv/crypto/symmetric_key.h"

#include <algorithm>
#include <cstring>

#include "qv/crypto/internal/primitives.h"
#include "qv/crypto/k7_uuid.h"
#include "qv/encoding/encoding.h"
#include "qv/random/random.h"

namespace qv::crypto {

// Never changed after construction. The raw bytes stay alongside the prepared states because
// sealing and JWK export need them, while opening and HMAC use the prepared forms.
struct SymmetricKey::Material {
  explicit Material(ByteView bytes)
      : raw(bytes), hmac(internal::Hash::kSha256, bytes), gcm_open(bytes) {}
  SecretBuffer raw;
  internal::PreparedHmac hmac;
  internal::PreparedGcmOpen gcm_open;
};

// Has no GCM state, since an HmacKey only signs and exports.
struct HmacKey::Material {
  explicit Material(ByteView bytes) : raw(bytes), hmac(internal::Hash::kSha256, bytes) {}
  SecretBuffer raw;
  internal::PreparedHmac hmac;
};

namespace {

using K = SymmetricKeyError::Kind;

SymmetricKeyError bad_nonce_len(std::size_t n) {
  return SymmetricKeyError::nonce({NonceError::Kind::kGcmBadNonceLen, n});
}

// Both 32-byte key kinds export as the same AES-GCM oct key.
Jwk oct_jwk(const Kid& kid, const SecretBuffer& raw) {
  Jwk j;
  j.kty = JwkKeyType::kOct;
  j.kid = kid;
  j.alg = JwkAlg::kA256Gcm;
  // The Jwk receives its own copy, so the shared Material keeps its bytes whatever happens to the
  // export.
  j.k = raw.clone();
  j.ext = true;
  j.key_ops = KeyOps{JwkKeyOperation::kEncrypt, JwkKeyOperation::kDecrypt};
  return j;
}

}  // namespace

GcmNonce GcmNonce::of12(const std::array<std::uint8_t, 12>& bytes) {
  GcmNonce n;
  std::copy(bytes.begin(), bytes.end(), n.bytes_.begin());
  // The storage also has room for 16-byte nonces, so size_ records how much of it is in use.
  n.size_ = 12;
  return n;
}

Result<GcmNonce, NonceError> random_gcm_nonce() {
  std::array<std::uint8_t, 12> b{};
  // Without random bytes there is no nonce at all: falling back to the zeroed array would repeat a
  // nonce under the same key, which breaks GCM.
  if (!random::random_bytes(b)) return Err(NonceError{NonceError::Kind::kRngError});
  return GcmNonce::of12(b);
}

Result<GcmNonce, NonceError> nonce_from_slice(ByteView bytes) {
  // 16 bytes are accepted as well as 12 so that records with the longer nonce can be opened;
  // sealing insists on 12.
  if (bytes.size() != 12 && bytes.size() != 16) {
    return Err(NonceError{NonceError::Kind::kGcmBadNonceLen, bytes.size()});
  }
  GcmNonce n;
  std::copy(bytes.begin(), bytes.end(), n.bytes_.begin());
  n.size_ = bytes.size();
  return n;
}

// The gate for symmetric keys: the algorithm is checked first, then the length. Since no Material
// is built from anything but 32 bytes, the methods below do not check the key size again.
Result<SymmetricKey, SymmetricKeyError> SymmetricKey::from_raw(JwkAlg alg, const Kid& kid,
                                                               ByteView raw) {
  if (alg != JwkAlg::kA256Gcm) {
    return Err(SymmetricKeyError::jwk({JwkError::Kind::kWrongKeyType, JwkKeyType::kOct}));
  }
  if (raw.size() != 32) return Err(SymmetricKeyError(K::kSymmetricKeyConstructionParam));
  return SymmetricKey(kid, std::make_shared<const Material>(raw));
}

Result<SymmetricKey, CryptoError> SymmetricKey::from_raw_mapped(JwkAlg alg, const Kid& kid,
                                                                ByteView raw) {
  auto k = from_raw(alg, kid, raw);
  if (!k) return Err(to_crypto_error(std::move(k).error()));
  return std::move(*k);
}

// A failure to make the id and a failure to draw the key bytes both come back as kRng.
Result<SymmetricKey, SymmetricKeyError> SymmetricKey::generate() {
  auto id = generate_k7_uuid();
  if (!id) return Err(SymmetricKeyError(K::kRng));
  SecretBuffer bytes(32);
  if (!random::random_bytes(bytes.bytes())) return Err(SymmetricKeyError(K::kRng));
  return from_raw(JwkAlg::kA256Gcm, Kid::uuid(shared_str_from_str(*id)), bytes.bytes());
}

Result<SymmetricKey, CryptoError> SymmetricKey::generate_mapped() {
  auto k = generate();
  if (!k) return Err(to_crypto_error(std::move(k).error()));
  return std::move(*k);
}

Result<SymmetricKey, SymmetricKeyError> SymmetricKey::from_jwk(Jwk jwk) {
  // Both members are optional in a Jwk and are dereferenced below, so a key lacking either is
  // refused here, with its id in the error.
  if (!jwk.k || !jwk.alg) return Err(SymmetricKeyError::bad_fields(jwk.kid));
  return from_raw(*jwk.alg, jwk.kid, jwk.k->bytes());
}

Result<SymmetricKey, SymmetricKeyError> SymmetricKey::from_jwk_json(std::string_view text) {
  auto jwk = read_jwk(text);
  if (!jwk) return Err(SymmetricKeyError::json(std::move(jwk).error()));
  return from_jwk(std::move(*jwk));
}

Result<SymmetricKey, CryptoError> SymmetricKey::from_jwk_record(Jwk jwk) {
  auto k = from_jwk(std::move(jwk));
  if (!k) return Err(to_crypto_error(std::move(k).error()));
  return std::move(*k);
}

Result<SymmetricKey, CryptoError> SymmetricKey::from_jwk_bytes(std::string_view text) {
  auto k = from_jwk_json(text);
  if (!k) return Err(to_crypto_error(std::move(k).error()));
  return std::move(*k);
}

ByteView SymmetricKey::raw() const noexcept { return m_->raw.bytes(); }

const internal::PreparedHmac& SymmetricKey::hmac_sha256_key() const { return m_->hmac; }

Jwk SymmetricKey::to_jwk() const { return oct_jwk(kid_, m_->raw); }

SecretBuffer SymmetricKey::to_jwk_json() const { return write_jwk(to_jwk()); }

Result<GcmSealed, SymmetricKeyError> SymmetricKey::aes_gcm_encrypt(ByteView plaintext) const {
  auto nonce = random_gcm_nonce();
  if (!nonce) return Err(SymmetricKeyError::nonce(nonce.error()));
  return aes_gcm_encrypt_with_nonce(*nonce, {}, plaintext);
}

// The caller must not use a nonce twice with the same key. A 16-byte nonce is refused before the
// cipher runs, with the same error as a failed seal.
Result<GcmSealed, SymmetricKeyError> SymmetricKey::aes_gcm_encrypt_with_nonce(
    const GcmNonce& nonce, ByteView aad, ByteView plaintext) const {
  GcmSealed out{nonce, {}};
  if (nonce.size() != 12 ||
      !internal::aes256_gcm_seal(raw(), nonce.bytes(), aad, plaintext, out.ciphertext)) {
    return Err(SymmetricKeyError(K::kGcmFailedToEncrypt));
  }
  return out;
}

Result<SecretBuffer, SymmetricKeyError> SymmetricKey::aes_gcm_decrypt(const GcmNonce& nonce,
                                                                      ByteView sealed) const {
  return aes_gcm_decrypt_with_aad(nonce, {}, sealed);
}

// Plaintext is handed out only after the tag has verified. A wrong key, nonce or associated data
// and altered ciphertext all end in the same error, so a caller cannot tell them apart.
Result<SecretBuffer, SymmetricKeyError> SymmetricKey::aes_gcm_decrypt_with_aad(
    const GcmNonce& nonce, ByteView aad, ByteView sealed) const {
  SecretBuffer out;
  if (!m_->gcm_open.open(nonce.bytes(), aad, sealed, out)) {
    return Err(SymmetricKeyError(K::kGcmFailedToDecrypt));
  }
  return out;
}

Result<JweB, SymmetricKeyError> SymmetricKey::encrypt_to_jweb(ByteView plaintext) const {
  QV_ASSIGN_OR_RETURN(GcmSealed sealed, aes_gcm_encrypt(plaintext));
  JweB rec;
  rec.cty = std::string(kJweContentType);
  // decrypt_jweb compares this id with its own, so a record opens only with a key of the same id.
  rec.kid = kid_;
  rec.enc = JwkAlg::kA256Gcm;
  const ByteView n = sealed.nonce.bytes();
  rec.iv = Bytes(n.begin(), n.end());
  rec.data = std::move(sealed.ciphertext);
  return rec;
}

Result<SecretBuffer, SymmetricKeyError> SymmetricKey::decrypt_jweb(const JweB& record) const {
  if (!record.data) {
    // A data member that was there but did not decode is not an empty
    // record: refusing it keeps a damaged record from reading as empty.
    if (record.data.undecodable) return Err(SymmetricKeyError(K::kGcmFailedToDecrypt));
    // A record that simply has no data decrypts to an empty buffer, before its other fields are
    // looked at.
    return SecretBuffer();
  }
  // Checked before any cryptography. The error carries this key's id, not the one in the record.
  if (record.cty != kJweContentType || record.enc != alg() || !(record.kid == kid_) || !record.iv) {
    return Err(SymmetricKeyError::bad_fields(kid_));
  }
  auto nonce = nonce_from_slice(*record.iv);
  // Reports the length found, so an iv of 13 bytes yields a bad-nonce error with 13 in it.
  if (!nonce) return Err(bad_nonce_len(record.iv->size()));
  return aes_gcm_decrypt(*nonce, *record.data);
}

// Text that does not parse as a record gives a jweb error, which keeps it distinct from a record
// that parsed but did not open.
Result<SecretBuffer, SymmetricKeyError> SymmetricKey::decrypt_jweb_json(
    std::string_view json) const {
  auto rec = JweB::from_json_bytes(json);
  if (!rec) {
    return Err(SymmetricKeyError::jweb({JweBError::Kind::kBadEncoding, std::move(rec).error()}));
  }
  return decrypt_jweb(*rec);
}

// Takes any length, as HMAC does; keys longer than the 64-byte SHA-256 block are hashed down
// first.
HmacKey HmacKey::from_key_bytes(const Kid& kid, ByteView bytes) {
  return HmacKey(kid, std::make_shared<const Material>(bytes));
}

Result<HmacKey, CryptoError> HmacKey::from_jwk(Jwk jwk) {
  // Only k is required. The alg member is not consulted, because an HmacKey is itself exported
  // under A256GCM by oct_jwk.
  if (!jwk.k) return Err(CryptoError::bad_fields(jwk.kid));
  return from_key_bytes(jwk.kid, jwk.k->bytes());
}

ByteView HmacKey::raw() const noexcept { return m_->raw.bytes(); }

std::array<std::uint8_t, 32> HmacKey::sign(ByteView data) const {
  std::array<std::uint8_t, 32> out{};
  m_->hmac.sign(data, out);
  return out;
}

Jwk HmacKey::to_jwk() const { return oct_jwk(kid_, m_->raw); }

Result<SecretBuffer, JwkError> decode_base64url_field(std::string_view text) {
  auto b = encoding::base64url_decode_secret(text);
  if (!b) return Err(JwkError{JwkError::Kind::kJwkBadEncoding});
  return std::move(*b);
}

std::array<std::uint8_t, 32> sha256_digest(ByteView data) { return internal::sha256(data); }

Result<std::string, CryptoError> generate_k7_uuid_text() {
  auto id = generate_k7_uuid();
  if (!id) return Err(CryptoError(CryptoError::Kind::kRngError));
  return std::move(*id);
}

}  // namespace qv::crypto
