/*
 * Renders the transport errors as nested text. Each overload switches on its kind, asks the
 * overload of the payload for the inner text and puts the variant's name around it, so a form
 * grows from the inside out. A payload is read only under the kind it belongs to; the other fields
 * just hold defaults.
 */
#include "qv/crypto_stl/stl_error.h"

namespace qv::crypto_stl {
namespace {

// wrapped("Nonce", "RngError") gives "Nonce(RngError)". The inner text is copied, so callers may
// pass a temporary string.
std::string wrapped(std::string_view name, std::string_view inner) {
  std::string out(name);
  out += '(';
  out += inner;
  out += ')';
  return out;
}

}  // namespace

// JSON text enters the debug forms only through this call, so the redaction setting also governs
// the Json and Jweb variants.
std::string debug_text(const CarriedJsonError& e) { return log::redacted_json_error(e.error_class, e.full_form); }

std::string debug_text(const NonceError& e) {
  // The length is shown for this kind alone; a length of 11 gives "GcmBadNonceLen(11)".
  if (e.kind == NonceError::Kind::kGcmBadNonceLen) return wrapped("GcmBadNonceLen", std::to_string(e.length));
  return "RngError";
}

std::string_view debug_text(JwkKeyType t) {
  switch (t) {
    case JwkKeyType::kRsa: return "RSA";
    case JwkKeyType::kOct: return "Oct";
    case JwkKeyType::kEc: return "EC";
    case JwkKeyType::kOkp: return "OKP";
  }
  // Reached only by a value outside the enumerators; the other switches here end in a fallback in
  // the same way.
  return "RSA";
}

std::string debug_text(const JwkError& e) {
  switch (e.kind) {
    case JwkError::Kind::kBadEcKeyFields: return "BadEcKeyFields";
    case JwkError::Kind::kJwkBadEncoding: return "JwkBadEncoding";
    case JwkError::Kind::kWrongKeyType: return wrapped("WrongKeyType", debug_text(e.key_type));
  }
  return "BadEcKeyFields";
}

std::string debug_text(const JwebError& e) {
  return wrapped(e.kind == JwebError::Kind::kBadEncoding ? "BadEncoding" : "Serializing", debug_text(e.json));
}

std::string debug_text(const StlCryptoError& e) {
  using K = StlCryptoError::Kind;
  switch (e.kind) {
    case K::kRng: return "Rng";
    // Uses debug_string because as_str would stop the process if the kid were Cek.
    case K::kSymmetricKeyBadFields: return wrapped("SymmetricKeyBadFields", e.kid.debug_string());
    case K::kSymmetricKeyConstructionParam: return "SymmetricKeyConstructionParam";
    case K::kInvalidDataToDecrypt: return "InvalidDataToDecrypt";
    case K::kGcmFailedToEncrypt: return "GcmFailedToEncrypt";
    case K::kGcmFailedToDecrypt: return "GcmFailedToDecrypt";
    case K::kNonce: return wrapped("Nonce", debug_text(e.nonce));
    case K::kJson: return wrapped("Json", debug_text(e.json));
    case K::kJwk: return wrapped("Jwk", debug_text(e.jwk));
    case K::kJweb: return wrapped("Jweb", debug_text(e.jweb));
  }
  return "Rng";
}

std::string debug_text(const StlEnvelopeError& e) {
  using K = StlEnvelopeError::Kind;
  switch (e.kind) {
    // The purpose text may come from the peer; it stays out of messages.
    case K::kPurpose: return "Purpose(<String>)";
    case K::kPurposeVersion: return wrapped("PurposeVersion", std::to_string(e.version));
    case K::kContentFormat: return "ContentFormat";
    case K::kSessionId: return wrapped("SessionId", crypto::to_text(e.session_id));
  }
  return "ContentFormat";
}

std::string debug_text(const StlError& e) {
  switch (e.kind) {
    // A nonce of 11 bytes passes through three overloads and ends as
    // "Crypto(Nonce(GcmBadNonceLen(11)))".
    case StlError::Kind::kCrypto: return wrapped("Crypto", debug_text(e.crypto));
    case StlError::Kind::kEnvelope: return wrapped("Envelope", debug_text(e.envelope));
    case StlError::Kind::kIncorrectSessionUuid: return "IncorrectSessionUuid";
    case StlError::Kind::kInvalidProcessId: return "InvalidProcessId";
  }
  return "InvalidProcessId";
}

}  // namespace qv::crypto_stl
