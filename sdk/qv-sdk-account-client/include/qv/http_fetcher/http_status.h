// File: qv/http_fetcher/http_status.h
//
// The answers of a service that its clients name by kind: both clients'
// errors (qv/k7/k7_error.h, qv/api_client/api_client_error.h) carry one of
// these, and classify a status the same way.
//
//   qv::http_fetcher::http_status_kind(429);  // HttpStatusKind::kRateLimited
//   qv::http_fetcher::http_status_message(500);  // "internal server error"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::http_fetcher {

enum class HttpStatusKind : uint8_t {
  kNotFound = 0,         // 404
  kConflict = 1,         // 409
  kForbidden = 2,        // 403
  kUnauthenticated = 3,  // 401
  kTimeout = 4,          // 408
  kRateLimited = 5,      // 429
};

// "resource not found", "a conflict occurred on the server", "you don't have
// the right permissions to access this resource", "you are not
// authenticated", "request timeout", "rate limit exceeded".
std::string_view to_text(HttpStatusKind kind);

// The kind of 401, 403, 404, 408, 409 and 429; none for any other status.
std::optional<HttpStatusKind> http_status_kind(uint16_t status);
// What the clients report for a failing status without a kind: "bad request"
// (400), "internal server error" (500), else "unexpected status code in
// response: <status>".
std::string http_status_message(uint16_t status);

}  // namespace qv::http_fetcher
