// File: qv/crypto/error.h
//
// The crypto core's error values and their text forms, which other
// components embed in their own messages:
//
//   auto key = qv::crypto::SymmetricKey::from_jwk_json(text);
//   if (!key) return Err("acquiring session key: " + key.error().to_string());
//   CryptoError e = to_crypto_error(std::move(key).error());   // the fixed table
//
// Text forms: a unit variant is its name ("GcmFailedToDecrypt"); a variant
// that carries a value adds it in parentheses ("GcmBadNonceLen(13)",
// "SymmetricKeyBadFields(Uuid(abc))", "WrongKeyType(Oct)"). A JSON error
// inside is redacted when its text is written: the full message when
// QV_UNREDACT_LOGS enables json, otherwise "<redacted json data error>" for
// a data error, "<redacted io error>" for an I/O error (unless io is enabled)
// and the full message for a syntax or end-of-input error.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>

#include "qv/crypto/jwk.h"
#include "qv/crypto/kid.h"
#include "qv/email/email_address.h"
#include "qv/json/error.h"

namespace qv::crypto {

struct NonceError {
  enum class Kind { kGcmBadNonceLen, kRngError };
  Kind kind;
  std::size_t length = 0;         // kGcmBadNonceLen
  std::string to_string() const;  // "GcmBadNonceLen(13)", "RngError"
};

struct JwkError {
  enum class Kind { kWrongKeyType, kBadEcKeyFields, kJwkBadEncoding };
  Kind kind;
  JwkKeyType key_type = JwkKeyType::kOct;  // kWrongKeyType
  std::string to_string() const;
};

// BadEncoding (reading) or Serializing (writing) a JSON error.
struct JweBError {
  enum class Kind { kBadEncoding, kSerializing };
  Kind kind;
  json::Error error;
  std::string to_string() const;
};

struct EncDataError {
  enum class Kind { kBadEncoding, kSerializing, kValidation };
  Kind kind;
  json::Error error = json::Error::data("");  // kBadEncoding, kSerializing
  std::string text;                           // kValidation
  std::string to_string() const;
};

struct SecretKeyError {
  enum class Kind { kWrongLength, kUnrecognizedVersion };
  Kind kind;
  std::size_t length = 0;  // kWrongLength: characters left after normalising
  std::string version;     // kUnrecognizedVersion: the version found
  // "secret key was the wrong length", "unrecognized secret key version".
  std::string_view text() const;
};

class SymmetricKeyError {
 public:
  enum class Kind {
    kRng,
    kSymmetricKeyBadFields,
    kSymmetricKeyConstructionParam,
    kInvalidDataToDecrypt,
    kGcmFailedToEncrypt,
    kGcmFailedToDecrypt,
    kNonce,
    kJson,
    kJwk,
    kJweb,
  };
  // A variant without payload (not kSymmetricKeyBadFields, kNonce, kJson,
  // kJwk, kJweb).
  explicit SymmetricKeyError(Kind kind) : kind_(kind) {}
  static SymmetricKeyError bad_fields(Kid kid) {
    return {Kind::kSymmetricKeyBadFields, std::move(kid)};
  }
  static SymmetricKeyError nonce(NonceError e) { return {Kind::kNonce, e}; }
  static SymmetricKeyError json(json::Error e) { return {Kind::kJson, std::move(e)}; }
  static SymmetricKeyError jwk(JwkError e) { return {Kind::kJwk, e}; }
  static SymmetricKeyError jweb(JweBError e) { return {Kind::kJweb, std::move(e)}; }

  Kind kind() const { return kind_; }
  const Kid* kid() const { return std::get_if<Kid>(&payload_); }
  const NonceError* nonce_error() const { return std::get_if<NonceError>(&payload_); }
  const json::Error* json_error() const { return std::get_if<json::Error>(&payload_); }
  const JwkError* jwk_error() const { return std::get_if<JwkError>(&payload_); }
  const JweBError* jweb_error() const { return std::get_if<JweBError>(&payload_); }

  std::string to_string() const;

