#include "qv/k7/k7_error.h"

namespace qv::k7 {

std::string to_text(const K7ClientError& e) {
  switch (e.kind) {
    case K7ClientErrorKind::kStatus:
      // The account server's conflicts mostly come from requests racing.
      if (e.status == HttpStatusKind::kConflict)
        return std::string(http_fetcher::to_text(e.status)) +
               ". this usually happens due to a race condition in requests";
      return std::string(http_fetcher::to_text(e.status));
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
  if (status >= 200 && status <= 299) return {};
  if (auto kind = http_fetcher::http_status_kind(status)) return Err(K7ClientError::of(*kind));
  return Err(K7ClientError::message(http_fetcher::http_status_message(status)));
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
