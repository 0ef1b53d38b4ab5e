#include "qv/api_client/api_client_error.h"

namespace qv::api_client {

std::string to_text(const ApiClientError& e) {
  switch (e.kind) {
    case ApiClientErrorKind::kNotFound:
      return "resource not found";
    case ApiClientErrorKind::kConflict:
      return "a conflict occurred on the server";
    case ApiClientErrorKind::kForbidden:
      return "you don't have the right permissions to access this resource";
    case ApiClientErrorKind::kUnauthenticated:
      return "you are not authenticated";
    case ApiClientErrorKind::kTimeout:
      return "request timeout";
    case ApiClientErrorKind::kRateLimited:
      return "rate limit exceeded";
    case ApiClientErrorKind::kRequestLibrary:
      return "request library compatibility issue: " + e.detail;
    case ApiClientErrorKind::kOidc:
      return "OIDC token fetcher failed: " + e.detail;
    case ApiClientErrorKind::kMessage:
      return e.detail;
  }
  return e.detail;
}

}  // namespace qv::api_client
