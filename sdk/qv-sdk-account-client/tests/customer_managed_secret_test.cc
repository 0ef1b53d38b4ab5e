/*
 * Builds secrets by hand and checks how they are read: a prefix, then unpadded base64 around a
 * JSON payload that holds a version, a key type, a hex key and a resource path. Good secrets are
 * followed through to host, account and key, and damaged ones must name the step that refused
 * them. The payload reader is also called directly, because the outer parser replaces its detailed
 * messages with a general one.
 */
#include "qv/service_account/customer_managed_secret.h"

#include <gtest/gtest.h>

#include "qv/encoding/encoding.h"

namespace qv::service_account {
namespace {

// 64 hex digits decode to 32 bytes of 0xaa, the length an AES-256 key needs.
const std::string kHex(64, 'a');
const std::string kPath = "//services.example:8443/accounts/acct1/keys/cmk-1";

// Takes any text as the payload, valid or not, so a test can damage the JSON and still have a
// sound prefix and encoding.
std::string secret_of(std::string_view payload) {
  return "qvs_" + encoding::base64_encode_nopad(
                      std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
}

// The version goes in without quotes and so becomes a JSON number. The other values are quoted but
// not escaped, so they must not contain quotes or backslashes.
std::string payload(std::string_view ver, std::string_view typ, std::string_view key,
                    std::string_view path) {
  return std::string(R"({"ver":)") + std::string(ver) + R"(,"typ":")" + std::string(typ) +
         R"(","key":")" + std::string(key) + R"(","path":")" + std::string(path) + "\"}";
}

TEST(CustomerManagedSecret, ReadsKeyHostAndAccount) {
  // The same payload as an object, as an array in field order, and as an object with an unknown
  // field, which is skipped. All three must give the same result.
  const std::string forms[] = {
      payload("1", "A256GCM", kHex, kPath),
      R"([1,"A256GCM",")" + kHex + R"(",")" + kPath + R"("])",
      R"({"other":[1],"ver":1,"typ":"A256GCM","key":")" + kHex + R"(","path":")" + kPath + "\"}",
  };
  for (const std::string& p : forms) {
    SCOPED_TRACE(p);
    auto cms = parse_customer_managed_secret(secret_of(p));
    ASSERT_TRUE(cms.has_value()) << to_text(cms.error());
    EXPECT_EQ(cms->host, "services.example:8443");
    EXPECT_EQ(cms->account_id, "acct1");
    EXPECT_EQ(cms->key.kid().as_str(), "cmk-1");
    // A JWK writes key bytes in base64url, so finding this text shows that the hex was decoded to
    // bytes before the key was built.
    const std::string k = encoding::base64url_encode_nopad(std::vector<uint8_t>(32, 0xaa));
    EXPECT_NE(cms->key.to_jwk_json().view().find(k), std::string_view::npos);
  }
}

TEST(CustomerManagedSecret, Failures) {
  const struct {
    std::string secret;
    std::string text;
  } cases[] = {
      {"abc_" + secret_of(payload("1", "A256GCM", kHex, kPath)).substr(4),
       "customer managed secret is missing the 'qvs_' prefix"},
      {"qvs_!!!!", "customer managed secret base64 decoding failed"},
      {secret_of(payload("1", "A256GCM", kHex, kPath)) + "=",
       "customer managed secret base64 decoding failed"},
      {secret_of("not json"), "customer managed secret JSON deserialization failed"},
      {secret_of(R"({"ver":1,"typ":"A256GCM","key":"aa"})"),
       "customer managed secret JSON deserialization failed"},
      {secret_of(payload("2", "A256GCM", kHex, kPath)),
       "unsupported customer managed secret version: 2"},
      {secret_of(payload("1", "A128GCM", kHex, kPath)),
       "unsupported customer managed secret key type"},
      {secret_of(payload("1", "A256GCM", "zz", kPath)),
       "customer managed secret key hex decoding failed"},
      {secret_of(payload("1", "A256GCM", std::string(62, 'a'), kPath)),
       "customer managed secret AES key construction failed"},
      {secret_of(payload("1", "A256GCM", kHex, "//h/accounts/a/keys/")),
       "customer managed secret resource path is malformed: //h/accounts/a/keys/"},
      {secret_of(payload("1", "A256GCM", kHex, "//h/accounts/../keys/k")),
       "customer managed secret resource path is malformed: //h/accounts/../keys/k"},
      {secret_of(payload("1", "A256GCM", kHex, "h/accounts/a/keys/k")),
       "customer managed secret resource path is malformed: h/accounts/a/keys/k"},
      {secret_of(payload("1", "A256GCM", kHex, "//h?x/accounts/a/keys/k")),
       "customer managed secret resource path is malformed: //h?x/accounts/a/keys/k"},
      {secret_of(payload("1", "A256GCM", kHex, "//h/vaults/a/keys/k")),
       "customer managed secret resource path is malformed: //h/vaults/a/keys/k"},
  };
  // Only the version and the path are quoted back in the texts. Key trouble shows at two steps:
  // "zz" is not hex, while 62 digits decode well but give 31 bytes, one short of a key. The path
  // rows cover an empty key id, a dot-dot account, missing leading slashes, a question mark in the
  // host and a wrong collection name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secret);
    auto cms = parse_customer_managed_secret(c.secret);
    ASSERT_FALSE(cms.has_value());
    EXPECT_EQ(to_text(cms.error()), c.text);
  }
}

TEST(CustomerManagedSecret, PayloadReaderMessages) {
  const struct {
    std::string json, message;
  } cases[] = {
      {"[]", "invalid length 0, expected struct RawPayload with 4 elements"},
      {R"([1,"A256GCM"])", "invalid length 2, expected struct RawPayload with 4 elements"},
      {R"("text")", "invalid type: string \"text\", expected struct RawPayload"},
      {R"({"ver":1,"ver":1})", "duplicate field `ver`"},
  };
  // A short array is reported with the number of elements found, and a repeated field is refused
  // even when both values agree.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto read = read_raw_payload(c.json);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), c.message);
  }
}

}  // namespace
}  // namespace qv::service_account
