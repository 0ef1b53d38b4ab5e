// File: qv/crypto/jwk.h
//
// JSON Web Key records and the pieces every key record shares: the closed
// enumerations (key type, algorithm, curve, key operation), the JSON codec of
// a Kid, and the base64url byte members held in wiping buffers.
//
//   QV_ASSIGN_OR_RETURN(qv::crypto::Jwk jwk, qv::crypto::read_jwk(text));
//   if (jwk.kty == qv::crypto::JwkKeyType::kOct && jwk.k) use(jwk.k->bytes());
//   qv::SecretBuffer json = qv::crypto::write_jwk(jwk);   // compact JSON
//
// A record is read from an object (any member order, unknown members skipped,
// a repeated member refused) or from an array of its members in order. The
// enumerations read their JSON name ("oct") or {"oct": null}; error texts of
// the crypto errors print the variant name (`Oct`), see variant_name().
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qv/crypto/kid.h"
#include "qv/json/json.h"
#include "qv/secret.h"

namespace qv::crypto {

enum class JwkKeyType : std::uint8_t { kRsa, kOct, kEc, kOkp };
enum class JwkAlg : std::uint8_t { kRsaOaep, kRsaOaep256, kA256Gcm, kEcdhEs, kEs256 };
enum class JwkCurve : std::uint8_t { kP256, kX25519 };
enum class JwkKeyOperation : std::uint8_t {
  kSign,
  kVerify,
  kEncrypt,
  kDecrypt,
  kWrapKey,
  kUnwrapKey,
  kDeriveKey,
  kDeriveBits,
};

// JSON names: "RSA", "oct", "EC", "OKP"; "RSA-OAEP", "RSA-OAEP-256",
// "A256GCM", "ECDH-ES", "ES256"; "P-256", "X25519"; "sign" ... "deriveBits".
std::string_view json_name(JwkKeyType v);
std::string_view json_name(JwkAlg v);
std::string_view json_name(JwkCurve v);
std::string_view json_name(JwkKeyOperation v);
// Names in error texts: "RSA", "Oct", "EC", "OKP"; "RSAOAEP", "RSAOAEP256",
// "A256GCM", "ECDHES", "ES256"; "P256", "X25519"; "Sign" ... "DeriveBits".
std::string_view variant_name(JwkKeyType v);
std::string_view variant_name(JwkAlg v);
std::string_view variant_name(JwkCurve v);
std::string_view variant_name(JwkKeyOperation v);

using KeyOps = std::vector<JwkKeyOperation>;

struct Jwk {
  std::optional<JwkKeyType> kty;
  Kid kid = Kid::from_str("");
  std::optional<JwkAlg> alg;
  std::optional<SecretBuffer> k;  // key material, wiped when released
  std::optional<bool> ext;
  std::optional<KeyOps> key_ops;

  static const json::Record<Jwk>& json();
  // The same record, but read from a buffered value kty, alg and each
  // key_ops element may also be the name's position in its list (kty 0-3,
  // alg 0-4, key_ops 0-7), as a master unlock key may give them.
  static const json::Record<Jwk>& json_names_or_positions();
};

// One whole JSON text: whitespace around the record only.
json::Result<Jwk> read_jwk(std::string_view text);
// Compact JSON: kty (when present), kid, alg (when present), k (null when
// absent), ext (null when absent), key_ops (when present). The kid must
// have a text (not Cek).
SecretBuffer write_jwk(const Jwk& jwk);

// Runs `write` into a string sized up front and hands the bytes over in a
// wiping buffer (the string is wiped), for JSON that holds key material.
template <class F>
SecretBuffer write_secret_json(std::size_t size_hint, F&& write) {
  std::string out;
  out.reserve(size_hint);
  json::Writer w(out);
  write(w);
  SecretBuffer result{std::string_view(out)};
  secure_wipe(out.data(), out.capacity());
  return result;
}

// A base64url byte member: a JSON string decoded with optional '=' padding
// and ignored trailing bits. Another value fails with "data did not match any
// variant of untagged enum MaybeOwnedStr", a text that does not decode with
// "JwkBadEncoding". Written as base64url without padding.
struct KeyBytes {
  static json::Status read(json::Value& v, json::Mode m, SecretBuffer& out);
  static json::Status read(json::Reader& r, SecretBuffer& out);
  static void write(json::Writer& w, const SecretBuffer& v);
};

}  // namespace qv::crypto

namespace qv::json {

// A Kid as its text: "mp" and "ap" are the markers, any other text a uuid;
// another value fails with "invalid type: ..., expected a string". Cek has
// no text: writing it marks the writer failed.
template <>
struct Codec<crypto::Kid> {
  static Status read(Value& v, Mode m, crypto::Kid& out);
  static Status read(Reader& r, crypto::Kid& out);
  static void write(Writer& w, const crypto::Kid& v);
};

template <>
struct Description<crypto::JwkKeyType> {
  static const UnitEnum<crypto::JwkKeyType>& get();
};
template <>
struct Description<crypto::JwkAlg> {
  static const UnitEnum<crypto::JwkAlg>& get();
};
template <>
struct Description<crypto::JwkCurve> {
  static const UnitEnum<crypto::JwkCurve>& get();
};
template <>
struct Description<crypto::JwkKeyOperation> {
  static const UnitEnum<crypto::JwkKeyOperation>& get();
};

}  // namespace qv::json
