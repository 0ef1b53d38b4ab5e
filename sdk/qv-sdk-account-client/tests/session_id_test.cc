/*
 * Checks how an optional session id is read from JSON text, including the exact error text and
 * column for several kinds of bad input.
 */
#include "qv/k7/sign_in.h"

#include <gtest/gtest.h>

namespace qv::k7 {
namespace {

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
  // The id is rejected after its closing quote, so the five characters of "abc" with quotes give
  // column 5.
  EXPECT_EQ(via("\"abc\""), "InvalidEncoding at line 1 column 5");
  EXPECT_EQ(via("nux"), "expected ident at line 1 column 3");
  EXPECT_EQ(via(""), "EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(via("5"), "invalid type: integer `5`, expected a string at line 1 column 1");
}

}  // namespace
}  // namespace qv::k7
