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

}  // namespace qv::k7
