// File: qv/service_account/service_account_error.h
//
// Errors of service-account credentials: the token, the customer managed
// secret and the workload keyset, with their texts.
//
//   qv::service_account::to_text({qv::service_account::ServiceAccountTokenErrorKind::kBase64});
//   // "service account token base64 decoding failed, please create another token"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qv/crypto/keychain.h"
#include "qv/encoding/encoding.h"
#include "qv/json/error.h"

namespace qv::service_account {

// The four characters that begin every service-account token and customer
// managed secret.
inline constexpr std::string_view kTokenPrefix = "qvs_";

enum class ServiceAccountTokenErrorKind : uint8_t { kInvalidFormat, kBase64, kDeserialization };
struct ServiceAccountTokenError {
  ServiceAccountTokenErrorKind kind = ServiceAccountTokenErrorKind::kInvalidFormat;
  std::string detail;  // kInvalidFormat
  // Where the payload stopped decoding (kBase64), and the JSON reader's error
  // (kDeserialization); neither appears in the text.
  std::optional<encoding::DecodeError> base64 = std::nullopt;
  std::optional<json::Error> json = std::nullopt;
};
std::string to_text(const ServiceAccountTokenError& e);

enum class CustomerManagedSecretErrorKind : uint8_t {
  kMissingPrefix,
  kBase64,
  kJson,
  kUnsupportedVersion,
  kUnsupportedKeyType,
  kKeyHex,
  kAesKey,
  kMalformedResourcePath,
};
struct CustomerManagedSecretError {
  CustomerManagedSecretErrorKind kind = CustomerManagedSecretErrorKind::kMissingPrefix;
  uint32_t version = 0;  // kUnsupportedVersion
  std::string path;      // kMalformedResourcePath
};
std::string to_text(const CustomerManagedSecretError& e);

// Workload keysets fail with the crypto layer's own error; its text is its
// structural form ("UnexpectedKeysetCount(2)", "Crypto(...)").
using WorkloadKeysetError = crypto::WorkloadKeysetError;

}  // namespace qv::service_account
