#include "qv/api_client/api_client_error.h"

#include <gtest/gtest.h>

namespace qv::api_client {
namespace {

TEST(ApiClientError, Texts) {
  using K = ApiClientErrorKind;
  struct Case {
    ApiClientError e;
    const char* text;
  };
  const Case kCases[] = {
      {{K::kNotFound, ""}, "resource not found"},
      {{K::kConflict, ""}, "a conflict occurred on the server"},
      {{K::kForbidden, ""}, "you don't have the right permissions to access this resource"},
      {{K::kUnauthenticated, ""}, "you are not authenticated"},
      {{K::kTimeout, ""}, "request timeout"},
      {{K::kRateLimited, ""}, "rate limit exceeded"},
      {{K::kRequestLibrary, "tls"}, "request library compatibility issue: tls"},
      {{K::kOidc, "no token"}, "OIDC token fetcher failed: no token"},
      {{K::kMessage, "free"}, "free"},
  };
  for (const Case& c : kCases) EXPECT_EQ(to_text(c.e), c.text);
}

}  // namespace
}  // namespace qv::api_client
