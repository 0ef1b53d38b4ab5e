/*
 * Runs the K7 client against a fake fetcher that hands back queued answers or failures and records
 * the requests it receives. Tests that expect the client to reach the network queue an outcome
 * first, send, and then check the decoded result, the error text or the recorded request. The
 * status mapping, method check, URL splitting and redaction helpers are also called directly,
 * without a client.
 */
#include "qv/k7/k7_client.h"

#include <gtest/gtest.h>

#include "fake_fetcher.h"

namespace qv::k7 {
namespace {

using testing::FakeFetcher;

// The pointer is taken by value and moved into the connection, so the test's own pointer stays
// valid for queueing answers and reading what was sent. The header map supplies a connection-level
// default that counts towards the header total checked below.
K7Connection connection_with(std::shared_ptr<FakeFetcher> fetcher) {
  return K7Connection{"qvua", "ua", "Quorvane SDK/1.2.3", std::move(fetcher),
                      HeaderMap{{"QV-Data-Consistency", "eventual"}}};
}

// A record with no fields: "{}" is enough to decode it, while a valid JSON value that is not an
// object, such as 5, is a data error. The static description is built on the first call and shared
// after that.
struct Empty {
  static const json::Record<Empty>& json() {
    static const auto r = json::Record<Empty>("Empty");
    return r;
  }
};

TEST(K7Client, StatusMapping) {
  // 299 and 300 sit on either side of the success boundary. Codes without a text of their own,
  // such as 302 and 502, fall back to a generic message that carries the number.
  const std::pair<uint16_t, std::string> cases[] = {
      {200, ""},
      {204, ""},
      {299, ""},
      {300, "unexpected status code in response: 300"},
      {302, "unexpected status code in response: 302"},
      {400, "bad request"},
      {401, "you are not authenticated"},
      {403, "you don't have the right permissions to access this resource"},
      {404, "resource not found"},
      {408, "request timeout"},
      {409,
       "a conflict occurred on the server. this usually happens due to a race condition in "
       "requests"},
      {429, "rate limit exceeded"},
      {500, "internal server error"},
      {502, "unexpected status code in response: 502"},
  };
  for (const auto& [status, text] : cases) {
    SCOPED_TRACE(status);
    auto r = k7_status_to_error(status);
    // Success is compared as an empty string, so one table covers both outcomes and error() is
    // read only when there is an error.
    EXPECT_EQ(r ? std::string() : to_text(r.error()), text);
  }
}

TEST(K7Client, HeaderPrecedenceAndUrl) {
  auto fetcher = std::make_shared<FakeFetcher>();
  // The line break after the value must be tolerated; trailing whitespace is not trailing data.
  fetcher->answer(200, "{}\r\n");
  fetcher->answer(200, "{}");
  K7Client client{connection_with(fetcher), "https://example.com", nullptr};
  client.connection.headers.insert_or_assign("X-Extra", "connection");
  // These caller values clash with headers that the client or connection sets, one of them in
  // another letter case. The connection's values must win, while Accept, which clashes with
  // nothing, must pass through.
  HeaderMap route{{"user-agent", "caller"},
                  {"X-Marrowind-Client", "caller"},
                  {"X-Extra", "caller"},
                  {"Accept", "application/json"}};
  auto r = send_unauthenticated_request<Empty>(client, "POST", {"api", "v3", "auth", "start"},
                                               route, bytes_of("{}"));
  ASSERT_TRUE(r.has_value()) << to_text(r.error());
  client.sign_in_address = "https://example.com/";
  ASSERT_TRUE(send_unauthenticated_request<Empty>(client, "GET", {"api", "v1", "x y"}, {}, {}));

  const auto seen = fetcher->seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].url, "https://example.com/api/v3/auth/start");
  EXPECT_EQ(seen[0].body, "{}");
  const HeaderMap& h = seen[0].headers;
  EXPECT_EQ(h.at("User-Agent"), "ua");  // one entry, whatever the caller's letter case
  EXPECT_EQ(h.at("QV-User-Agent"), "qvua");
  EXPECT_EQ(h.at("X-Marrowind-Client"), "Quorvane SDK/1.2.3");
  EXPECT_EQ(h.at("X-Extra"), "connection");
  EXPECT_EQ(h.at("QV-Data-Consistency"), "eventual");
  EXPECT_EQ(h.at("Accept"), "application/json");
  // The client was built with a null throttle token, so the header is left out entirely.
  EXPECT_EQ(h.count("QV-Throttling-Token"), 0u);
  // Four connection headers, X-Extra and Accept make six. A clash resolved by adding a second
  // spelling of User-Agent would make seven.
  EXPECT_EQ(h.size(), 6u);
  // The same URL with or without the final slash; segments are escaped.
  EXPECT_EQ(seen[1].url, "https://example.com/api/v1/x%20y");
}

