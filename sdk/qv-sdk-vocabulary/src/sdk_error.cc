#include "qv/sdk/sdk_error.h"

#include "qv/json/writer.h"

namespace qv::sdk {

std::string_view to_text(SdkErrorKind kind) {
  switch (kind) {
    case SdkErrorKind::kServiceAccountTokenParsing:
      return "ServiceAccountTokenParsing";
    case SdkErrorKind::kCustomerManagedSecretParsing:
      return "CustomerManagedSecretParsing";
    case SdkErrorKind::kWorkloadKeysetDecryption:
      return "WorkloadKeysetDecryption";
    case SdkErrorKind::kAuth:
      return "Auth";
    case SdkErrorKind::kItemApi:
      return "ItemApi";
    case SdkErrorKind::kResolvingSecretReference:
      return "ResolvingSecretReference";
    case SdkErrorKind::kParsingSecretReference:
      return "ParsingSecretReference";
    case SdkErrorKind::kGeneratingPassword:
      return "GeneratingPassword";
    case SdkErrorKind::kParsingPrivateKey:
      return "ParsingPrivateKey";
    case SdkErrorKind::kInvalidConfiguration:
      return "InvalidConfiguration";
    case SdkErrorKind::kUpdatingGroupVaultPermissionsError:
      return "UpdatingGroupVaultPermissionsError";
    case SdkErrorKind::kRevokingGroupVaultPermissionsError:
      return "RevokingGroupVaultPermissionsError";
    case SdkErrorKind::kGettingGroup:
      return "GettingGroup";
    case SdkErrorKind::kDesktopSessionExpired:
      return "DesktopSessionExpired";
    case SdkErrorKind::kRateLimitExceeded:
      return "RateLimitExceeded";
    case SdkErrorKind::kInternal:
      return "Internal";
  }
  return "Internal";
}

std::string join_validation_errors(const std::vector<std::string>& messages) {
  std::string out = "encountered the following errors: ";
  for (size_t i = 0; i < messages.size(); ++i) {
    if (i) out += "; ";
    out += messages[i];
  }
  return out;
}

SdkError SdkError::service_account_token_parsing(
    const service_account::ServiceAccountTokenError& e) {
  // Two blanks after the colon: the host sees the text as it is.
  return {
      SdkErrorKind::kServiceAccountTokenParsing,
      "invalid service account token, please make sure you provide a valid service account token "
      "as parameter:  " +
          service_account::to_text(e)};
}

SdkError SdkError::customer_managed_secret_parsing(
    const service_account::CustomerManagedSecretError& e) {
  return {SdkErrorKind::kCustomerManagedSecretParsing,
          "invalid customer managed secret: " + service_account::to_text(e)};
}

SdkError SdkError::workload_keyset_decryption(const service_account::WorkloadKeysetError& e) {
  return {SdkErrorKind::kWorkloadKeysetDecryption,
          "workload keyset decryption failed: " + e.to_string()};
}

SdkError SdkError::auth(const k7::K7ClientError& e) { return auth(k7::to_text(e)); }

SdkError SdkError::auth(std::string_view display) {
  return {SdkErrorKind::kAuth, "authentication error: " + std::string(display)};
}

SdkError SdkError::item_api(std::string text) { return {SdkErrorKind::kItemApi, std::move(text)}; }

SdkError SdkError::item_api(const api_client::ApiClientError& e) {
  return {SdkErrorKind::kItemApi, api_client::to_text(e)};
}

SdkError SdkError::resolving_secret_reference(std::string_view text) {
  return {SdkErrorKind::kResolvingSecretReference,
          "error resolving secret reference: " + std::string(text)};
}

SdkError SdkError::parsing_secret_reference(std::string_view text) {
  return {SdkErrorKind::kParsingSecretReference,
          "the secret reference could not be parsed: " + std::string(text)};
}

SdkError SdkError::generating_password(passwords::PasswordGeneratorError error) {
  return {SdkErrorKind::kGeneratingPassword,
          "error generating password: " + std::string(passwords::to_text(error))};
}

SdkError SdkError::parsing_private_key() {
  return {SdkErrorKind::kParsingPrivateKey, "error parsing private key"};
}

SdkError SdkError::invalid_configuration(const std::vector<std::string>& messages) {
  return {SdkErrorKind::kInvalidConfiguration,
          "invalid user input: " + join_validation_errors(messages)};
}

SdkError SdkError::updating_group_vault_permissions(const k7::K7ClientError& e) {
  return {SdkErrorKind::kUpdatingGroupVaultPermissionsError,
          "error updating group vault permissions: " + k7::to_text(e)};
}

SdkError SdkError::revoking_group_vault_permissions(const k7::K7ClientError& e) {
  return {SdkErrorKind::kRevokingGroupVaultPermissionsError,
          "error revoking group vault permissions: " + k7::to_text(e)};
}

SdkError SdkError::getting_group(const k7::K7ClientError& e) {
  return {SdkErrorKind::kGettingGroup, "error getting group: " + k7::to_text(e)};
}

SdkError SdkError::desktop_session_expired(std::string text) {
  return {SdkErrorKind::kDesktopSessionExpired, std::move(text)};
}

SdkError SdkError::rate_limit_exceeded(std::string text) {
  return {SdkErrorKind::kRateLimitExceeded, std::move(text)};
}

SdkError SdkError::internal(std::string text) { return {SdkErrorKind::kInternal, std::move(text)}; }

std::string write_error_json(const SdkError& error) {
  std::string out;
  out.reserve(error.message().size() + 40);
  out += "{\"name\":";
  json::write_escaped(out, to_text(error.kind()));
  out += ",\"message\":";
  json::write_escaped(out, error.message());
  out += '}';
  return out;
}

}  // namespace qv::sdk
