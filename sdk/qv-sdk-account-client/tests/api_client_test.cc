/*
 * Pins down the small functions around the API client: statuses, transport failures and token
 * failures become client errors, and headers, base URLs, device statuses and host classes are
 * worked out from plain values. No request is sent; the one client built here has a null second
 * argument and is asked only for its host class and its access token.
 */
#include "qv/api_client/api_client.h"

#include <gtest/gtest.h>

namespace qv::api_client {
namespace {

TEST(ApiClient, StatusesToErrors) {
  // An empty text stands for success. The rows sit on the edges of the success range, so 299
  // passes and 300 fails, and a status without a sentence of its own, such as 502, gets the
  // general text with its number.
  const std::pair<uint16_t, std::string> cases[] = {
      {200, ""},
      {299, ""},
      {300, "unexpected status code in response: 300"},
      {400, "bad request"},
      {401, "you are not authenticated"},
      {403, "you don't have the right permissions to access this resource"},
      {404, "resource not found"},
      {408, "request timeout"},
      {409, "a conflict occurred on the server"},
      {429, "rate limit exceeded"},
      {500, "internal server error"},
      {502, "unexpected status code in response: 502"},
  };
  for (const auto& [status, text] : cases) {
    SCOPED_TRACE(status);
    auto r = api_status_to_error(status);
    EXPECT_EQ(r ? std::string() : to_text(r.error()), text);
  }
}

TEST(ApiClient, FailureMappings) {
  http_fetcher::FetchError internal{http_fetcher::FetchErrorKind::kInternal, "body too large"};
  EXPECT_EQ(to_text(injected_fetch_error_2(internal)), "body too large");
  http_fetcher::FetchError request{http_fetcher::FetchErrorKind::kRequest, "connect failed"};
  // A request failure changes kind and gains prefixes, while the internal one above keeps its bare
  // message.
  EXPECT_EQ(injected_fetch_error_2(request).kind, ApiClientErrorKind::kRequestLibrary);
  EXPECT_EQ(
      to_text(injected_fetch_error_2(request)),
      "request library compatibility issue: libcurl HTTP client: error issuing the request with "
      "http: connect failed");

  EXPECT_EQ(to_text(authn_token_status_error({AuthnTokenError::Kind::kClient, "no token"})),
            "authn token client: no token");
  AuthnTokenError status{AuthnTokenError::Kind::kStatus};
  status.status = 503;
  EXPECT_EQ(to_text(authn_token_status_error(status)), "authn token service returned status 503");
}

TEST(ApiClient, HeadersUrlsAndNames) {
  http_fetcher::HeaderMap headers{{"Authorization", "Basic x"}, {"Accept", "*/*"}};
  api_request_add_bearer_authorization(headers, "tok");
  EXPECT_EQ(headers.size(), 2u);
  // The bearer value replaces the Basic one instead of joining it: two headers before, two after.
  EXPECT_EQ(headers.at("Authorization"), "Bearer tok");
  EXPECT_EQ(api_base_url_from_host("api.example.com"), "https://api.example.com/");
  EXPECT_EQ(capability_type_name(), "environment-variables");

  EXPECT_EQ(read_device_status("ok").value(), DeviceStatus::kOk);
  EXPECT_EQ(read_device_status("device-deleted").value(), DeviceStatus::kDeleted);
  // Matching is case-sensitive, and the error quotes the input as given.
  EXPECT_EQ(read_device_status("OK").error().message(),
            "unknown variant `OK`, expected one of `ok`, `device-not-registered`, "
            "`device-deleted`");

  auto url = url::parse("https://eu.quorvane.com/").value();
  ApiClient client(url, nullptr);
  EXPECT_EQ(client.host_class(), 2);
  EXPECT_EQ(classify_service_host(url::parse("https://x.quorvane.dev").value()), 1);
  // The domain must match on a whole label: this host ends in the same letters but gets class 0.
  EXPECT_EQ(classify_service_host(url::parse("https://notquorvane.com").value()), 0);
  EXPECT_FALSE(client.access_token().has_value());
  client.set_access_token("abc");
  EXPECT_EQ(client.access_token().value(), "abc");
}

}  // namespace
}  // namespace qv::api_client
