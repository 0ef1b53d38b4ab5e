#include "qv/service_account/service_account_error.h"

namespace qv::service_account {

std::string to_text(const ServiceAccountTokenError& e) {
  switch (e.kind) {
    case ServiceAccountTokenErrorKind::kInvalidFormat:
      return "service account token had invalid format, please create another token: " + e.detail;
    case ServiceAccountTokenErrorKind::kBase64:
      return "service account token base64 decoding failed, please create another token";
    case ServiceAccountTokenErrorKind::kDeserialization:
      return "service account deserialization failed, please create another token";
  }
  return {};
}

std::string to_text(const CustomerManagedSecretError& e) {
  switch (e.kind) {
    case CustomerManagedSecretErrorKind::kMissingPrefix:
      return "customer managed secret is missing the '" + std::string(kTokenPrefix) + "' prefix";
    case CustomerManagedSecretErrorKind::kBase64:
      return "customer managed secret base64 decoding failed";
    case CustomerManagedSecretErrorKind::kJson:
      return "customer managed secret JSON deserialization failed";
    case CustomerManagedSecretErrorKind::kUnsupportedVersion:
      return "unsupported customer managed secret version: " + std::to_string(e.version);
    case CustomerManagedSecretErrorKind::kUnsupportedKeyType:
      return "unsupported customer managed secret key type";
    case CustomerManagedSecretErrorKind::kKeyHex:
      return "customer managed secret key hex decoding failed";
    case CustomerManagedSecretErrorKind::kAesKey:
      return "customer managed secret AES key construction failed";
    case CustomerManagedSecretErrorKind::kMalformedResourcePath:
      return "customer managed secret resource path is malformed: " + e.path;
  }
  return {};
}

}  // namespace qv::service_account
