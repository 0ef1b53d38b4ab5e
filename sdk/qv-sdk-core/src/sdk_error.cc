#include "qv/sdk/sdk_error.h"

#include "qv/json/writer.h"

namespace qv::sdk {

std::string_view to_text(SdkErrorKind kind) {
  switch (kind) {
    case SdkErrorKind::kServiceAccountTokenParsing: return "ServiceAccountTokenParsing";
    case SdkErrorKind::kCustomerManagedSecretParsing: return "CustomerManagedSecretParsing";
    case SdkErrorKind::kWorkloadKeysetDecryption: return "WorkloadKeysetDecryption";
    case SdkErrorKind::kAuth: return "Auth";
    case SdkErrorKind::kItemApi: return "ItemApi";
    case SdkErrorKind::kResolvingSecretReference: return "ResolvingSecretReference";
    case SdkErrorKind::kParsingSecretReference: return "ParsingSecretReference";
    case SdkErrorKind::kGeneratingPassword: return "GeneratingPassword";
    case SdkErrorKind::kParsingPrivateKey: return "ParsingPrivateKey";
    case SdkErrorKind::kInvalidConfiguration: return "InvalidConfiguration";
    case SdkErrorKind::kUpdatingGroupVaultPermissionsError: return "UpdatingGroupVaultPermissionsError";
    case SdkErrorKind::kRevokingGroupVaultPermissionsError: return "RevokingGroupVaultPermissionsError";
    case SdkErrorKind::kGettingGroup: return "GettingGroup";
    case SdkErrorKind::kDesktopSessionExpired: return "DesktopSessionExpired";
    case SdkErrorKind::kRateLimitExceeded: return "RateLimitExceeded";
    case SdkErrorKind::kInternal: return "Internal";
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

SdkError SdkError::internal(std::string text) { return {SdkErrorKind::kInternal, std::move(text)}; }

SdkError SdkError::invalid_configuration(const std::vector<std::string>& messages) {
  return {SdkErrorKind::kInvalidConfiguration,
          "invalid user input: " + join_validation_errors(messages)};
}

SdkError SdkError::parsing_secret_reference(secret_reference::SecretReferenceSyntaxError error) {
  return {SdkErrorKind::kParsingSecretReference,
          "the secret reference could not be parsed: " + std::string(to_text(error))};
}

SdkError SdkError::generating_password(passwords::PasswordGeneratorError error) {
  return {SdkErrorKind::kGeneratingPassword,
          "error generating password: " + std::string(passwords::to_text(error))};
}

SdkError SdkError::auth(std::string_view display) {
  return {SdkErrorKind::kAuth, "authentication error: " + std::string(display)};
}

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
