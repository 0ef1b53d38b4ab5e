#include "qv/k7/k7_request.h"

#include <gtest/gtest.h>

namespace qv::k7 {
namespace {

TEST(K7Request, DefaultsAndBuilders) {
  auto r = K7Request::make(HttpMethod::kPost, {"api", "v1"})
               .with_query({{"a", "1"}})
               .with_query({{"b", "x y"}})
               .with_headers({{"X-A", "1"}, {"X-B", "2"}})
               .with_headers({{"X-A", "3"}})
               .with_body("{}");
  EXPECT_TRUE(r.encrypt_request_body);
  EXPECT_TRUE(r.decrypt_response_body);
  EXPECT_EQ(r.headers.at("X-A"), "3");
  EXPECT_EQ(r.body, "{}");
  EXPECT_EQ(build_request_url("https://h.example/", r), "https://h.example/api/v1?a=1&b=x%20y");
  EXPECT_EQ(build_request_url("https://h.example", K7Request::make(HttpMethod::kGet, {})),
            "https://h.example");
}

TEST(K7Request, StatusMapping) {
  struct Case {
    uint16_t status;
    const char* text;  // "" for success
  };
  const Case kCases[] = {
      {200, ""},
      {204, ""},
      {299, ""},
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
      {199, "unexpected status code in response: 199"},
      {300, "unexpected status code in response: 300"},
      {410, "unexpected status code in response: 410"},
      {502, "unexpected status code in response: 502"},
      {503, "unexpected status code in response: 503"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.status);
    auto s = status_to_error(c.status);
    EXPECT_EQ(s ? "" : to_text(s.error()), c.text);
  }
}

TEST(K7Request, DecodingContexts) {
  auto a = decode_answer<uint32_t>("7 \n");
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, 7u);
  auto b = decode_answer<uint32_t>("7 8", Sender::kUnauthenticated);
  ASSERT_FALSE(b);
  EXPECT_EQ(to_text(b.error()),
            "when deserializing HTTP responses into the corresponding types in unauthenticated "
            "request: trailing characters at line 1 column 3");
}

}  // namespace
}  // namespace qv::k7
