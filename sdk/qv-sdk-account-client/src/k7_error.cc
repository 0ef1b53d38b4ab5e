#include "qv/k7/k7_error.h"

namespace qv::k7 {

std::string to_text(const K7ClientError& e) {
  switch (e.kind) {
    case K7ClientErrorKind::kNotFound:
      return "resource not found";
    case K7ClientErrorKind::kConflict:
      return "a conflict occurred on the server. this usually happens due to a race condition in "
             "requests";
    case K7ClientErrorKind::kForbidden:
      return "you don't have the right permissions to access this resource";
    case K7ClientErrorKind::kUnauthenticated:
      return "you are not authenticated";
    case K7ClientErrorKind::kTimeout:
      return "request timeout";
    case K7ClientErrorKind::kRateLimited:
      return "rate limit exceeded";
    case K7ClientErrorKind::kBadServiceAccountToken:
      return "bad service account token, please rotate it: " + e.detail;
    case K7ClientErrorKind::kDeviceSpecific:
      return "the encountered problem is specific to your current device: " + e.detail;
    case K7ClientErrorKind::kRequestLibrary:
      // The host sees this text as it is, "the your" included.
      return "request library compatibility issue, check that the your environment uses compatible "
             "versions: " +
             e.detail;
    case K7ClientErrorKind::kDesktopSessionExpired:
      return "DesktopSessionExpired";
    case K7ClientErrorKind::kMessage:
      return e.detail;
    case K7ClientErrorKind::kSessionTransportLayer:
      return "SessionTransportLayer(" + e.detail + ")";
  }
  return e.detail;
}

K7ClientError session_transport_layer(const crypto_stl::StlError& e) {
  return K7ClientError::with_detail(K7ClientErrorKind::kSessionTransportLayer, e.debug_string());
}

K7ClientError srp_start_error(std::string_view srp_failure) {
  return K7ClientError::message("when starting SRP auth: " + std::string(srp_failure));
}

Status<K7ClientError> k7_status_to_error(uint16_t status) {
  using K = K7ClientErrorKind;
  if (status >= 200 && status <= 299) return {};
  switch (status) {
    case 400:
      return Err(K7ClientError::message("bad request"));
    case 401:
      return Err(K7ClientError::of(K::kUnauthenticated));
    case 403:
      return Err(K7ClientError::of(K::kForbidden));
    case 404:
      return Err(K7ClientError::of(K::kNotFound));
    case 408:
      return Err(K7ClientError::of(K::kTimeout));
    case 409:
      return Err(K7ClientError::of(K::kConflict));
    case 429:
      return Err(K7ClientError::of(K::kRateLimited));
    case 500:
      return Err(K7ClientError::message("internal server error"));
    default:
      return Err(
          K7ClientError::message("unexpected status code in response: " + std::to_string(status)));
  }
}

K7ClientError fetch_error_to_k7_error(const http_fetcher::FetchError& e) {
  switch (e.kind) {
    case http_fetcher::FetchErrorKind::kRequest:
      return K7ClientError::with_detail(K7ClientErrorKind::kRequestLibrary,
                                        "libcurl HTTP client: " + e.redacted_display());
    case http_fetcher::FetchErrorKind::kInjectedRequest:
      return K7ClientError::with_detail(K7ClientErrorKind::kRequestLibrary,
                                        std::string(http_fetcher::kInjectedRequestFailed));
    case http_fetcher::FetchErrorKind::kInternal:
      return K7ClientError::message(e.message);
  }
  return K7ClientError::message(e.message);
}

K7ClientError with_context(std::string_view context, std::string_view cause) {
  std::string text(context);
  text += ": ";
  text += cause;
  return K7ClientError::message(std::move(text));
}

}  // namespace qv::k7
