/*
 * Checks freshly generated ids for length, alphabet and last character, then runs a table of texts
 * through K7Uuid::parse. The table holds pairs on either side of a rule, so moving the length
 * limit or the order of the checks in parse makes a row fail.
 */
#include "qv/crypto/k7_uuid.h"

#include <gtest/gtest.h>

#include <string>

#include "qv/encoding/encoding.h"
#include "qv/testing/matchers.h"

namespace {

using qv::crypto::K7Uuid;
using qv::crypto::K7UuidError;
using qv::testing::ErrorIs;

TEST(GenerateK7Uuid, Gives26LowerCaseBase32CharactersWithZeroTrailingBits) {
  for (int i = 0; i < 200; ++i) {
    auto id = qv::crypto::generate_k7_uuid();
    ASSERT_TRUE(id.has_value());
    ASSERT_EQ(id->size(), 26u);
    for (char c : id->substr(0, 25)) {
      ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= '2' && c <= '7')) << *id;
    }
    // 25 characters carry 125 of the 128 bits, so the last one holds 3 bits followed by two zeros.
    // Its value is a multiple of 4, which leaves a, e, i, m, q, u, y and 4 (0, 4, 8 up to 28).
    ASSERT_NE(std::string_view("aeimquy4").find(id->back()), std::string_view::npos) << *id;
    ASSERT_THAT(K7Uuid::parse(*id), qv::testing::IsOk());
  }
  // The extremes of the encoding step.
  const std::uint8_t zeros[16] = {};
  std::uint8_t ones[16];
  std::fill(std::begin(ones), std::end(ones), 0xff);
  EXPECT_EQ(qv::encoding::base32_encode_nopad(zeros), std::string(26, 'A'));
  // The last three one bits and two zero bits give 11100, which is 28, the symbol "4".
  EXPECT_EQ(qv::encoding::base32_encode_nopad(ones), std::string(25, '7') + "4");
}

struct ParseCase {
  std::string text;
  bool ok;
  // Read just when ok is false; passing rows leave it value-initialised.
  K7UuidError error;
};

TEST(K7UuidParse, AppliesLengthEncodingAndZeroChecksInOrder) {
  const std::string valid = "vqzbk3xq4r7fhy2mnkpf6zjv4e";
  // The "f" row replaces a final "e" (00100) with 00101, setting a bit beyond the 128. The last
  // row shows that a single character other than NUL is enough to get past the zero check.
  const ParseCase cases[] = {
      {valid, true, {}},
      {"VQZBK3XQ4R7FHY2MNKPF6ZJV4E", true, {}},  // case is kept, not judged
      {std::string(26, 'a'), true, {}},          // sixteen zero bytes are fine
      {std::string(24, '-'), true, {}},          // no symbol at all decodes to nothing
      {"vqzbk3xq-4r7f-hy2m-nkpf6zjv4e", true, {}},
      {"vqzbk3xq/4r7fhy2mnkpf6zjv4e?", true, {}},  // callers percent-encode in URLs
      {valid.substr(0, 23), false, K7UuidError::kInvalidEncoding},
      {std::string(23, '-'), false, K7UuidError::kInvalidEncoding},
      {std::string(25, 'a'), false, K7UuidError::kInvalidEncoding},       // 25 mod 8 = 1
      {valid.substr(0, 25) + "f", false, K7UuidError::kInvalidEncoding},  // trailing bits
      {std::string(24, '\0'), false, K7UuidError::kCannotBeZero},
      {std::string(30, '\0'), false, K7UuidError::kCannotBeZero},
      {std::string(23, '\0'), false, K7UuidError::kInvalidEncoding},
      {std::string(23, '\0') + "-", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    auto got = K7Uuid::parse(c.text);
    if (c.ok) {
      ASSERT_TRUE(got.has_value());
      // An accepted text comes back exactly as given, with its case, dashes and other characters.
      EXPECT_EQ(got->as_str(), c.text);
    } else {
      EXPECT_THAT(got, ErrorIs(c.error));
    }
  }
  EXPECT_EQ(qv::crypto::to_text(K7UuidError::kInvalidEncoding), "InvalidEncoding");
  EXPECT_EQ(qv::crypto::to_text(K7UuidError::kCannotBeZero), "CannotBeZero");
}

}  // namespace
