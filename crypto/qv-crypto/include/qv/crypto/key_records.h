// File: qv/crypto/key_records.h
//
// The RSA and elliptic-curve JSON Web Key records of a keyset: the private
// halves (JwkRsa, JwkEc) that travel encrypted, and the public halves
// (JwkRsaPublicKey, JwkEcPublicKey) that travel in the clear.
//
//   QV_ASSIGN_OR_RETURN(JwkRsa rsa, read_jwk_rsa(plaintext.view()));
//   // members of other records: .field("pubKey", &Keyset::pub_key)
//
// The readers check the shape only (any key type, algorithm or curve name is
// accepted, no length is looked at); the key types of asymmetric.h check the
// values. Every octet string, public ones included, is held in a wiping
// buffer. Nothing here writes these records.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qv/crypto/jwk.h"
#include "qv/crypto/kid.h"
#include "qv/json/json.h"
#include "qv/secret.h"

namespace qv::crypto {

struct JwkRsa {
  JwkKeyType kty = JwkKeyType::kRsa;
  Kid kid = Kid::from_str("");
  JwkAlg alg = JwkAlg::kRsaOaep;
  SecretBuffer n, e, d, p, q, dp, dq, qi;
  std::optional<bool> ext;
  std::optional<KeyOps> key_ops;
  static const json::Record<JwkRsa>& json();
};

struct JwkEc {
  JwkKeyType kty = JwkKeyType::kEc;
  std::string kid;  // the text itself: "mp" stays a text here
  std::optional<bool> ext;
  std::optional<KeyOps> key_ops;
  JwkCurve crv = JwkCurve::kP256;
  SecretBuffer x, y, d;
  static const json::Record<JwkEc>& json();
};

struct JwkRsaPublicKey {
  JwkKeyType kty = JwkKeyType::kRsa;
  Kid kid = Kid::from_str("");
  JwkAlg alg = JwkAlg::kRsaOaep;
  SecretBuffer e, n;
  std::optional<bool> ext;
  std::optional<KeyOps> key_ops;
  static const json::Record<JwkRsaPublicKey>& json();
  JwkRsaPublicKey clone() const { return {kty, kid, alg, e.clone(), n.clone(), ext, key_ops}; }
};

struct JwkEcPublicKey {
  JwkKeyType kty = JwkKeyType::kEc;
  std::string kid;
  JwkCurve crv = JwkCurve::kP256;
  std::optional<JwkAlg> alg;
  SecretBuffer x, y;
  std::optional<bool> ext;
  std::optional<KeyOps> key_ops;
  static const json::Record<JwkEcPublicKey>& json();
  JwkEcPublicKey clone() const { return {kty, kid, crv, alg, x.clone(), y.clone(), ext, key_ops}; }
};

// One whole JSON text each; whitespace only around the record.
json::Result<JwkRsa> read_jwk_rsa(std::string_view text);
json::Result<JwkEc> read_jwk_ec(std::string_view text);

}  // namespace qv::crypto
