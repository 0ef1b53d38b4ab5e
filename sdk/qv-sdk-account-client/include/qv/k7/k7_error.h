// File: qv/k7/k7_error.h
//
// The account-server client's error and its texts.
//
//   auto e = qv::k7::K7ClientError::with_detail(qv::k7::K7ClientErrorKind::kDeviceSpecific,
//   "clock"); qv::k7::to_text(e);  // "the encountered problem is specific to your current device:
//   clock" qv::k7::K7ClientError::message("when starting SRP auth: ...");  // the text alone
#pragma once

#include "qv/crypto_stl/stl.h"
#include "qv/http_fetcher/http_fetcher.h"
#include "qv/http_fetcher/http_status.h"
#include "qv/json/error.h"
#include "qv/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::k7 {

using http_fetcher::HttpStatusKind;

enum class K7ClientErrorKind : uint8_t {
  kStatus = 0,                  // + status
  kBadServiceAccountToken = 1,  // + detail
  kDeviceSpecific = 2,          // + detail
  kRequestLibrary = 3,          // + detail
  kDesktopSessionExpired = 4,
  kMessage = 5,                // the detail alone
  kSessionTransportLayer = 6,  // "SessionTransportLayer(" + the transport error's text + ")"
};

struct K7ClientError {
  K7ClientErrorKind kind = K7ClientErrorKind::kMessage;
  std::string detail;
  HttpStatusKind status = HttpStatusKind::kNotFound;  // of kStatus

  static K7ClientError of(K7ClientErrorKind kind) { return {kind, {}}; }
  static K7ClientError of(HttpStatusKind status) {
    return {K7ClientErrorKind::kStatus, {}, status};
  }
  bool is(HttpStatusKind s) const { return kind == K7ClientErrorKind::kStatus && status == s; }
  static K7ClientError with_detail(K7ClientErrorKind kind, std::string detail) {
    return {kind, std::move(detail)};
  }
  // The free-text variant whose display is the text alone.
  static K7ClientError message(std::string text) {
    return {K7ClientErrorKind::kMessage, std::move(text)};
  }
  friend bool operator==(const K7ClientError&, const K7ClientError&) = default;
};

std::string to_text(const K7ClientError& e);

// A session transport failure: "SessionTransportLayer(" + its debug form + ")".
K7ClientError session_transport_layer(const crypto_stl::StlError& e);

// 200..299 pass; 401, 403, 404, 408, 409 and 429 their kStatus, anything
// else kMessage with http_status_message()'s text.
Status<K7ClientError> k7_status_to_error(uint16_t status);

// A transport failure: the HTTP client's own error as kRequestLibrary (its
// redacted text behind a label naming the client), a fixed message as kMessage.
K7ClientError fetch_error_to_k7_error(const http_fetcher::FetchError& e);

// kMessage "<context>: <cause>".
K7ClientError with_context(std::string_view context, std::string_view cause);
inline K7ClientError with_context(std::string_view context, const K7ClientError& cause) {
  return with_context(context, to_text(cause));
}

// The sign-in's failure to start the SRP exchange: the free-text variant
// "when starting SRP auth: " + the SRP failure's text.
K7ClientError srp_start_error(std::string_view srp_failure);

}  // namespace qv::k7
