/*
 * Tests reading a throttle secret from JSON, signing a token with it and caching that token.
 * Holders that sign get a clock lambda over a local time point, so a test moves time by hand and
 * needs no waiting. Signed tokens are verified with the public key worked out from the same seed.
 */
#include "qv/throttle_token/throttle_token.h"

#include <gtest/gtest.h>

#include "qv/encoding/encoding.h"
#include "qv/json/json.h"
#include "qv/paseto/paseto.h"

namespace qv::throttle_token {
namespace {

using std::chrono::seconds;
using TP = std::chrono::system_clock::time_point;

// These 64 hex digits make a 32-byte seed; the malformed cases shorten, extend or alter this text.
constexpr std::string_view kSeedHex =
    "b4cbfb43df4ce210727d953e4a713307fa19bb7d9f85041438d9e11b942a3774";

json::Result<std::optional<ThrottleSecret>> read_secret(std::string_view text) {
  return json::from_json<std::optional<ThrottleSecret>>(text);
}

// The uuid is set after the read, so a test can pass quotes and backslashes without escaping them
// for JSON.
ThrottleSecret secret_with_uuid(std::string uuid) {
  auto s = read_secret(R"({"seed":")" + std::string(kSeedHex) + R"(","uuid":"x"})");
  ThrottleSecret out = std::move(**s);
  out.uuid = std::move(uuid);
  return out;
}

// Verifies `token` as the account server does and returns its claims.
json::Value verified_claims(const std::string& token, std::string_view footer) {
  auto seed = encoding::hex_decode(kSeedHex).value();
  auto pub = paseto::ed25519_public_from_seed(seed).value();
  // The signature also covers the footer and the implicit assertion, so a mismatch in either fails
  // here. The text then falls back to null, and the caller's is_object check stops the test.
  auto claims = paseto::v4_public_verify(token, pub, footer, kThrottleTokenImplicitAssertion);
  EXPECT_TRUE(claims.has_value());
  static std::vector<std::string> keep;
  keep.push_back(claims.value_or("null"));
  json::Reader r(keep.back());
  return r.read_document().value();
}

TEST(ThrottleSecret, Reading) {
  const std::string seed(kSeedHex);
  std::string upper = seed;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto lower = read_secret(R"({"seed":")" + seed + R"(","uuid":"u1","other":[1]})");
  ASSERT_TRUE(lower.has_value());
  // Capital hex digits and swapped members must still give the same seed bytes.
  auto upper_read = read_secret(R"({"uuid":"u1","seed":")" + upper + R"("})");
  ASSERT_TRUE(upper_read.has_value());
  EXPECT_EQ((*lower)->seed, (*upper_read)->seed);
  EXPECT_EQ((*lower)->uuid, "u1");
  EXPECT_FALSE(read_secret("null")->has_value());
  // By position the seed comes first and the uuid second.
  auto array = read_secret(R"([")" + seed + R"(","u2"])");
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ((*array)->uuid, "u2");

  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {R"({"seed":")" + seed.substr(1) + R"(","uuid":"u"})", "error decoding throttle secret seed"},
      {R"({"seed":")" + seed.substr(2) + R"(","uuid":"u"})",
       "error throttle secret seed length invalid"},
      {R"({"seed":")" + seed + R"(ab","uuid":"u"})", "error throttle secret seed length invalid"},
      {R"({"seed":"","uuid":"u"})", "error throttle secret seed length invalid"},
      {R"({"seed":"g)" + seed.substr(1) + R"(","uuid":"u"})",
       "error decoding throttle secret seed"},
      {R"({"seed":"\u0061)" + seed.substr(1) + R"(","uuid":"u"})",
       "invalid type: string \"a" + seed.substr(1) + "\", expected a borrowed string"},
      {R"({})", "missing field `seed`"},
      {R"({"seed":")" + seed + R"("})", "missing field `uuid`"},
      {R"({"seed":")" + seed + R"(","seed":"x","uuid":"u"})", "duplicate field `seed`"},
      {R"(["u",")" + seed + R"("])", "error decoding throttle secret seed"},
      {R"([")" + seed + R"("])",
       "invalid length 1, expected struct ThrottleSecret with 2 elements"},
      {R"(5)", "invalid type: integer `5`, expected struct ThrottleSecret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = read_secret(c.text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(ThrottleToken, SignedTokenVerifiesWithTheSeedsPublicKey) {
  TP now = TP{} + seconds(1769847300) + std::chrono::milliseconds(999);  // 2026-01-31T08:15:00.999Z
  ThrottleToken holder(secret_with_uuid(R"(id"with\quote)"), [&] { return now; });
  auto token = holder.sign();
  ASSERT_TRUE(token.has_value());
  // The footer is compact JSON with the uuid escaped.
  const json::Value claims = verified_claims(*token, R"({"kid":"id\"with\\quote"})");
  ASSERT_TRUE(claims.is_object());
  EXPECT_EQ(claims.size(), 2u);
  // The 999 ms are cut off rather than rounded up, and exp is iat plus 3600 seconds.
  EXPECT_EQ(claims.find("iat")->as_string(), "2026-01-31T08:15:00Z");
  EXPECT_EQ(claims.find("exp")->as_string(), "2026-01-31T09:15:00Z");
}

TEST(ThrottleToken, CachesUntilFiveMinutesBeforeExpiry) {
  TP now = TP{} + seconds(1'800'000'000);
  ThrottleToken holder(secret_with_uuid("u"), [&] { return now; });
  auto first = holder.current();
  ASSERT_TRUE(first.has_value());
  // A token lives 3600 s and is replaced 300 s early, so at 3299 s the cached one still comes
  // back.
  now += seconds(3299);
  EXPECT_EQ(holder.current().value(), *first);
  now += seconds(1);  // 3300 s after signing
  auto second = holder.current();
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*second, *first);
  EXPECT_EQ(holder.current().value(), *second);

  // A renewal signs whatever the age of the cache, and its token is then cached.
  now += seconds(1);
  // The clock had to move first: iat has whole seconds and Ed25519 signing is deterministic, so a
  // token signed in the same second would be equal.
  auto renewed = holder.sign();
  EXPECT_NE(*renewed, *second);
  EXPECT_EQ(holder.current().value(), *renewed);
}

TEST(ThrottleToken, ErrorTexts) {
  // The kind selects the leading text, and the message follows after a colon.
  EXPECT_EQ(
      (ThrottleTokenError{ThrottleTokenErrorKind::kPaseto, "error parsing paseto token"}).display(),
      "service account token's throttle token is invalid. please create a new service "
      "account token: error parsing paseto token");
  EXPECT_EQ((ThrottleTokenError{ThrottleTokenErrorKind::kInternal,
                                "failed to serialize token "
                                "footer"})
                .display(),
            "internal error: failed to serialize token footer");
}

}  // namespace
}  // namespace qv::throttle_token