 private:
  using Payload = std::variant<std::monostate, Kid, NonceError, json::Error, JwkError, JweBError>;
  SymmetricKeyError(Kind kind, Payload p) : kind_(kind), payload_(std::move(p)) {}
  Kind kind_;
  Payload payload_;
};

// RsaDecryptFailed { decryption_kid: Mp, specified_kid: Uuid(x), alg: RSAOAEP256 }
struct RsaDecryptFailure {
  Kid decryption_kid;
  Kid specified_kid;
  JwkAlg alg;
};

class CryptoError {
 public:
  enum class Kind {
    kRngError,
    kMaxExclusiveError,
    kKeyOperationNotAllowed,
    kSymmetricKeyBadFields,
    kSymmetricKeyConstructionParam,
    kBadDerivationAlg,
    kInvalidDataToDecrypt,
    kUnexpectedEncryptionVersion,
    kDecryptionHashMismatch,
    kSecretKey,
    kBadEmail,
    kSrpUnknownMethod,
    kSrpUnknownAlgorithm,
    kSrpBadDecoding,
    kSrpBadX,
    kInvalidPbkdf2Iterations,
    kRsaInvalidPublicKey,
    kRsaEncryptFailed,
    kRsaDecryptFailed,
    kJwkBadEncoding,
    kEncData,
    kGcmBadNonceLen,
    kGcmFailedToEncrypt,
    kGcmFailedToDecrypt,
    kSigningFailed,
    kSignatureVerifyFail,
    kMismatchedPublicKeyType,
    kWrongKeyCurve,
    kWrongKeyType,
    kUnknownCurve,
    kBadEcKeyFields,
    kJsonError,
    kMasterPassword,
    kMalformedExportKdf,
    kSecretBadDecoding,
    kJwkExportFailure,
    kGenerateSigningKey,
    kBadDeletionConfirmationPhrase,
    kUnequalSlices,
  };

  // A unit variant. Variants that carry a value have their own constructors.
  explicit CryptoError(Kind kind) : kind_(kind) {}
  static CryptoError key_operation_not_allowed(JwkKeyOperation op) {
    return {Kind::kKeyOperationNotAllowed, op};
  }
  static CryptoError bad_fields(Kid kid) { return {Kind::kSymmetricKeyBadFields, std::move(kid)}; }
  // kBadDerivationAlg, kSrpUnknownMethod, kSrpUnknownAlgorithm,
  // kRsaInvalidPublicKey, kJwkExportFailure.
  static CryptoError with_text(Kind kind, std::string text) { return {kind, std::move(text)}; }
  static CryptoError secret_key(SecretKeyError e) { return {Kind::kSecretKey, std::move(e)}; }
  static CryptoError bad_email(email::EmailAddressError e) { return {Kind::kBadEmail, e}; }
  // kInvalidPbkdf2Iterations, kGcmBadNonceLen.
  static CryptoError with_number(Kind kind, std::uint64_t n) { return {kind, n}; }
  static CryptoError rsa_decrypt_failed(Kid decryption_kid, Kid specified_kid, JwkAlg alg) {
    return {Kind::kRsaDecryptFailed,
            RsaDecryptFailure{std::move(decryption_kid), std::move(specified_kid), alg}};
  }
  static CryptoError enc_data(EncDataError e) { return {Kind::kEncData, std::move(e)}; }
  // kMismatchedPublicKeyType, kWrongKeyCurve.
  static CryptoError curve(Kind kind, JwkCurve c) { return {kind, c}; }
  static CryptoError wrong_key_type(JwkKeyType t) { return {Kind::kWrongKeyType, t}; }
  static CryptoError json(json::Error e) { return {Kind::kJsonError, std::move(e)}; }

  Kind kind() const { return kind_; }
  const Kid* kid() const { return std::get_if<Kid>(&payload_); }
  const json::Error* json_error() const { return std::get_if<json::Error>(&payload_); }
  const RsaDecryptFailure* rsa_decrypt_failure() const {
    return std::get_if<RsaDecryptFailure>(&payload_);
  }

  // The text form, e.g. "GcmBadNonceLen(13)".
  std::string to_string() const;
  // The debug form: texts quoted and escaped, Kid as Uuid("a1"), nested
  // kinds by their variant names ("BadEmail(AddressMissing)",
  // "SecretKey(WrongLength)", "BadDerivationAlg(\"x\")"); JSON errors
  // redacted as in the text form.
  std::string debug_string() const;
  // The variant's name ("RsaDecryptFailed").
  static std::string_view name(Kind kind);

 private:
  using Payload = std::variant<std::monostate, JwkKeyOperation, Kid, std::string, SecretKeyError,
                               email::EmailAddressError, std::uint64_t, RsaDecryptFailure,
                               EncDataError, JwkCurve, JwkKeyType, json::Error>;
  CryptoError(Kind kind, Payload p) : kind_(kind), payload_(std::move(p)) {}
  Kind kind_;
  Payload payload_;
};

// The fixed conversion table: Rng -> RngError, Nonce(RngError) -> RngError,
// Nonce(GcmBadNonceLen(n)) -> GcmBadNonceLen(n), Json(e) -> JsonError(e),
// Jwk(x) -> x, Jweb(BadEncoding(e)) -> EncData(BadEncoding(e)), ...; the
// rest keep their name and payload.
CryptoError to_crypto_error(SymmetricKeyError e);

std::ostream& operator<<(std::ostream& out, const SymmetricKeyError& e);
std::ostream& operator<<(std::ostream& out, const CryptoError& e);

}  // namespace qv::crypto
