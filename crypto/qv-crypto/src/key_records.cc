/*
 * Ties the JSON member names of four JWK shapes (private and public, RSA and EC) to struct fields,
 * and parses the two private shapes from text. Each json() builds its table on first use and
 * returns the same one from then on. Members that hold key numbers go through KeyBytes, the rest
 * through their field's own type.
 */
#include "qv/crypto/key_records.h"

namespace qv::crypto {

namespace {
// A member given this option may be absent from the input; the field then takes its default.
constexpr json::FieldOptions kOptional{.presence = json::Presence::kDefault};
}

// The CRT members dp, dq and qi are listed without kOptional, as are p and q, so this shape is for
// RSA keys that carry their factors.
const json::Record<JwkRsa>& JwkRsa::json() {
  // A function-local static is built once even when threads race to the first call, and the
  // reference stays valid until program exit.
  static const auto r = json::Record<JwkRsa>("JwkRsa")
                            .field("kty", &JwkRsa::kty)
                            .field("kid", &JwkRsa::kid)
                            .field("alg", &JwkRsa::alg)
                            .field<KeyBytes>("n", &JwkRsa::n)
                            .field<KeyBytes>("e", &JwkRsa::e)
                            .field<KeyBytes>("d", &JwkRsa::d)
                            .field<KeyBytes>("p", &JwkRsa::p)
                            .field<KeyBytes>("q", &JwkRsa::q)
                            .field<KeyBytes>("dp", &JwkRsa::dp)
                            .field<KeyBytes>("dq", &JwkRsa::dq)
                            .field<KeyBytes>("qi", &JwkRsa::qi)
                            .field("ext", &JwkRsa::ext, kOptional)
                            .field("key_ops", &JwkRsa::key_ops, kOptional);
  return r;
}

// There is no alg entry here, and d is not optional: a public EC key belongs in JwkEcPublicKey
// instead.
const json::Record<JwkEc>& JwkEc::json() {
  static const auto r = json::Record<JwkEc>("JwkEc")
                            .field("kty", &JwkEc::kty)
                            .field("kid", &JwkEc::kid)
                            .field("ext", &JwkEc::ext, kOptional)
                            .field("key_ops", &JwkEc::key_ops, kOptional)
                            .field("crv", &JwkEc::crv)
                            .field<KeyBytes>("x", &JwkEc::x)
                            .field<KeyBytes>("y", &JwkEc::y)
                            .field<KeyBytes>("d", &JwkEc::d);
  return r;
}

const json::Record<JwkRsaPublicKey>& JwkRsaPublicKey::json() {
  static const auto r = json::Record<JwkRsaPublicKey>("JwkRsaPublicKey")
                            .field("kty", &JwkRsaPublicKey::kty)
                            .field("kid", &JwkRsaPublicKey::kid)
                            .field("alg", &JwkRsaPublicKey::alg)
                            .field<KeyBytes>("e", &JwkRsaPublicKey::e)
                            .field<KeyBytes>("n", &JwkRsaPublicKey::n)
                            .field("ext", &JwkRsaPublicKey::ext, kOptional)
                            .field("key_ops", &JwkRsaPublicKey::key_ops, kOptional);
  return r;
}

// alg is optional here but not in JwkRsaPublicKey.
const json::Record<JwkEcPublicKey>& JwkEcPublicKey::json() {
  static const auto r = json::Record<JwkEcPublicKey>("JwkEcPublicKey")
                            .field("kty", &JwkEcPublicKey::kty)
                            .field("kid", &JwkEcPublicKey::kid)
                            .field("crv", &JwkEcPublicKey::crv)
                            .field("alg", &JwkEcPublicKey::alg, kOptional)
                            .field<KeyBytes>("x", &JwkEcPublicKey::x)
                            .field<KeyBytes>("y", &JwkEcPublicKey::y)
                            .field("ext", &JwkEcPublicKey::ext, kOptional)
                            .field("key_ops", &JwkEcPublicKey::key_ops, kOptional);
  return r;
}

// Neither reader compares kty with the shape asked for; keyset::decrypt_keys makes that check
// itself after read_jwk_ec.
json::Result<JwkRsa> read_jwk_rsa(std::string_view text) { return json::from_json<JwkRsa>(text); }
json::Result<JwkEc> read_jwk_ec(std::string_view text) { return json::from_json<JwkEc>(text); }

}  // namespace qv::crypto
