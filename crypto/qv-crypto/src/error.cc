/*
 * Renders the crypto error types as text and folds SymmetricKeyError into CryptoError. CryptoError
 * has two renderings, to_string and debug_string, which share one visitor and differ only in a
 * table of formatting functions. A SymmetricKeyError prints a nested error inside its own name, as
 * in Nonce(RngError). JSON errors pass through log::redacted_json_error in both renderings before
 * they reach the output. The code relies on kind and payload being set together.
 */
#include "qv/crypto/error.h"

#include <ostream>

#include "qv/json/value.h"
#include "qv/log/redact.h"

namespace qv::crypto {

// The length is printed only for kGcmBadNonceLen. The empty string after the switch, here and in
// the similar functions below, is for a kind value outside the enumerators; leaving out a default
// lets the compiler warn when a new kind has no case.
std::string NonceError::to_string() const {
  switch (kind) {
    case Kind::kGcmBadNonceLen:
      return "GcmBadNonceLen(" + std::to_string(length) + ")";
    case Kind::kRngError:
      return "RngError";
  }
  return {};
}

std::string JwkError::to_string() const {
  switch (kind) {
    case Kind::kWrongKeyType:
      return "WrongKeyType(" + std::string(variant_name(key_type)) + ")";
    case Kind::kBadEcKeyFields:
      return "BadEcKeyFields";
    case Kind::kJwkBadEncoding:
      return "JwkBadEncoding";
  }
  return {};
}

// Both kinds carry a JSON error and print it only in its redacted form.
std::string JweBError::to_string() const {
  switch (kind) {
    case Kind::kBadEncoding:
      return "BadEncoding(" + log::redacted_json_error(error) + ")";
    case Kind::kSerializing:
      return "Serializing(" + log::redacted_json_error(error) + ")";
  }
  return {};
}

// text is used by kValidation alone; the other two kinds print the JSON error instead.
std::string EncDataError::to_string() const {
  switch (kind) {
    case Kind::kBadEncoding:
      return "BadEncoding(" + log::redacted_json_error(error) + ")";
    case Kind::kSerializing:
      return "Serializing(" + log::redacted_json_error(error) + ")";
    case Kind::kValidation:
      return "Validation(" + text + ")";
  }
  return {};
}

// The views point at string literals, so they stay valid after the error is gone.
std::string_view SecretKeyError::text() const {
  switch (kind) {
    case Kind::kWrongLength:
      return "secret key was the wrong length";
    case Kind::kUnrecognizedVersion:
      return "unrecognized secret key version";
  }
  return {};
}

// std::get throws when payload_ does not hold the type asked for, so a new case has to name the
// type stored with its kind. A bad nonce length of 11 gives Nonce(GcmBadNonceLen(11)).
std::string SymmetricKeyError::to_string() const {
  switch (kind_) {
    case Kind::kRng:
      return "Rng";
    case Kind::kSymmetricKeyBadFields:
      return "SymmetricKeyBadFields(" + std::get<Kid>(payload_).debug_string() + ")";
    case Kind::kSymmetricKeyConstructionParam:
      return "SymmetricKeyConstructionParam";
    case Kind::kInvalidDataToDecrypt:
      return "InvalidDataToDecrypt";
    case Kind::kGcmFailedToEncrypt:
      return "GcmFailedToEncrypt";
    case Kind::kGcmFailedToDecrypt:
      return "GcmFailedToDecrypt";
    case Kind::kNonce:
      return "Nonce(" + std::get<NonceError>(payload_).to_string() + ")";
    case Kind::kJson:
      return "Json(" + log::redacted_json_error(std::get<json::Error>(payload_)) + ")";
    case Kind::kJwk:
      return "Jwk(" + std::get<JwkError>(payload_).to_string() + ")";
    case Kind::kJweb:
      return "Jweb(" + std::get<JweBError>(payload_).to_string() + ")";
  }
  return {};
}

// Gives only the name that written puts in front of the payload. Both to_string and debug_string
// start with it, so changing a name alters both.
std::string_view CryptoError::name(Kind kind) {
  switch (kind) {
    case Kind::kRngError:
      return "RngError";
    case Kind::kMaxExclusiveError:
      return "MaxExclusiveError";
    case Kind::kKeyOperationNotAllowed:
      return "KeyOperationNotAllowed";
    case Kind::kSymmetricKeyBadFields:
      return "SymmetricKeyBadFields";
    case Kind::kSymmetricKeyConstructionParam:
      return "SymmetricKeyConstructionParam";
    case Kind::kBadDerivationAlg:
      return "BadDerivationAlg";
    case Kind::kInvalidDataToDecrypt:
      return "InvalidDataToDecrypt";
    case Kind::kUnexpectedEncryptionVersion:
      return "UnexpectedEncryptionVersion";
    case Kind::kDecryptionHashMismatch:
      return "DecryptionHashMismatch";
    case Kind::kSecretKey:
      return "SecretKey";
    case Kind::kBadEmail:
      return "BadEmail";
    case Kind::kSrpUnknownMethod:
      return "SrpUnknownMethod";
    case Kind::kSrpUnknownAlgorithm:
      return "SrpUnknownAlgorithm";
    case Kind::kSrpBadDecoding:
      return "SrpBadDecoding";
    case Kind::kSrpBadX:
      return "SrpBadX";
    case Kind::kInvalidPbkdf2Iterations:
      return "InvalidPbkdf2Iterations";
    case Kind::kRsaInvalidPublicKey:
      return "RsaInvalidPublicKey";
    case Kind::kRsaEncryptFailed:
      return "RsaEncryptFailed";
    case Kind::kRsaDecryptFailed:
      return "RsaDecryptFailed";
    case Kind::kJwkBadEncoding:
      return "JwkBadEncoding";
    case Kind::kEncData:
      return "EncData";
    case Kind::kGcmBadNonceLen:
      return "GcmBadNonceLen";
    case Kind::kGcmFailedToEncrypt:
      return "GcmFailedToEncrypt";
    case Kind::kGcmFailedToDecrypt:
      return "GcmFailedToDecrypt";
    case Kind::kSigningFailed:
      return "SigningFailed";
    case Kind::kSignatureVerifyFail:
      return "SignatureVerifyFail";
    case Kind::kMismatchedPublicKeyType:
      return "MismatchedPublicKeyType";
    case Kind::kWrongKeyCurve:
      return "WrongKeyCurve";
    case Kind::kWrongKeyType:
      return "WrongKeyType";
    case Kind::kUnknownCurve:
      return "UnknownCurve";
    case Kind::kBadEcKeyFields:
      return "BadEcKeyFields";
    case Kind::kJsonError:
      return "JsonError";
    case Kind::kMasterPassword:
      return "MasterPassword";
    case Kind::kMalformedExportKdf:
      return "MalformedExportKdf";
    case Kind::kSecretBadDecoding:
      return "SecretBadDecoding";
    case Kind::kJwkExportFailure:
      return "JwkExportFailure";
    case Kind::kGenerateSigningKey:
      return "GenerateSigningKey";
    case Kind::kBadDeletionConfirmationPhrase:
      return "BadDeletionConfirmationPhrase";
    case Kind::kUnequalSlices:
      return "UnequalSlices";
  }
  return {};
}

namespace {

// A text in the debug notation: double quotes, escaped as the JSON reader
// describes found strings.
std::string quoted(std::string_view text) {
  constexpr std::string_view kPrefix = "string ";
  // The description is expected to start with the word string and a space; those seven characters
  // are cut off, and a text without them is passed on whole.
  std::string d = json::describe_string(text);
  return d.starts_with(kPrefix) ? d.substr(kPrefix.size()) : d;
}

std::string kid_debug(const Kid& kid) {
  // A UUID kid shows its variant and its quoted value; the others print a bare name.
  if (kid.is_uuid()) return "Uuid(" + quoted(kid.uuid().view()) + ")";
  return kid.debug_string();  // "Mp", "Ap", "Cek"
}

std::string_view secret_key_error_name(const SecretKeyError& e) {
  switch (e.kind) {
    case SecretKeyError::Kind::kWrongLength:
      return "WrongLength";
    case SecretKeyError::Kind::kUnrecognizedVersion:
      return "UnrecognizedVersion";
  }
  return {};
}

// What the text and the debug form write for each payload; the shape around
// it, "Name(payload)", is the same for both.
struct Form {
  std::string_view empty_master_password;
  // These functions return the inner text only; written adds the name and the brackets.
  std::string (*kid)(const Kid&);
  std::string (*text)(std::string_view);
  std::string_view (*secret_key)(const SecretKeyError&);
  std::string_view (*email)(email::EmailAddressError);
  std::string (*enc_data)(const EncDataError&);
  std::string (*json)(const json::Error&);
};

// Lambdas without captures convert to the plain function pointers Form holds; one that captured
// something would not compile here.
const Form kTextForm = {
    "master password was empty",
    [](const Kid& k) { return k.debug_string(); },
    [](std::string_view t) { return std::string(t); },
    [](const SecretKeyError& e) { return e.text(); },
    &email::to_text,
    [](const EncDataError& e) { return e.to_string(); },
    [](const json::Error& e) { return log::redacted_json_error(e); },
};

// Differs from kTextForm in quoting text and in naming variants: an empty master password is
// MasterPassword(Empty) here and MasterPassword(master password was empty) there.
const Form kDebugForm = {
    "Empty",
    &kid_debug,
    &quoted,
    &secret_key_error_name,
    &email::debug_name,
    [](const EncDataError& e) -> std::string {
      // EncDataError::to_string cannot be reused, because the quotes belong inside the inner
      // brackets and that function writes none.
      switch (e.kind) {
        case EncDataError::Kind::kBadEncoding:
          return "BadEncoding(" + quoted(log::redacted_json_error(e.error)) + ")";
        case EncDataError::Kind::kSerializing:
          return "Serializing(" + quoted(log::redacted_json_error(e.error)) + ")";
        case EncDataError::Kind::kValidation:
          return "Validation(" + quoted(e.text) + ")";
      }
      return {};
    },
    // JSON errors stay redacted in the debug form too.
    [](const json::Error& e) { return quoted(log::redacted_json_error(e)); },
};

// Builds the output by payload type; kind supplies the name and otherwise matters only when there
// is no payload. A kWrongKeyCurve error holding kP256 comes out as WrongKeyCurve(P256) in both
// forms.
template <class Payload>
std::string written(CryptoError::Kind kind, const Payload& payload, const Form& form) {
  std::string out(CryptoError::name(kind));
  // Appends to the captured out and returns a copy, so it may run only once per call.
  auto wrap = [&](std::string_view inner) {
    out += '(';
    out += inner;
    out += ')';
    return out;
  };
  return std::visit(
      [&](const auto& p) -> std::string {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, std::monostate>) {
          // kMasterPassword is the one kind without a payload that still prints brackets.
          if (kind == CryptoError::Kind::kMasterPassword) return wrap(form.empty_master_password);
          return out;
        } else if constexpr (std::is_same_v<P, JwkKeyOperation> || std::is_same_v<P, JwkCurve> ||
                             std::is_same_v<P, JwkKeyType>) {
          return wrap(variant_name(p));
        } else if constexpr (std::is_same_v<P, Kid>) {
          return wrap(form.kid(p));
        } else if constexpr (std::is_same_v<P, std::string>) {
          return wrap(form.text(p));
        } else if constexpr (std::is_same_v<P, SecretKeyError>) {
          return wrap(form.secret_key(p));
        } else if constexpr (std::is_same_v<P, email::EmailAddressError>) {
          return wrap(form.email(p));
        } else if constexpr (std::is_same_v<P, std::uint64_t>) {
          return wrap(std::to_string(p));
        } else if constexpr (std::is_same_v<P, RsaDecryptFailure>) {
          // Two kids and an algorithm need labels to be told apart, so this payload is written as
          // named fields in braces and bypasses wrap.
          return out + " { decryption_kid: " + form.kid(p.decryption_kid) +
                 ", specified_kid: " + form.kid(p.specified_kid) +
                 ", alg: " + std::string(variant_name(p.alg)) + " }";
        } else if constexpr (std::is_same_v<P, EncDataError>) {
          return wrap(form.enc_data(p));
        } else {
          // What is left is json::Error. A payload type added to the variant without its own
          // branch also lands here and fails to compile unless it converts to json::Error.
          return wrap(form.json(p));
        }
      },
      payload);
}

}  // namespace

