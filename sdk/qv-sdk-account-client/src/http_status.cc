/*
 * Sorts HTTP status codes into error kinds and supplies the texts. http_status_kind covers the
 * codes that have a kind of their own, and http_status_message words the rest.
 */
#include "qv/http_fetcher/http_status.h"

namespace qv::http_fetcher {

std::string_view to_text(HttpStatusKind kind) {
  switch (kind) {
    case HttpStatusKind::kNotFound:
      return "resource not found";
    case HttpStatusKind::kConflict:
      return "a conflict occurred on the server";
    case HttpStatusKind::kForbidden:
      return "you don't have the right permissions to access this resource";
    case HttpStatusKind::kUnauthenticated:
      return "you are not authenticated";
    case HttpStatusKind::kTimeout:
      return "request timeout";
    case HttpStatusKind::kRateLimited:
      return "rate limit exceeded";
  }
  return "resource not found";
}

std::optional<HttpStatusKind> http_status_kind(uint16_t status) {
  switch (status) {
    case 401:
      return HttpStatusKind::kUnauthenticated;
    case 403:
      return HttpStatusKind::kForbidden;
    case 404:
      return HttpStatusKind::kNotFound;
    case 408:
      return HttpStatusKind::kTimeout;
    case 409:
      return HttpStatusKind::kConflict;
    case 429:
      return HttpStatusKind::kRateLimited;
    // Success codes end up here as well, so an empty result does not by itself mean an error.
    default:
      return std::nullopt;
  }
}

// Does not look at the kinds: 404 would give "unexpected status code in response: 404", so
// http_status_kind has to be asked first.
std::string http_status_message(uint16_t status) {
  if (status == 400) return "bad request";
  if (status == 500) return "internal server error";
  return "unexpected status code in response: " + std::to_string(status);
}

}  // namespace qv::http_fetcher
