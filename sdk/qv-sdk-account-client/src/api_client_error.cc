/*
 * Renders an ApiClientError as text: a status by its own wording, request-library and OIDC
 * failures as a fixed prefix plus detail, a message as its detail alone.
 */
#include "qv/api_client/api_client_error.h"

namespace qv::api_client {

std::string to_text(const ApiClientError& e) {
  switch (e.kind) {
    case ApiClientErrorKind::kStatus:
      return std::string(http_fetcher::to_text(e.status));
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
