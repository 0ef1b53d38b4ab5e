#include "qv/k7/preflight.h"

#include <gtest/gtest.h>

#include "qv/k7/sign_in.h"

namespace qv::k7 {
namespace {

std::string read_icons(std::string_view text) {
  auto r = json::from_json<std::vector<PreflightVaultIcon>>(text);
  if (!r) return std::string(r.error().message());
  std::string out;
  for (const auto& icon : *r) out += icon.url.href() + "|" + icon.description + ";";
  return out;
}

TEST(PreflightVaultIcons, Reading) {
  const std::pair<std::string, std::string> cases[] = {
      {"[]", ""},
      {R"([{"url":"https://example.com/b.png","description":"Blue"}])",
       "https://example.com/b.png|Blue;"},
      {R"([["https://example.com/b.png","Blue"]])", "https://example.com/b.png|Blue;"},
      {R"([{"url":"https://example.com/b.png","description":"Blue","name":"x"}])",
       "unknown field `name`, expected `url` or `description`"},
      {R"([{"url":"no url","description":"Blue"}])", "relative URL without a base: no url"},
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

TEST(OptionalSessionId, Reading) {
  auto via = [](std::string_view text) -> std::string {
    std::optional<crypto::K7Uuid> out;
    json::Reader r(text);
    auto s = OptionalK7UuidCodec::read(r, out);
    if (!s) return s.error().to_string();
    return out ? std::string(out->as_str()) : "none";
  };
  EXPECT_EQ(via("null"), "none");
  EXPECT_EQ(via("\"ABCDEFGHIJKLMNOPQRSTUVWXYA\""), "ABCDEFGHIJKLMNOPQRSTUVWXYA");
  EXPECT_EQ(via("\"abc\""), "InvalidEncoding at line 1 column 5");
  EXPECT_EQ(via("nux"), "expected ident at line 1 column 3");
  EXPECT_EQ(via(""), "EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(via("5"), "invalid type: integer `5`, expected a string at line 1 column 1");
}

}  // namespace
}  // namespace qv::k7
