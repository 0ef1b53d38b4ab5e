/*
 * Compares the request MAC with what the server side would compute, and opens an answer sealed
 * under the session key. server_mac rebuilds both HMAC steps from the primitives, so the expected
 * values do not come from session_request_mac itself. The rest covers construction from raw bytes
 * and from JWK records, with the errors each gives.
 */
#include "qv/crypto/session_key.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/crypto/internal/primitives.h"
#include "qv/encoding/encoding.h"
#include "qv/testing/matchers.h"

namespace {

using namespace qv::crypto;
using qv::testing::IsOk;

const std::vector<std::uint8_t> kRaw(32, 0x11);

// The server's side: T = HMAC(raw, text), tag = HMAC(T, message).
std::string server_mac(std::string_view message, std::uint64_t id) {
  std::array<std::uint8_t, 32> t{}, tag{};
  internal::PreparedHmac(internal::Hash::kSha256, kRaw).sign(as_bytes(kRequestMacKeyText), t);
  internal::PreparedHmac(internal::Hash::kSha256, t).sign(as_bytes(message), tag);
  // Only the first 12 of the 32 tag bytes are sent; they encode to 16 characters without padding.
  return "v1|" + std::to_string(id) + "|" + qv::encoding::base64url_encode_nopad(std::span(tag).first(12));
}

TEST(SessionKey, RequestMacVersion1) {
  const SessionKey key = SessionKey::from_raw("SESSIONID", kRaw).value();
  EXPECT_EQ(key.symmetric_key().kid().as_str(), "SESSIONID");
  struct Case {
    const char* method;
    const char* url;
    std::uint64_t id;
    // The host is lower-cased, port and fragment are dropped, and the question mark stands even
    // when there is no query; percent escapes stay as written.
    const char* message;
  };
  const Case cases[] = {
      {"GET", "https://Example.COM:8443/api/x?b=2&a=1#frag", 7, "SESSIONID|GET|example.com/api/x?b=2&a=1|v1|7"},
      {"POST", "https://h.example/api/v2/auth", 0, "SESSIONID|POST|h.example/api/v2/auth?|v1|0"},
      {"PUT", "https://h.example/p?", 18446744073709551615u, "SESSIONID|PUT|h.example/p?|v1|18446744073709551615"},
      {"PATCH", "https://h.example/a%20b", 1, "SESSIONID|PATCH|h.example/a%20b?|v1|1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string got = session_request_mac(key, c.method, qv::url::parse(c.url).value(), c.id);
    EXPECT_EQ(got, server_mac(c.message, c.id));
    // The base64url alphabet has no bar, so the last one marks where the tag starts.
    EXPECT_EQ(got.size() - got.rfind('|') - 1, 16u);
  }
}

TEST(SessionKey, ConstructionAndAnswers) {
  EXPECT_EQ(SessionKey::from_raw("s", std::vector<std::uint8_t>(31)).error().to_string(),
            "SymmetricKeyConstructionParam");
  EXPECT_EQ(SessionKey::from_raw("s", std::vector<std::uint8_t>(33)).error().to_string(),
            "SymmetricKeyConstructionParam");
  Jwk no_k;
  no_k.kid = Kid::from_str("injected");
  // The error names the record's own kid, injected, not the session id s.
  EXPECT_EQ(SessionKey::from_jwk("s", std::move(no_k)).error().to_string(), "SymmetricKeyBadFields(Uuid(injected))");
  // This record carries no alg and is still accepted.
  Jwk jwk = read_jwk(R"({"kid":"whatever","k":")" + qv::encoding::base64url_encode_nopad(kRaw) + R"("})").value();
  const SessionKey key = SessionKey::from_jwk("SID", std::move(jwk)).value();
  // An answer sealed by the server under the session key.
  const JweB answer = key.symmetric_key().encrypt_to_jweb(as_bytes("{\"ok\":true}")).value();
  EXPECT_EQ(key.decrypt_response_body(answer.to_json()).value().view(), "{\"ok\":true}");
  EXPECT_EQ(key.decrypt_response_body("nope").error().kind(), SymmetricKeyError::Kind::kJweb);
}

}  // namespace
