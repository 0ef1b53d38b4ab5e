#include "qv/sdk/host_callbacks.h"

#include "qv/json/reader.h"
#include "qv/platform/process_heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qv::sdk {
namespace {

// The text the host's callback hands over, allocated on the process heap.
char* heap_text(std::string_view s) {
  auto* p = static_cast<char*>(platform::process_heap_alloc(s.size() + 1));
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

struct Host {
  const char* answer = nullptr;  // nullptr: the callback answers null
  uint64_t seen_id = 0;
  int calls = 0;
};

char* get_session(uint64_t id, void* context) {
  auto* host = static_cast<Host*>(context);
  host->seen_id = id;
  ++host->calls;
  return host->answer ? heap_text(host->answer) : nullptr;
}

constexpr const char* kSession =
    R"({"rawUrl":"my.example.com","uuid":"S1","rawKey":"AAAA","auk":"AAA=","userUuid":"U1",)"
    R"("nextRequestId":18446744073709551615,"throttleToken":"T"})";

class GetSession : public ::testing::Test {
 protected:
  void TearDown() override { unregister_host_callbacks(); }
};

TEST_F(GetSession, ReadsTheHostsSessionForTheClient) {
  Host host{kSession};
  register_get_session(&get_session, &host);
  auto s = host_get_session(7);
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(host.seen_id, 7u);
  EXPECT_EQ(s->raw_url, "https://my.example.com/");
  EXPECT_EQ(s->uuid.view(), "S1");
  EXPECT_EQ(s->raw_key.size(), 3u);
  EXPECT_EQ(s->auk.size(), 2u);
  EXPECT_EQ(s->user_uuid, "U1");
  EXPECT_EQ(s->next_request_id, UINT64_MAX);
  EXPECT_EQ(s->throttle_token.view(), "T");
}

TEST_F(GetSession, FailuresHaveTheirFixedTexts) {
  struct Case {
    const char* answer;
    std::string_view error;
  };
  const Case kCases[] = {
      {nullptr, kDesktopSessionExpired},
      {"", kSessionUnreadable},
      {"\xff", kSessionNotUtf8},
      {"null", kSessionUnreadable},
      {R"(["https://a.example","S","AAAA","AAAA","U",1])", kSessionUnreadable},
      {R"(["https://a.example","S","AAAA","AAAA","U",1,"T","x"])", kSessionUnreadable},
      {R"({"rawUrl":"a.example","uuid":"S","rawKey":"AAA","auk":"AAAA","userUuid":"U","nextRequestId":1,"throttleToken":"T"})",
       kSessionUnreadable},
      {R"({"rawUrl":"a.example","uuid":"S","rawKey":"AAB=","auk":"AAAA","userUuid":"U","nextRequestId":1,"throttleToken":"T"})",
       kSessionUnreadable},
      {R"({"rawUrl":"a.example","uuid":"S","rawKey":"AAAA","auk":"AAAA","userUuid":"U","nextRequestId":-1,"throttleToken":"T"})",
       kSessionUnreadable},
      {R"({"rawUrl":"a.example","uuid":"S","rawKey":"AAAA","auk":"AAAA","userUuid":"U","nextRequestId":1.5,"throttleToken":"T"})",
       kSessionUnreadable},
      {R"({"rawUrl":"a.example","uuid":"S","rawKey":"AAAA","auk":"AAAA","userUuid":"U","nextRequestId":"1","throttleToken":"T"})",
       kSessionUnreadable},
      {R"({"rawUrl":"a.example","uuid":null,"rawKey":"AAAA","auk":"AAAA","userUuid":"U","nextRequestId":1,"throttleToken":"T"})",
       kSessionUnreadable},
      {R"({"rawUrl":"a.example","uuid":"S","uuid":"S","rawKey":"AAAA","auk":"AAAA","userUuid":"U","nextRequestId":1,"throttleToken":"T"})",
       kSessionUnreadable},
      {R"({"rawUrl":"https:\/\/a.example","uuid":"S","rawKey":"AAAA","auk":"AAAA","userUuid":"U","nextRequestId":1,"throttleToken":"T"})",
       kSessionUnreadable},
      {R"({"uuid":"S","rawKey":"AAAA","auk":"AAAA","userUuid":"U","nextRequestId":1,"throttleToken":"T"})",
       kSessionUnreadable},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.answer ? c.answer : "null");
    Host host{c.answer};
    register_get_session(&get_session, &host);
    auto s = host_get_session(1);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error(), c.error);
  }
}

TEST_F(GetSession, AcceptsArraysAndUnknownKeys) {
  constexpr const char* kTexts[] = {
      R"( ["https://a.example","S","AAAA","AAAA","U",1,"T"] )",
      R"({"x":{"deep":[1,2,{"y":null}]},"rawUrl":"a.example","uuid":"S","rawKey":"AAAA","auk":"AAAA","userUuid":"U","nextRequestId":1,"throttleToken":"T","z":true})",
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    Host host{text};
    register_get_session(&get_session, &host);
    auto s = host_get_session(1);
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_EQ(s->raw_url, "https://a.example/");
  }
}

TEST_F(GetSession, NeedsCallbackAndContext) {
  EXPECT_EQ(host_get_session(1).error(), kGetSessionFailed);
  EXPECT_EQ(kGetSessionFailed.size(), 162u);
  register_get_session(nullptr, nullptr);
  EXPECT_EQ(host_get_session(1).error(), kGetSessionFailed);
}

uint8_t answer_context(void* context) {
  return static_cast<uint8_t>(reinterpret_cast<uintptr_t>(context));
}

TEST_F(GetSession, StlSwitchAnswersAnyNonZeroAsEnabled) {
  EXPECT_EQ(host_is_stl_v2_enabled().error(), kStlCallFailed);
  EXPECT_EQ(kStlCallFailed.size(), 76u);
  register_is_stl_v2_enabled(&answer_context, reinterpret_cast<void*>(2));
  EXPECT_EQ(host_is_stl_v2_enabled().value(), true);
  register_is_stl_v2_enabled(&answer_context, nullptr);
  EXPECT_EQ(host_is_stl_v2_enabled().value(), false);
  unregister_host_callbacks();
  EXPECT_EQ(host_is_stl_v2_enabled().error(), kStlCallFailed);
}

TEST(SignInAddress, IsNormalised) {
  struct Case {
    const char* json;
    const char* want;  // nullptr: refused
  };
  constexpr Case kCases[] = {
      {R"("my.example.com")", "https://my.example.com/"},
      {R"("my.example.com:8443")", "https://my.example.com:8443/"},
      {R"("  https://MY.Example.com/a  ")", "https://my.example.com/a"},
      {"\"\xe3\x80\x80https://a.example\xc2\xa0\"", "https://a.example/"},
      {R"("10.0.0.1")", "https://10.0.0.1/"},
      {R"("localhost:8443")", "localhost:8443"},
      {R"("https:\/\/a.example")", nullptr},
      {R"("https://a b.example")", nullptr},
      {R"(5)", nullptr},
      {R"("")", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    json::Reader r(c.json);
    auto v = r.read_document();
    ASSERT_TRUE(v.has_value());
    auto url = parse_sign_in_address(*v);
    if (c.want) {
      ASSERT_TRUE(url.has_value()) << url.error();
      EXPECT_EQ(*url, c.want);
    } else {
      ASSERT_FALSE(url.has_value());
      EXPECT_EQ(url.error().message(), "invalid sign-in address");
    }
  }
}

}  // namespace
}  // namespace qv::sdk
