// File: qv/cc_client/errors.h
//
// The errors of establishing an enclave session and of the session
// manager's HTTP exchanges. Neither leaves the confidential-computing
// request, which turns every failure into one fixed message; they carry
// what a developer needs while debugging: the kind, the inner error and the
// place it was raised. No backtrace is captured.
//
//   CreateSessionError::here(CreateSessionErrorKind::kFetch).to_string()
//   // "CreateSessionError(Fetch)\n↳ at .../session.cc:120"
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "qv/cc_attestation/attestation.h"
#include "qv/cc_channel/error.h"
#include "qv/http_fetcher/http_fetcher.h"
#include "qv/json/error.h"
#include "qv/release_signing/release_signing.h"

namespace qv::cc_client {

enum class CreateSessionErrorKind {
  kSecureChannel,                          // a secure-channel error
  kSerialization,                          // a JSON error
  kAttestationDocumentVerificationFailed,  // an attestation error
  kReleaseVerificationFailed,              // a release-verification error
  kRootCaFingerprintMismatch,
  kTlogFingerprintMismatch,
  kMissingPublicKey,
  kFetch,
};
std::string_view to_text(CreateSessionErrorKind kind);

class CreateSessionError {
 public:
  static CreateSessionError here(CreateSessionErrorKind kind,
                                 std::source_location where = std::source_location::current());
  // The wrapped error's own location is kept.
  static CreateSessionError secure_channel(const cc_channel::SecureChannelError& e);
  static CreateSessionError attestation(const cc_attestation::AttestationError& e);
  static CreateSessionError release(const release_signing::ReleaseVerificationError& e,
                                    std::source_location where = std::source_location::current());
  static CreateSessionError serialization(
      const json::Error& e, std::source_location where = std::source_location::current());

  CreateSessionErrorKind kind() const noexcept { return kind_; }
  // The inner error's text, for the four kinds that carry one.
  const std::string& inner() const noexcept { return inner_; }
  // The attestation or release error's kind, when it carries one.
  std::optional<cc_attestation::AttestationErrorKind> attestation_kind() const noexcept {
    return attestation_kind_;
  }
  std::optional<release_signing::ReleaseVerificationErrorKind> release_kind() const noexcept {
    return release_kind_;
  }
  // The kind's text: "Fetch", "SecureChannel(<inner>)".
  std::string kind_text() const;
  // "CreateSessionError(<kind text>)\n↳ at <file>:<line>"
  std::string to_string() const;

 private:
  CreateSessionErrorKind kind_ = CreateSessionErrorKind::kFetch;
  std::string inner_;
  std::optional<cc_attestation::AttestationErrorKind> attestation_kind_;
  std::optional<release_signing::ReleaseVerificationErrorKind> release_kind_;
  std::string_view file_;
  std::uint32_t line_ = 0;
};

enum class SessionBridgeErrorKind { kTransport, kUnsuccessfulStatus, kJson };

struct SessionBridgeError {
  SessionBridgeErrorKind kind;
  std::optional<http_fetcher::FetchError> transport;  // kTransport
  std::optional<json::Error> json;                    // kJson
};

}  // namespace qv::cc_client
