#include "qv/k7_routes/broker.h"

#include <gtest/gtest.h>

#include "qv/sdk/answers.h"
#include "read_helpers.h"

namespace qv::k7_routes {
namespace {

using testing::read_message;
using testing::read_ok;

TEST(BrokerRecords, EnvironmentVariables) {
  auto vars = read_ok<std::vector<sdk::EnvironmentVariable>>(
      R"([{"name":"A","value":"1","masked":true,"comment":{"x":1}},["B","2",false]])");
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[1].value.view(), "2");
  EXPECT_TRUE(vars[0].masked);
  EXPECT_EQ(read_message<std::vector<sdk::EnvironmentVariable>>(R"([{"name":"A","value":"1"}])"),
            "missing field `masked`");
  EXPECT_EQ(read_message<std::vector<sdk::EnvironmentVariable>>(R"([["A","1"]])"),
            "invalid length 2, expected struct EnvironmentVariable with 3 elements");
}

TEST(BrokerRecords, IconSet) {
  auto set = read_ok<std::optional<PreflightIconSet>>(
      R"({"version":"1","icons":[{"url":"https://i.example/a.png","description":"A"},["https://i.example/b","B"]]})");
  ASSERT_TRUE(set);
  ASSERT_EQ(set->icons.size(), 2u);
  EXPECT_EQ(set->icons[1].url.href(), "https://i.example/b");
  EXPECT_FALSE(read_ok<std::optional<PreflightIconSet>>("null"));
  EXPECT_EQ(read_message<PreflightIconSet>(R"({"version":"1","icons":[],"x":1})"),
            "unknown field `x`, expected `version` or `icons`");
  EXPECT_EQ(read_message<PreflightIconSet>(
                R"({"version":"1","icons":[{"url":"https://a.example","description":"","y":0}]})"),
            "unknown field `y`, expected `url` or `description`");
  EXPECT_EQ(read_message<PreflightIconSet>(R"({"version":"1","icons":[["https://a.example"]]})"),
            "invalid length 1, expected struct PreflightVaultIcon with 2 elements");
}

// The icons alone, as the vault-creation preflight lists them.
TEST(BrokerRecords, VaultIcons) {
  auto read_icons = [](std::string_view text) -> std::string {
    auto r = json::from_json<std::vector<PreflightVaultIcon>>(text);
    if (!r) return std::string(r.error().message());
    std::string out;
    for (const auto& icon : *r) out += icon.url.href() + "|" + icon.description + ";";
    return out;
  };
  const std::pair<std::string, std::string> cases[] = {
      {"[]", ""},
      {R"([{"url":"https://example.com/b.png","description":"Blue"}])",
       "https://example.com/b.png|Blue;"},
      {R"([["https://example.com/b.png","Blue"]])", "https://example.com/b.png|Blue;"},
      {R"([{"url":"https://example.com/b.png","description":"Blue","name":"x"}])",
       "unknown field `name`, expected `url` or `description`"},
      {R"([{"url":"no url","description":"Blue"}])",
       "invalid value: string \"no url\", expected relative URL without a base"},
      {R"([{"url":"https://example.com/"}])", "missing field `description`"},
      {R"([{"url":"https://e.com/","url":"https://e.com/"}])", "duplicate field `url`"},
      {R"([["https://example.com/"]])",
       "invalid length 1, expected struct PreflightVaultIcon with 2 elements"},
      {R"([5])", "invalid type: integer `5`, expected struct PreflightVaultIcon"},
      {R"({})", "invalid type: map, expected a sequence"},
      {"", "EOF while parsing a value"},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_icons(text), want);
  }
}

TEST(BrokerRecords, BufferedEnumerations) {
  auto value = [](std::string_view text) { return json::Reader(text).read_document().value(); };
  EXPECT_EQ(read_jwk_alg_content(value(R"("ES256")")).value(), crypto::JwkAlg::kEs256);
  EXPECT_EQ(read_jwk_alg_content(value(R"({"ES256":null})")).value(), crypto::JwkAlg::kEs256);
  EXPECT_EQ(read_jwk_alg_content(value(R"({"ES256":{}})")).value(), crypto::JwkAlg::kEs256);
  EXPECT_EQ(read_jwk_alg_content(value(R"({"ES256":1})")).error().message(),
            "invalid type: integer `1`, expected unit");
  EXPECT_EQ(read_jwk_alg_content(value(R"({"ES256":null,"A256GCM":null})")).error().message(),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(read_jwk_alg_content(value("[1]")).error().message(),
            "invalid type: sequence, expected string or map");
  EXPECT_EQ(read_jwk_alg_content(value(R"("rsa-oaep")")).error().message(),
            "unknown variant `rsa-oaep`, expected one of `RSA-OAEP`, `RSA-OAEP-256`, `A256GCM`, "
            "`ECDH-ES`, `ES256`");
  EXPECT_EQ(read_hash_algorithm_content(value(R"("SHA-384")")).value(),
            sdk::HashAlgorithm::kSha384);
  EXPECT_FALSE(read_hash_algorithm_content(value(R"("SHA384")")));
}

TEST(SmallReaders, U16) {
  EXPECT_EQ(read_ok<uint16_t>("65535"), 65535);
  EXPECT_EQ(read_message<uint16_t>("65536"), "invalid value: integer `65536`, expected u16");
  EXPECT_EQ(read_message<uint16_t>("-1"), "invalid value: integer `-1`, expected u16");
  EXPECT_EQ(read_message<uint16_t>("1.5"), "invalid type: floating point `1.5`, expected u16");
}

}  // namespace
}  // namespace qv::k7_routes
