/*
 * Builds session errors and renders them as text. The factories flatten a wrapped error to its
 * text at once, so the result holds no reference to the error object. Secure-channel and
 * attestation errors keep the place they were raised, while the others record their caller's
 * through here().
 */
#include "qv/cc_client/errors.h"

namespace qv::cc_client {

using K = CreateSessionErrorKind;

std::string_view to_text(CreateSessionErrorKind kind) {
  switch (kind) {
    case K::kSecureChannel:
      return "SecureChannel";
    case K::kSerialization:
      return "Serialization";
    case K::kAttestationDocumentVerificationFailed:
      return "AttestationDocumentVerificationFailed";
    case K::kReleaseVerificationFailed:
      return "ReleaseVerificationFailed";
    case K::kRootCaFingerprintMismatch:
      return "RootCaFingerprintMismatch";
    case K::kTlogFingerprintMismatch:
      return "TlogFingerprintMismatch";
    case K::kMissingPublicKey:
      return "MissingPublicKey";
    case K::kFetch:
      return "Fetch";
  }
  // Reached only by a value outside the enum, since every enumerator returns above.
  return "";
}

CreateSessionError CreateSessionError::here(CreateSessionErrorKind kind,
                                            std::source_location where) {
  // The default argument is evaluated at the call site, so the place recorded is the caller's.
  // Only a view of the file name is stored, so that text must outlive the error.
  CreateSessionError e;
  e.kind_ = kind;
  e.file_ = where.file_name();
  e.line_ = where.line();
  return e;
}

CreateSessionError CreateSessionError::secure_channel(const cc_channel::SecureChannelError& inner) {
  CreateSessionError e;
  e.kind_ = K::kSecureChannel;
  e.inner_ = inner.to_string();
  e.file_ = inner.file();
  e.line_ = inner.line();
  return e;
}

CreateSessionError CreateSessionError::attestation(const cc_attestation::AttestationError& inner) {
  CreateSessionError e;
  e.kind_ = K::kAttestationDocumentVerificationFailed;
  e.inner_ = inner.to_string();
  e.attestation_kind_ = inner.kind();
  e.file_ = inner.file();
  e.line_ = inner.line();
  return e;
}

CreateSessionError CreateSessionError::release(
    const release_signing::ReleaseVerificationError& inner, std::source_location where) {
  // Passing where on matters: without it, here() would record this line instead of the caller's.
  CreateSessionError e = here(K::kReleaseVerificationFailed, where);
  e.inner_ = inner.to_string();
  e.release_kind_ = inner.kind();
  return e;
}

CreateSessionError CreateSessionError::serialization(const json::Error& inner,
                                                     std::source_location where) {
  // No JSON error kind is stored, so the text is all that remains of the inner error.
  CreateSessionError e = here(K::kSerialization, where);
  e.inner_ = inner.to_string();
  return e;
}

std::string CreateSessionError::kind_text() const {
  std::string out(to_text(kind_));
  // The parentheses depend on the kind alone, so here(kSecureChannel), which sets no inner text,
  // gives "SecureChannel()".
  switch (kind_) {
    case K::kSecureChannel:
    case K::kSerialization:
    case K::kAttestationDocumentVerificationFailed:
    case K::kReleaseVerificationFailed:
      out += "(" + inner_ + ")";
      break;
    case K::kRootCaFingerprintMismatch:
    case K::kTlogFingerprintMismatch:
    case K::kMissingPublicKey:
    case K::kFetch:
      break;
  }
  return out;
}

std::string CreateSessionError::to_string() const {
  // The escapes are the UTF-8 bytes of the arrow. The space after the last one ends it, as a hex
  // escape would otherwise take in the "a" of "at".
  return "CreateSessionError(" + kind_text() + ")\n\xE2\x86\xB3 at " + std::string(file_) + ":" +
         std::to_string(line_);
}

}  // namespace qv::cc_client
