// File: qv/api_client/api_client_error.h
//
// The error of the client of the newer services (token exchange, workload
// keysets, credential broker) and its texts.
//
//   qv::api_client::to_text({qv::api_client::ApiClientErrorKind::kOidc, "no token"});
//   // "OIDC token fetcher failed: no token"
#pragma once

#include "qv/http_fetcher/http_status.h"

#include <cstdint>
#include <string>

namespace qv::api_client {

using http_fetcher::HttpStatusKind;

enum class ApiClientErrorKind : uint8_t {
  kStatus = 0,          // + status
  kRequestLibrary = 1,  // + detail
  kOidc = 2,            // + detail
  kMessage = 3,         // the detail alone
};

struct ApiClientError {
  ApiClientErrorKind kind = ApiClientErrorKind::kMessage;
  std::string detail;
  HttpStatusKind status = HttpStatusKind::kNotFound;  // of kStatus

  static ApiClientError of(HttpStatusKind status) {
    return {ApiClientErrorKind::kStatus, {}, status};
  }
  bool is(HttpStatusKind s) const { return kind == ApiClientErrorKind::kStatus && status == s; }
  friend bool operator==(const ApiClientError&, const ApiClientError&) = default;
};

std::string to_text(const ApiClientError& e);

}  // namespace qv::api_client
