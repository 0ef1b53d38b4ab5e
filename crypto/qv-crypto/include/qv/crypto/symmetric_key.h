// File: qv/crypto/symmetric_key.h
//
// AES-256-GCM keys: vault keys, keyset keys, the account unlock key, purpose
// subkeys, session keys and file keys. They seal plaintexts into
// encrypted-data records (JweB) and open them, and convert from and to JSON
// Web Keys. Also the HMAC-SHA256 key of item data and SHA-256.
//
//   QV_ASSIGN_OR_RETURN(SymmetricKey key, SymmetricKey::generate());
//   QV_ASSIGN_OR_RETURN(JweB rec, key.encrypt_to_jweb(as_bytes(plaintext)));
//   QV_ASSIGN_OR_RETURN(SecretBuffer back, key.decrypt_jweb(rec));
//
//   // File content: the nonce and ciphertext || tag, and back again.
//   QV_ASSIGN_OR_RETURN(GcmSealed sealed, key.aes_gcm_encrypt(content));
//   QV_ASSIGN_OR_RETURN(SecretBuffer plain, key.aes_gcm_decrypt(sealed.nonce, sealed.ciphertext));
//
// Keys are immutable; copies share the key bytes (wiped with the last copy)
// and may be used from several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qv/crypto/error.h"
#include "qv/crypto/jweb.h"
#include "qv/crypto/jwk.h"
#include "qv/crypto/kid.h"
#include "qv/result.h"
#include "qv/secret.h"

namespace qv::crypto {

class PreparedHmac;

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView as_bytes(std::string_view text) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A 12-byte GCM nonce, or a 16-byte initialization vector (opening only).
class GcmNonce {
 public:
  static GcmNonce of12(const std::array<std::uint8_t, 12>& bytes);
  ByteView bytes() const noexcept { return {bytes_.data(), size_}; }
  std::size_t size() const noexcept { return size_; }
  friend bool operator==(const GcmNonce& a, const GcmNonce& b) {
    return a.size_ == b.size_ &&
           std::equal(a.bytes_.begin(), a.bytes_.begin() + a.size_, b.bytes_.begin());
  }

 private:
  friend Result<GcmNonce, NonceError> nonce_from_slice(ByteView bytes);
  std::array<std::uint8_t, 16> bytes_{};
  std::size_t size_ = 12;
};

// 12 fresh random bytes, or NonceError RngError.
Result<GcmNonce, NonceError> random_gcm_nonce();
// 12 or 16 bytes; any other length is GcmBadNonceLen(length).
Result<GcmNonce, NonceError> nonce_from_slice(ByteView bytes);

struct GcmSealed {
  GcmNonce nonce;
  Bytes ciphertext;  // ciphertext || 16-byte tag
};

class SymmetricKey {
 public:
  // alg other than A256GCM: Jwk(WrongKeyType(Oct)); raw not 32 bytes:
  // SymmetricKeyConstructionParam. The kid is shared, the bytes copied.
  static Result<SymmetricKey, SymmetricKeyError> from_raw(JwkAlg alg, const Kid& kid, ByteView raw);
  static Result<SymmetricKey, CryptoError> from_raw_mapped(JwkAlg alg, const Kid& kid,
                                                           ByteView raw);
  // A new key with a fresh 26-character uuid identifier; a failing random
  // source gives Rng.
  static Result<SymmetricKey, SymmetricKeyError> generate();
  static Result<SymmetricKey, CryptoError> generate_mapped();
  // k and alg required (else SymmetricKeyBadFields(record's kid)), then as
  // from_raw. kty, ext and key_ops are not looked at.
  static Result<SymmetricKey, SymmetricKeyError> from_jwk(Jwk jwk);
  // One Jwk text (whitespace around it only); a reading failure is Json(e).
  static Result<SymmetricKey, SymmetricKeyError> from_jwk_json(std::string_view text);
  // The same two with the error converted (the account unlock key, the
  // injected session key).
  static Result<SymmetricKey, CryptoError> from_jwk_record(Jwk jwk);
  static Result<SymmetricKey, CryptoError> from_jwk_bytes(std::string_view text);

