// File: qv/sdk/sdk_error.h
//
// The error that crosses the SDK host boundary, written to the host as
// {"name": <kind>, "message": <text>}.
//
//   auto e = qv::sdk::SdkError::internal("invalid client id");
//   std::string json = qv::sdk::write_error_json(e);
//   // {"name":"Internal","message":"invalid client id"}
#pragma once

#include "qv/passwords/generator.h"
#include "qv/secret_reference/secret_reference.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::sdk {

enum class SdkErrorKind : uint8_t {
  kServiceAccountTokenParsing,
  kCustomerManagedSecretParsing,
  kWorkloadKeysetDecryption,
  kAuth,
  kItemApi,
  kResolvingSecretReference,
  kParsingSecretReference,
  kGeneratingPassword,
  kParsingPrivateKey,
  kInvalidConfiguration,
  kUpdatingGroupVaultPermissionsError,
  kRevokingGroupVaultPermissionsError,
  kGettingGroup,
  kDesktopSessionExpired,
  kRateLimitExceeded,
  kInternal,
};
// The kind's name as the host sees it ("Internal", "Auth", ...).
std::string_view to_text(SdkErrorKind kind);

// "encountered the following errors: " + messages joined with "; ".
std::string join_validation_errors(const std::vector<std::string>& messages);

class SdkError {
 public:
  static SdkError internal(std::string text);
  static SdkError invalid_configuration(const std::vector<std::string>& messages);
  static SdkError parsing_secret_reference(secret_reference::SecretReferenceSyntaxError error);
  static SdkError generating_password(passwords::PasswordGeneratorError error);
  // "authentication error: " + the account-server client error's display.
  static SdkError auth(std::string_view display);

  SdkErrorKind kind() const { return kind_; }
  const std::string& message() const { return message_; }

 private:
  SdkError(SdkErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  SdkErrorKind kind_;
  std::string message_;
};

// {"name":"<kind>","message":"<message>"}, compact.
std::string write_error_json(const SdkError& error);

}  // namespace qv::sdk
