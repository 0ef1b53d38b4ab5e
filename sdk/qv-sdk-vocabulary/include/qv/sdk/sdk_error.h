// File: qv/sdk/sdk_error.h
//
// The error that crosses the SDK host boundary, written to the host as
// {"name": <kind>, "message": <text>}.
//
//   auto e = qv::sdk::SdkError::internal("invalid client id");
//   std::string json = qv::sdk::write_error_json(e);
//   // {"name":"Internal","message":"invalid client id"}
#pragma once

#include "qv/api_client/api_client_error.h"
#include "qv/item_api/item_api_error.h"
#include "qv/k7/k7_error.h"
#include "qv/passwords/generator.h"
#include "qv/secret_reference/resolve_error.h"
#include "qv/secret_reference/secret_reference.h"
#include "qv/service_account/service_account_error.h"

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

// The kind and its message (the kind's prefix, then the wrapped error's
// text), built once when the error is made.
class SdkError {
 public:
  static SdkError service_account_token_parsing(const service_account::ServiceAccountTokenError& e);
  static SdkError customer_managed_secret_parsing(
      const service_account::CustomerManagedSecretError& e);
  static SdkError workload_keyset_decryption(const service_account::WorkloadKeysetError& e);
  static SdkError auth(const k7::K7ClientError& e);
  // "authentication error: " + an account-server client error's display.
  static SdkError auth(std::string_view display);
  static SdkError item_api(const item_api::ItemApiError& e);
  static SdkError item_api(const api_client::ApiClientError& e);
  static SdkError resolving_secret_reference(
      const secret_reference::SecretReferenceResolveError& e);
  static SdkError parsing_secret_reference(secret_reference::SecretReferenceSyntaxError error);
  static SdkError generating_password(passwords::PasswordGeneratorError error);
  static SdkError parsing_private_key();
  static SdkError invalid_configuration(const std::vector<std::string>& messages);
  static SdkError updating_group_vault_permissions(const k7::K7ClientError& e);
  static SdkError revoking_group_vault_permissions(const k7::K7ClientError& e);
  static SdkError getting_group(const k7::K7ClientError& e);
  static SdkError desktop_session_expired(const item_api::ItemApiError& e);
  static SdkError rate_limit_exceeded(const item_api::ItemApiError& e);
  static SdkError internal(std::string text);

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
