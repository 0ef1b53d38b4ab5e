// File: qv/crypto/asymmetric.h
//
// RSA and elliptic-curve keys built from their key records: wrapping a small
// secret (a symmetric key as JSON text) to an RSA public key with RSA-OAEP,
// unwrapping it with the private key, the P-256 signing key of a keyset, and
// Ed25519 key pairs from PKCS#8 documents.
//
//   QV_ASSIGN_OR_RETURN(auto priv, RsaPrivateKey::from_jwk_json(plaintext.view()));
//   QV_ASSIGN_OR_RETURN(JweB wrapped, priv->public_key().encrypt_to_jweb(key_json.bytes()));
//   QV_ASSIGN_OR_RETURN(SecretBuffer back, priv->decrypt_jweb(wrapped));
//
// The OAEP hash follows the record's alg: "RSA-OAEP" is SHA-1, "RSA-OAEP-256"
// SHA-256 (MGF1 with the same hash, empty label); any other alg is
// WrongKeyType(RSA). Public keys: 2048..8192 bits; private keys: 2048, 3072
// or 4096 bits with primes of half that length; exponent odd, 65537 <= e <
// 2^33. Keys are immutable and may be used from several threads at once.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "qv/crypto/error.h"
#include "qv/crypto/internal/primitives.h"
#include "qv/crypto/jweb.h"
#include "qv/crypto/key_records.h"
#include "qv/crypto/symmetric_key.h"
#include "qv/result.h"

namespace qv::crypto {

class RsaPublicKey {
 public:
  // alg mapped first (WrongKeyType(RSA)), then n and e checked
  // (RsaInvalidPublicKey(reason)).
  static Result<RsaPublicKey, CryptoError> from_jwk(const JwkRsaPublicKey& jwk);

  const Kid& kid() const noexcept { return kid_; }
  // RSAOAEP (SHA-1) or RSAOAEP256 (SHA-256).
  JwkAlg alg() const noexcept;
  // kid, cty "k7+jwk+json", enc = alg(), data = the k-byte ciphertext; no iv.
  // Too long a plaintext (more than k - 2*hLen - 2 bytes): RsaEncryptFailed.
  Result<JweB, CryptoError> encrypt_to_jweb(ByteView plaintext) const;

 private:
  friend class RsaPrivateKey;
  RsaPublicKey(Kid kid, internal::Hash hash, internal::Pkey key)
      : kid_(std::move(kid)), hash_(hash), key_(std::move(key)) {}
  Kid kid_;
  internal::Hash hash_;
  internal::Pkey key_;
};

class RsaPrivateKey {
 public:
  // The key pair is built and checked first (RsaInvalidPublicKey(reason)),
  // then alg mapped (WrongKeyType(RSA)).
  static Result<std::shared_ptr<const RsaPrivateKey>, CryptoError> from_jwk(JwkRsa jwk);
  // A reading failure is JsonError(e).
  static Result<std::shared_ptr<const RsaPrivateKey>, CryptoError> from_jwk_json(std::string_view text);

  const Kid& kid() const noexcept { return kid_; }
  JwkAlg alg() const noexcept;
  const std::optional<KeyOps>& key_ops() const noexcept { return key_ops_; }
  const JwkRsa& record() const noexcept { return record_; }

  // In order: key_ops without decrypt: KeyOperationNotAllowed(Decrypt);
  // kid or enc not this key's: RsaDecryptFailed(.., alg = record's enc); no
  // data: InvalidDataToDecrypt; a failed decryption: RsaDecryptFailed(..,
  // alg = this key's).
  Result<SecretBuffer, CryptoError> decrypt_jweb(const JweB& record) const;
  RsaPublicKey public_key() const;

  RsaPrivateKey(JwkRsa record, internal::Hash hash, internal::Pkey key);

 private:
  Kid kid_;
  JwkRsa record_;
  std::optional<KeyOps> key_ops_;
  internal::Hash hash_;
  internal::Pkey key_;
};

// ECDSA P-256 with SHA-256 and fixed-size signatures (r || s).
class EcSigningKey {
 public:
  // kty EC (else WrongKeyType(EC)), crv P-256 (else WrongKeyCurve(P256)),
  // key_ops with sign (else KeyOperationNotAllowed(Sign)); coordinates and
  // scalar at most 32 bytes, left-padded, and d*G the given point (else
  // BadEcKeyFields).
  static Result<std::shared_ptr<const EcSigningKey>, CryptoError> from_jwk(JwkEc jwk);

  const JwkEc& record() const noexcept { return record_; }
  Result<std::array<std::uint8_t, 64>, CryptoError> sign(ByteView message) const;
  bool verify(ByteView message, ByteView signature) const;

  EcSigningKey(JwkEc record, internal::Pkey key) : record_(std::move(record)), key_(std::move(key)) {}

 private:
  JwkEc record_;
  internal::Pkey key_;
};

class Ed25519KeyPair {
 public:
  std::array<std::uint8_t, 32> public_key() const;
  std::array<std::uint8_t, 64> sign(ByteView message) const;
  explicit Ed25519KeyPair(internal::Pkey key) : key_(std::move(key)) {}

 private:
  internal::Pkey key_;
};

// Why a PKCS#8 document was not an Ed25519 key pair.
enum class Ed25519Rejection { kInvalidEncoding, kPublicKeyMismatch };
std::string_view to_text(Ed25519Rejection r);

// A PKCS#8 v2 document (RFC 8410 with the public key present and matching);
// the 83-byte form with the public key as [1] IMPLICIT is read as its 85-byte
// [1] EXPLICIT form.
Result<Ed25519KeyPair, Ed25519Rejection> ed25519_key_pair_from_pkcs8(ByteView document);
// The 83-byte form rewritten to 85 bytes, and back; nothing for other shapes.
std::optional<Bytes> ed25519_pkcs8_implicit_to_explicit(ByteView document);
std::optional<Bytes> ed25519_pkcs8_explicit_to_implicit(ByteView document);

}  // namespace qv::crypto
