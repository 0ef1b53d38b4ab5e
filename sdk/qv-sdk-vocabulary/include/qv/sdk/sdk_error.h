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
#include "qv/k7/k7_error.h"
#include "qv/passwords/generator.h"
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
// text), built once when the error is made. The items' errors (item API,
// secret references) become one through qv/item_api/to_sdk_error.h, which
// hands their texts to the factories taking a text.
class SdkError {
 public:
  static SdkError service_account_token_parsing(const service_account::ServiceAccountTokenError& e);
  static SdkError customer_managed_secret_parsing(
      const service_account::CustomerManagedSecretError& e);
  static SdkError workload_keyset_decryption(const service_account::WorkloadKeysetError& e);
  static SdkError auth(const k7::K7ClientError& e);
  // "authentication error: " + an account-server client error's display.
  static SdkError auth(std::string_view display);
  // The item-API error's text as it is.
  static SdkError item_api(std::string text);
  static SdkError item_api(const api_client::ApiClientError& e);
  // "error resolving secret reference: " + the resolve error's text.
  static SdkError resolving_secret_reference(std::string_view text);
  // "the secret reference could not be parsed: " + the syntax error's text.
  static SdkError parsing_secret_reference(std::string_view text);
  static SdkError generating_password(passwords::PasswordGeneratorError error);
  static SdkError parsing_private_key();
  static SdkError invalid_configuration(const std::vector<std::string>& messages);
  static SdkError updating_group_vault_permissions(const k7::K7ClientError& e);
  static SdkError revoking_group_vault_permissions(const k7::K7ClientError& e);
  static SdkError getting_group(const k7::K7ClientError& e);
  // The item-API error's text as it is, for both.
  static SdkError desktop_session_expired(std::string text);
  static SdkError rate_limit_exceeded(std::string text);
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
