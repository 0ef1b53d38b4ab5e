/*
 * Checks the exact text that to_text gives for a table of client errors. Errors made from an HTTP
 * status have a fixed sentence, the request library and OIDC kinds put a prefix before the detail
 * they carry, and the message kind shows its detail alone.
 */
#include "qv/api_client/api_client_error.h"

#include <gtest/gtest.h>

namespace qv::api_client {
namespace {

TEST(ApiClientError, Texts) {
  using K = ApiClientErrorKind;
  using S = HttpStatusKind;
  struct Case {
    ApiClientError e;
    const char* text;
  };
  const Case kCases[] = {
      {ApiClientError::of(S::kNotFound), "resource not found"},
      {ApiClientError::of(S::kConflict), "a conflict occurred on the server"},
      {ApiClientError::of(S::kForbidden),
       "you don't have the right permissions to access this resource"},
      {ApiClientError::of(S::kUnauthenticated), "you are not authenticated"},
      {ApiClientError::of(S::kTimeout), "request timeout"},
      {ApiClientError::of(S::kRateLimited), "rate limit exceeded"},
      {{K::kRequestLibrary, "tls"}, "request library compatibility issue: tls"},
      {{K::kOidc, "no token"}, "OIDC token fetcher failed: no token"},
      {{K::kMessage, "free"}, "free"},
  };
  for (const Case& c : kCases) EXPECT_EQ(to_text(c.e), c.text);
}

}  // namespace
}  // namespace qv::api_client