  const Kid& kid() const noexcept { return kid_; }
  JwkAlg alg() const noexcept { return JwkAlg::kA256Gcm; }
  // The 32 key bytes.
  ByteView raw() const noexcept;

  // kty oct, kid, alg A256GCM, k, ext true, key_ops [encrypt, decrypt].
  Jwk to_jwk() const;
  SecretBuffer to_jwk_json() const;

  // A fresh random nonce, empty associated data.
  Result<GcmSealed, SymmetricKeyError> aes_gcm_encrypt(ByteView plaintext) const;
  Result<GcmSealed, SymmetricKeyError> aes_gcm_encrypt_with_nonce(const GcmNonce& nonce,
                                                                  ByteView aad,
                                                                  ByteView plaintext) const;
  // ciphertext || tag; shorter than the tag or not authentic:
  // GcmFailedToDecrypt. A 16-byte nonce is a 128-bit initialization vector.
  Result<SecretBuffer, SymmetricKeyError> aes_gcm_decrypt(const GcmNonce& nonce,
                                                          ByteView sealed) const;
  Result<SecretBuffer, SymmetricKeyError> aes_gcm_decrypt_with_aad(const GcmNonce& nonce,
                                                                   ByteView aad,
                                                                   ByteView sealed) const;

  // kid = this key's, enc A256GCM, cty "k7+jwk+json", iv = 12 fresh bytes,
  // data = ciphertext || tag.
  Result<JweB, SymmetricKeyError> encrypt_to_jweb(ByteView plaintext) const;
  // No data: an empty plaintext, nothing else looked at (but a data text
  // that did not decode: GcmFailedToDecrypt). Then cty, enc and kid must
  // match and iv be present (else SymmetricKeyBadFields(this key's kid)),
  // iv 12 or 16 bytes (else Nonce(GcmBadNonceLen)), and the data authentic.
  Result<SecretBuffer, SymmetricKeyError> decrypt_jweb(const JweB& record) const;
  // The record read from JSON first; a reading failure is Jweb(BadEncoding(e)).
  Result<SecretBuffer, SymmetricKeyError> decrypt_jweb_json(std::string_view json) const;

  // HMAC-SHA256 over the raw bytes, prepared once and shared by copies.
  const PreparedHmac& hmac_sha256_key() const;

 private:
  struct Material;
  SymmetricKey(Kid kid, std::shared_ptr<const Material> m)
      : kid_(std::move(kid)), m_(std::move(m)) {}
  Kid kid_;
  std::shared_ptr<const Material> m_;
};

// An HMAC-SHA256 key over bytes of any length (file signing keys).
class HmacKey {
 public:
  static HmacKey from_key_bytes(const Kid& kid, ByteView bytes);
  // k required (else SymmetricKeyBadFields(record's kid)); the rest unread.
  static Result<HmacKey, CryptoError> from_jwk(Jwk jwk);

  const Kid& kid() const noexcept { return kid_; }
  ByteView raw() const noexcept;
  std::array<std::uint8_t, 32> sign(ByteView data) const;
  // kid, k, kty oct, alg A256GCM, ext true, key_ops [encrypt, decrypt].
  Jwk to_jwk() const;

 private:
  struct Material;
  HmacKey(Kid kid, std::shared_ptr<const Material> m) : kid_(std::move(kid)), m_(std::move(m)) {}
  Kid kid_;
  std::shared_ptr<const Material> m_;
};

// base64url with optional '=' padding and ignored trailing bits; anything
// else JwkBadEncoding.
Result<SecretBuffer, JwkError> decode_base64url_field(std::string_view text);

std::array<std::uint8_t, 32> sha256_digest(ByteView data);

// generate_k7_uuid with its failure as RngError.
Result<std::string, CryptoError> generate_k7_uuid_text();

}  // namespace qv::crypto
