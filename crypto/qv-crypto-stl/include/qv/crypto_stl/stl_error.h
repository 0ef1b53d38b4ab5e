// File: qv/crypto_stl/stl_error.h
//
// Errors of the session transport layer (the encrypted channel to the
// desktop app) and their debug forms, which the account-server client's
// error shows inside "SessionTransportLayer(...)":
//
//   using namespace qv::crypto_stl;
//   StlError e = StlError::of_envelope(StlEnvelopeError::session_id_error(SessionIdError::kCannotBeZero));
//   debug_text(e);  // "Envelope(SessionId(CannotBeZero))"
//
// A debug form is the variant's name, then its payload's form in brackets.
// JSON errors show in their redacted form, and an envelope's purpose text is
// never shown.
#pragma once

#include "qv/crypto/k7_uuid.h"
#include "qv/crypto/kid.h"
#include "qv/log/redact.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::crypto_stl {

// A JSON reader's error as carried: its class and its full form.
struct CarriedJsonError {
  log::JsonErrorClass error_class = log::JsonErrorClass::kData;
  std::string full_form;
};
// "<redacted json data error>", "<redacted io error>" or the full form, as
// the process's unredaction setting allows.
std::string debug_text(const CarriedJsonError& e);

struct NonceError {
  enum class Kind : std::uint8_t { kGcmBadNonceLen, kRngError };
  Kind kind = Kind::kRngError;
  std::size_t length = 0;  // kGcmBadNonceLen
};
std::string debug_text(const NonceError& e);

enum class JwkKeyType : std::uint8_t { kRsa, kOct, kEc, kOkp };
std::string_view debug_text(JwkKeyType t);  // "RSA", "Oct", "EC", "OKP"

struct JwkError {
  enum class Kind : std::uint8_t { kBadEcKeyFields, kJwkBadEncoding, kWrongKeyType };
  Kind kind = Kind::kBadEcKeyFields;
  JwkKeyType key_type = JwkKeyType::kRsa;  // kWrongKeyType
};
std::string debug_text(const JwkError& e);

struct JwebError {
  enum class Kind : std::uint8_t { kBadEncoding, kSerializing };
  Kind kind = Kind::kBadEncoding;
  CarriedJsonError json;
};
std::string debug_text(const JwebError& e);

struct StlCryptoError {
  enum class Kind : std::uint8_t {
    kRng, kSymmetricKeyBadFields, kSymmetricKeyConstructionParam, kInvalidDataToDecrypt, kGcmFailedToEncrypt,
    kGcmFailedToDecrypt, kNonce, kJson, kJwk, kJweb,
  };
  Kind kind = Kind::kRng;
  crypto::Kid kid = crypto::Kid::mp();  // kSymmetricKeyBadFields
  NonceError nonce;                     // kNonce
  CarriedJsonError json;                // kJson
  JwkError jwk;                         // kJwk
  JwebError jweb;                       // kJweb
};
std::string debug_text(const StlCryptoError& e);

// "InvalidEncoding", "CannotBeZero".
using SessionIdError = crypto::K7UuidError;

struct StlEnvelopeError {
  enum class Kind : std::uint8_t { kPurpose, kPurposeVersion, kContentFormat, kSessionId };
  Kind kind = Kind::kContentFormat;
  std::string purpose;           // kPurpose; never shown
  std::uint16_t version = 0;     // kPurposeVersion
  SessionIdError session_id = SessionIdError::kInvalidEncoding;  // kSessionId

  static StlEnvelopeError session_id_error(SessionIdError e) {
    StlEnvelopeError out;
    out.kind = Kind::kSessionId;
    out.session_id = e;
    return out;
  }
};
std::string debug_text(const StlEnvelopeError& e);

struct StlError {
  enum class Kind : std::uint8_t { kCrypto, kEnvelope, kIncorrectSessionUuid, kInvalidProcessId };
  Kind kind = Kind::kInvalidProcessId;
  StlCryptoError crypto;      // kCrypto
  StlEnvelopeError envelope;  // kEnvelope

  static StlError of_crypto(StlCryptoError e) {
    StlError out;
    out.kind = Kind::kCrypto;
    out.crypto = std::move(e);
    return out;
  }
  static StlError of_envelope(StlEnvelopeError e) {
    StlError out;
    out.kind = Kind::kEnvelope;
    out.envelope = std::move(e);
    return out;
  }
};
std::string debug_text(const StlError& e);

}  // namespace qv::crypto_stl
