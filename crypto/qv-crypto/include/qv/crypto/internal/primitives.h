// File: qv/crypto/internal/primitives.h
//
// Internal to the crypto components, the confidential-computing channel and
// attestation (and their tests): the primitives of the platform library
// (OpenSSL 3, EVP interfaces only) in the few shapes their callers need.
// Nothing here knows about key records or identifiers.
//
//   SecretBuffer okm = hkdf(Hash::kSha256, {}, ikm, as_bytes("label"), 32).value();
//   PreparedHmac mac(Hash::kSha384, key);
//   std::array<std::uint8_t, 48> tag; mac.sign(message, tag);
//
// Every function is reentrant; prepared objects may be used from several
// threads at once (each call works on its own context).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qv/crypto/hash.h"
#include "qv/secret.h"

typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;
typedef struct bignum_st BIGNUM;

namespace qv::crypto::internal {

using ByteSpan = std::span<const std::uint8_t>;

inline ByteSpan as_bytes(std::string_view text) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The digests and HMAC are public (qv/crypto/hash.h); named here too, for
// the callers of the other primitives.
using crypto::Hash;
using crypto::hash_size;
using crypto::PreparedHmac;
using crypto::sha256;
using crypto::sha384;
using crypto::sha512;

// AES-256-GCM with a 12-byte nonce or a 16-byte initialization vector (hashed
// into the first counter block as SP 800-38D says). `key` must be 32 bytes.
// Seal writes ciphertext || 16-byte tag; open checks the tag before it
// returns any plaintext. Both return false on any failure.
bool aes256_gcm_seal(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan plaintext,
                     std::vector<std::uint8_t>& out);
bool aes256_gcm_open(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan sealed,
                     SecretBuffer& out);
// The same with a tag of another length (the known-answer tests use it).
bool aes256_gcm_open_tag(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan ciphertext,
                         ByteSpan tag, SecretBuffer& out);
bool aes_gcm_seal_any(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan plaintext,
                      std::vector<std::uint8_t>& ciphertext, std::span<std::uint8_t> tag);

// An AES-256-GCM key whose schedule is prepared once, for opening: an open
// sets only the nonce, which spares the key set-up that dominates opening a
// small record. An open uses a working copy of the prepared context when no
// other thread is opening with it, else a copy of its own, so several threads
// may open with one key at once.
class PreparedGcmOpen {
 public:
  // A key that is not 32 bytes opens nothing.
  explicit PreparedGcmOpen(ByteSpan key);
  PreparedGcmOpen(PreparedGcmOpen&&) noexcept;
  PreparedGcmOpen& operator=(PreparedGcmOpen&&) noexcept;
  // Frees the prepared contexts, which wipes the schedule.
  ~PreparedGcmOpen();
  // As aes256_gcm_open() with this key.
  bool open(ByteSpan nonce, ByteSpan aad, ByteSpan sealed, SecretBuffer& out) const;