std::string CryptoError::to_string() const { return written(kind_, payload_, kTextForm); }

std::string CryptoError::debug_string() const { return written(kind_, payload_, kDebugForm); }

// Maps the narrower error onto CryptoError, flattening nested errors where CryptoError has a kind
// of its own. The accessors are dereferenced unchecked, so each must yield its payload for the
// matching kind.
CryptoError to_crypto_error(SymmetricKeyError e) {
  using K = SymmetricKeyError::Kind;
  using C = CryptoError::Kind;
  switch (e.kind()) {
    case K::kRng:
      return CryptoError(C::kRngError);
    case K::kSymmetricKeyBadFields:
      return CryptoError::bad_fields(*e.kid());
    case K::kSymmetricKeyConstructionParam:
      return CryptoError(C::kSymmetricKeyConstructionParam);
    case K::kInvalidDataToDecrypt:
      return CryptoError(C::kInvalidDataToDecrypt);
    case K::kGcmFailedToEncrypt:
      return CryptoError(C::kGcmFailedToEncrypt);
    case K::kGcmFailedToDecrypt:
      return CryptoError(C::kGcmFailedToDecrypt);
    // The Nonce layer disappears: an RNG failure becomes the same kRngError as K::kRng, and a bad
    // length of 11 prints as GcmBadNonceLen(11) instead of Nonce(GcmBadNonceLen(11)).
    case K::kNonce: {
      const NonceError& n = *e.nonce_error();
      if (n.kind == NonceError::Kind::kRngError) return CryptoError(C::kRngError);
      return CryptoError::with_number(C::kGcmBadNonceLen, n.length);
    }
    case K::kJson:
      return CryptoError::json(*e.json_error());
    case K::kJwk: {
      const JwkError& j = *e.jwk_error();
      switch (j.kind) {
        case JwkError::Kind::kWrongKeyType:
          return CryptoError::wrong_key_type(j.key_type);
        case JwkError::Kind::kBadEcKeyFields:
          return CryptoError(C::kBadEcKeyFields);
        case JwkError::Kind::kJwkBadEncoding:
          return CryptoError(C::kJwkBadEncoding);
      }
      // Reached only when j.kind is none of its enumerators; control then goes to the final
      // return.
      break;
    }
    // CryptoError has no Jweb kind, so the error becomes an EncData one with the JSON error kept
    // and its text empty.
    case K::kJweb: {
      const JweBError& j = *e.jweb_error();
      // A two-way choice: a third JweBError kind would be reported as kSerializing unless it gets
      // its own branch.
      const auto kind = j.kind == JweBError::Kind::kBadEncoding ? EncDataError::Kind::kBadEncoding
                                                                : EncDataError::Kind::kSerializing;
      return CryptoError::enc_data(EncDataError{kind, j.error, {}});
    }
  }
  return CryptoError(C::kUnequalSlices);  // not reached: every kind returns above
}

std::ostream& operator<<(std::ostream& out, const SymmetricKeyError& e) {
  return out << e.to_string();
}
std::ostream& operator<<(std::ostream& out, const CryptoError& e) { return out << e.to_string(); }

}  // namespace qv::crypto
