/*
 * Checks that typed secret keys are split into version, id and secret whatever their letter case
 * and separators, and that the masked form turns back into the text it came from. The length that
 * parse accepts depends on the version prefix. Failures come back as error values, whose kind or
 * text is compared.
 */
#include "qv/crypto/secret_key.h"

#include <gtest/gtest.h>

namespace {

using namespace qv::crypto;

TEST(SecretKey, NormalisesAndSplits) {
  const std::string key = "A3-ABCDEF-GHJKL-MNPQR-STVWX-YZ234-56789A";
  struct Case {
    std::string text;
    const char* version;
    const char* id;
    // Zero marks an input that parse must refuse; any other value is the count of secret
    // characters, as in 34 - 2 - 6 = 26 for the full A3 key.
    std::size_t secret;
  };
  const Case cases[] = {
      {key, "A3", "ABCDEF", 26},
      {"a3 abcdef ghjkl mnpqr stvwx yz234 56789a", "A3", "ABCDEF", 26},
      {"a3abcdefGHJKLmnpqrSTVWXyz23456789", "", "", 0},  // 33 characters: A2 needs "A2"
      {"A2-ABCDEF-GHJKL-MNPQR-STVWX-YZ234-56789", "A2", "ABCDEF", 25},
      {"A2-ABCDEF-GHJKL-MNPQR-STVWX-YZ234-56789A", "A2", "ABCDEF", 26},
      {"Z9-ABCDEF-GHJKL-MNPQR-STVWX-YZ234-56789A", "Z9", "ABCDEF", 26},
      {"A3-ABCDEF-GHJKL-MNPQR-STVWX-YZ234-56789\xc3\x89", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto k = SecretKey::parse(c.text);
    if (c.secret == 0) {
      ASSERT_FALSE(k.has_value());
      EXPECT_EQ(k.error().text(), "secret key was the wrong length");
      continue;
    }
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->version, c.version);
    EXPECT_EQ(k->id.view(), c.id);
    EXPECT_EQ(k->secret.size(), c.secret);
  }
  // An O typed for a zero is dropped, and the length is wrong.
  EXPECT_EQ(SecretKey::parse("A3-ABCDEF-GHJKL-MNPQR-STVWX-YZ234-56789O").error().kind,
            SecretKeyError::Kind::kWrongLength);
  // The key is well formed; it fails because it starts with A3 where the caller asks for A2.
  EXPECT_EQ(SecretKey::normalize(key, "A2", 26).error().kind, SecretKeyError::Kind::kUnrecognizedVersion);
  EXPECT_EQ(SecretKey::parse_and_wipe(key).value().version, "A3");
}

TEST(SecretKey, MaskedForm) {
  const std::string key = "A3-ABCDEF-GHJKL-MNPQR-STVWX-YZ234-56789";
  EXPECT_EQ(unmask_stored_secret_key(mask_secret_key(key)).value(), key);
  EXPECT_EQ(unmask_stored_secret_key("obfus").value(), "");
  EXPECT_FALSE(unmask_stored_secret_key("xyzobfus").has_value());
  // The suffix is matched by letter case, so this text does not count as masked.
  EXPECT_FALSE(unmask_stored_secret_key("00OBFUS").has_value());
  EXPECT_FALSE(unmask_stored_secret_key(key).has_value());
  const std::string longer(200, 'A');
  std::string masked_long = mask_secret_key(longer);
  masked_long.insert(masked_long.size() - 5, std::string(100, '4'));  // 50 more bytes
  // Fewer characters return than the 200 put in: the excess is dropped without an error.
  EXPECT_EQ(unmask_stored_secret_key(masked_long).value(), std::string(149, 'A'));
  // Bytes from 0x80 come out as two-byte UTF-8.
  std::string masked;
  const char hex[] = "0123456789abcdef";
  // Unmasking undoes this XOR and leaves 0xe9, which is U+00E9 and so c3 a9 in UTF-8.
  const auto c = static_cast<unsigned char>(0xe9 ^ static_cast<unsigned char>(kSecretKeyMask[0]));
  masked += hex[c >> 4];
  masked += hex[c & 15];
  EXPECT_EQ(unmask_stored_secret_key(masked + "obfus").value(), "\xc3\xa9");
}

}  // namespace