 private:
  EVP_CIPHER_CTX* ctx_ = nullptr;   // only read once made: copies start from it
  EVP_CIPHER_CTX* work_ = nullptr;  // the working copy, used by one open at a time
  // Set while an open uses work_.
  mutable std::atomic<bool> busy_{false};
  // The nonce length work_ is set for.
  mutable std::size_t nonce_size_ = 12;
};

// ChaCha20-Poly1305 (RFC 8439): a 32-byte key and a 12-byte nonce. Seal
// appends ciphertext || 16-byte tag to `out`; open checks the tag before it
// writes any plaintext. Both return false on any failure.
bool chacha20_poly1305_seal(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan plaintext,
                            std::vector<std::uint8_t>& out);
bool chacha20_poly1305_open(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan sealed,
                            SecretBuffer& out);

// HKDF (RFC 5869) with SHA-256 or SHA-384; nothing when `length` is too long.
std::optional<SecretBuffer> hkdf(Hash hash, ByteSpan salt, ByteSpan ikm, ByteSpan info,
                                 std::size_t length);

// An owned BIGNUM, cleared when freed (numbers here are often secret).
struct BnDeleter {
  void operator()(BIGNUM* b) const noexcept;
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;

// An owned EVP_PKEY.
struct PkeyDeleter {
  void operator()(EVP_PKEY* p) const noexcept;
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
// A second owner of the same key (the key is immutable).
Pkey share(const Pkey& key);

// ---- RSA ----

// Why an RSA key was refused (the names are the texts reported).
enum class RsaKeyRejection {
  kInvalidEncoding,
  kTooSmall,
  kTooLarge,
  kInvalidComponent,
  kInconsistentComponents,
  kPrivateModulusLenNotMultipleOf512Bits,
  kUnexpectedError,
};
std::string_view to_text(RsaKeyRejection reason);

struct RsaLimits {
  std::size_t min_bits;
  std::size_t max_bits;
};
// Modulus and exponent as big-endian unsigned bytes without leading zeros;
// the exponent odd, 65537 <= e < 2^33.
struct RsaPublicBuild {
  Pkey key;
  std::optional<RsaKeyRejection> rejection;
};
RsaPublicBuild rsa_public_from_components(ByteSpan n, ByteSpan e, RsaLimits limits);
struct RsaPrivateComponents {
  ByteSpan n, e, d, p, q, dp, dq, qi;
};
// Private keys: 2048..4096 bits, primes of half the modulus length and a
// multiple of 512 bits, components consistent.
RsaPublicBuild rsa_private_from_components(const RsaPrivateComponents& c);
// Modulus length in bytes.
std::size_t rsa_modulus_bytes(EVP_PKEY* key);
// RSA-OAEP with MGF1 on the same hash; an empty label unless given.
std::optional<std::vector<std::uint8_t>> rsa_oaep_encrypt(EVP_PKEY* key, Hash hash,
                                                          ByteSpan plaintext, ByteSpan label = {});
std::optional<SecretBuffer> rsa_oaep_decrypt(EVP_PKEY* key, Hash hash, ByteSpan ciphertext,
                                             ByteSpan label = {});
// A number of a key (OSSL_PKEY_PARAM_*), big-endian without leading zeros,
// in wiping storage; nothing when the key has no such number.
std::optional<SecretBuffer> key_number(EVP_PKEY* key, const char* name);
// Modulus and public exponent of an RSA key, big-endian without leading zeros.
std::vector<std::uint8_t> rsa_modulus(EVP_PKEY* key);
std::vector<std::uint8_t> rsa_public_exponent(EVP_PKEY* key);

// ---- P-256 ----

// A key pair from the 32-byte private scalar and the 65-byte uncompressed
// point; nothing unless 0 < d < order and d*G is the point.
Pkey p256_key_from_private(ByteSpan d32, ByteSpan point65);
Pkey p256_public_from_point(ByteSpan point);

// ---- P-384 ----

// A public key from its SEC 1 point; nothing unless it is on the curve.
Pkey p384_public_from_point(ByteSpan point);
// ECDSA P-256 SHA-256 in the fixed form r || s (64 bytes).
std::optional<std::array<std::uint8_t, 64>> ecdsa_p256_sign(EVP_PKEY* key, ByteSpan message);
bool ecdsa_p256_verify_fixed(EVP_PKEY* key, ByteSpan message, ByteSpan signature);

// ECDSA over P-256 (SHA-256, 64 bytes) or P-384 (SHA-384, 96 bytes) with the
// signature in the fixed form r || s; false for any other length.
bool ecdsa_verify_fixed(EVP_PKEY* key, Hash hash, ByteSpan message, ByteSpan signature);

// A signature in the key's own encoding (DER for ECDSA, PKCS #1 v1.5 for
// RSA) over a digest computed elsewhere with `hash`.
bool verify_prehashed(EVP_PKEY* key, Hash hash, ByteSpan digest, ByteSpan signature);

// ---- X25519 ----

// A fresh key pair; the private key from 32 bytes (clamped by the algorithm).
Pkey x25519_generate();
Pkey x25519_from_private(ByteSpan private32);
Pkey x25519_public(ByteSpan public32);
std::array<std::uint8_t, 32> x25519_public_bytes(EVP_PKEY* key);
// The shared secret; nothing when it is all zero (a low-order peer point).
std::optional<SecretBuffer> x25519_shared(EVP_PKEY* own, EVP_PKEY* peer);

// ---- Ed25519 ----

Pkey ed25519_from_seed(ByteSpan seed32);
Pkey ed25519_public(ByteSpan public32);
std::array<std::uint8_t, 32> ed25519_public_bytes(EVP_PKEY* key);
std::array<std::uint8_t, 64> ed25519_sign(EVP_PKEY* key, ByteSpan message);
bool ed25519_verify(EVP_PKEY* key, ByteSpan message, ByteSpan signature);

}  // namespace qv::crypto::internal