TEST(K7Client, MethodAndBodyChecksSendNothing) {
  auto fetcher = std::make_shared<FakeFetcher>();
  K7Client client{connection_with(fetcher), "https://example.com/", nullptr};
  struct Case {
    const char* method;
    std::string body;
    const char* error;  // empty: accepted
  };
  // No answer is queued for these sends, since each must be refused before the fetcher is called.
  const Case cases[] = {
      {"HEAD", "", "unsupported http method"},
      {"OPTIONS", "", "unsupported http method"},
      {"GET", "x", "request body unsupported for http method"},
      {"DELETE", "x", "request body unsupported for http method"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    auto r = send_unauthenticated_bytes(client, c.method, {"a"}, {}, bytes_of(c.body));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(to_text(r.error()), c.error);
  }
  EXPECT_TRUE(fetcher->seen().empty());
  // A body is optional for POST, PUT and PATCH, so all five methods pass without one; the second
  // loop leaves out GET and DELETE.
  for (const char* m : {"GET", "DELETE", "POST", "PUT", "PATCH"})
    EXPECT_TRUE(check_method_and_body(m, false).has_value()) << m;
  for (const char* m : {"POST", "PUT", "PATCH"})
    EXPECT_TRUE(check_method_and_body(m, true).has_value()) << m;
}

TEST(K7Client, AnswersThatDoNotRead) {
  auto fetcher = std::make_shared<FakeFetcher>();
  K7Client client{connection_with(fetcher), "https://example.com/", nullptr};
  const std::string ctx(kUnauthenticatedDecodeContext);
  struct Case {
    uint16_t status;
    std::string body;
    std::string error;
  };
  // Decode failures carry the context prefix, but a 404 does not, because the status is judged
  // before the body is read as JSON. A 204 counts as success by status and still fails here, as an
  // empty body holds no value. In "{} a" the stray letter is the fourth character, hence column 4.
  const Case cases[] = {
      {204, "", ctx + ": EOF while parsing a value at line 1 column 0"},
      {200, "{} a", ctx + ": trailing characters at line 1 column 4"},
      {200, "5", ctx + ": <redacted json data error>"},
      {404, "{}", "resource not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    fetcher->answer(c.status, c.body);
    auto r = send_unauthenticated_request<Empty>(client, "GET", {"a"}, {}, {});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(to_text(r.error()), c.error);
  }
  // An internal fetch error keeps its text unchanged, unlike the request error below, which is
  // wrapped in the request library message.
  fetcher->fail({http_fetcher::FetchErrorKind::kInternal, "response body too large"});
  auto r = send_unauthenticated_bytes(client, "GET", {"a"}, {}, {});
  EXPECT_EQ(to_text(r.error()), "response body too large");
  http_fetcher::FetchError connect{http_fetcher::FetchErrorKind::kRequest, "connect failed"};
  // The URL is set on the error so that the exact text comparison below proves it is left out.
  connect.url = "https://secret.example/path";
  fetcher->fail(connect);
  r = send_unauthenticated_bytes(client, "GET", {"a"}, {}, {});
  EXPECT_EQ(r.error().kind, K7ClientErrorKind::kRequestLibrary);
  EXPECT_EQ(to_text(r.error()),  // the address is not shown
            "request library compatibility issue, check that the your environment uses compatible "
            "versions: libcurl HTTP client: error issuing the request with http: connect failed");
}

TEST(K7Client, ThrottleTokenOnEveryRequest) {
  auto fetcher = std::make_shared<FakeFetcher>();
  auto secret = json::from_json<throttle_token::ThrottleSecret>(
      R"({"seed":")" + std::string(64, '1') + R"(","uuid":"t"})");
  ASSERT_TRUE(secret.has_value());
  // The secret is moved into the token, so it must not be read after this point.
  K7Client client{connection_with(fetcher), "https://example.com/",
                  std::make_shared<throttle_token::ThrottleToken>(std::move(*secret))};
  fetcher->answer(200, "{}");
  fetcher->answer(200, "{}");
  ASSERT_TRUE(send_unauthenticated_bytes(client, "GET", {"a"}, {}, {}));
  ASSERT_TRUE(send_unauthenticated_bytes(client, "GET", {"a"}, {}, {}));
  const auto seen = fetcher->seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].headers.at("QV-Throttling-Token").starts_with("v4.public."));
  // Both sends go through one client and must carry the same token value.
  EXPECT_EQ(seen[0].headers.at("QV-Throttling-Token"), seen[1].headers.at("QV-Throttling-Token"));
}

TEST(K7Client, RequestUrlParts) {
  auto parts = request_url_parts("https://EXAMPLE.com:8443/api/v2/auth/complete");
  ASSERT_TRUE(parts.has_value());
  // The host comes back in lower case and without its port; the second part keeps the path and, as
  // the next case shows, the query.
  EXPECT_EQ(parts->first, "example.com");
  EXPECT_EQ(parts->second, "/api/v2/auth/complete");
  EXPECT_EQ(request_url_parts("https://example.com/a?a=b")->second, "/a?a=b");
  auto bad = request_url_parts("example.com/a");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(to_text(bad.error()), "malformed request URL: relative URL without a base");
}

TEST(K7Client, ContextAndRedaction) {
  EXPECT_EQ(to_text(with_context("when registering device", "The OS name is invalid: x")),
            "when registering device: The OS name is invalid: x");
  // Data and io errors lose their message, which may quote input. A syntax error reports just a
  // fixed phrase and a position, so it is shown as is.
  EXPECT_EQ(log::redacted_json_error(json::Error::data("missing field `a`")),
            "<redacted json data error>");
  EXPECT_EQ(log::redacted_json_error(json::Error::io("gone")), "<redacted io error>");
  EXPECT_EQ(log::redacted_json_error(json::Error(json::ErrorCode::kTrailingCharacters, 1, 4)),
            "trailing characters at line 1 column 4");
}

}  // namespace
}  // namespace qv::k7
