// File: qv/api_client/api_client_error.h
//
// The error of the client of the newer services (token exchange, workload
// keysets, credential broker) and its texts.
//
//   qv::api_client::to_text({qv::api_client::ApiClientErrorKind::kOidc, "no token"});
//   // "OIDC token fetcher failed: no token"
#pragma once

#include <cstdint>
#include <string>

namespace qv::api_client {

enum class ApiClientErrorKind : uint8_t {
  kNotFound = 0,
  kConflict = 1,
  kForbidden = 2,
  kUnauthenticated = 3,
  kTimeout = 4,
  kRateLimited = 5,
  kRequestLibrary = 6,  // + detail
  kOidc = 7,            // + detail
  kMessage = 8,         // the detail alone
};

struct ApiClientError {
  ApiClientErrorKind kind = ApiClientErrorKind::kMessage;
  std::string detail;
  friend bool operator==(const ApiClientError&, const ApiClientError&) = default;
};

std::string to_text(const ApiClientError& e);

}  // namespace qv::api_client
