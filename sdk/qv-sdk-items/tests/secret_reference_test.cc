#include "qv/secret_reference/secret_reference.h"

#include "qv/testing/matchers.h"

#include <gtest/gtest.h>

namespace qv::secret_reference {
namespace {

using qv::testing::ErrorIs;
using E = SecretReferenceSyntaxError;

TEST(SecretReference, ParsesComponents) {
  struct Case {
    const char* text;
    const char* vault;
    const char* item;
    const char* section;  // nullptr: none
    const char* field;
    std::optional<SecretReferenceAttribute> attribute;
  };
  const Case kCases[] = {
      {"qv://Private/Bank Login/password", "Private", "Bank Login", nullptr, "password", {}},
      {"qv://Private/Server/Keys/private key?ssh-format=openssh", "Private", "Server", "Keys",
       "private key", SecretReferenceAttribute::kOpenSshFormat},
      {"qv://v/i/f?attribute=otp", "v", "i", nullptr, "f", SecretReferenceAttribute::kTotp},
      {"qv://v/i/f?attribute=totp", "v", "i", nullptr, "f", SecretReferenceAttribute::kTotp},
      {"qv://v//f", "v", "", nullptr, "f", {}},
      {"qv://v/i/f/", "v", "i", "f", "", {}},
      {"qv://a-b.c_d/E 9/x", "a-b.c_d", "E 9", nullptr, "x", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    auto ref = SecretReference::parse(c.text);
    ASSERT_TRUE(ref.has_value()) << to_text(ref.error());
    EXPECT_EQ(ref->vault, c.vault);
    EXPECT_EQ(ref->item, c.item);
    // The null check must come first, since building a std::string from nullptr is undefined.
    EXPECT_EQ(ref->section, c.section ? std::optional<std::string>(c.section) : std::nullopt);
    EXPECT_EQ(ref->field, c.field);
    EXPECT_EQ(ref->attribute, c.attribute);
  }
}

TEST(SecretReference, RefusesInCheckOrder) {
  struct Case {
    const char* text;
    E error;
  };
  constexpr Case kCases[] = {
      {"QV://v/i/f", E::kNotPrefixed},
      {"qv:/v/i/f", E::kNotPrefixed},
      {"qv:/", E::kNotPrefixed},
      {"", E::kNotPrefixed},
      {"qv://", E::kInvalidFormat},
      {"qv://v/i", E::kInvalidFormat},
      {"qv://v/i/s/f/x", E::kInvalidFormat},
      {"qv://v/i$", E::kInvalidCharacter},
      {"qv://v/i/f?attribute=totp?x", E::kInvalidCharacter},
      {"qv://v/i?attribute=totp", E::kInvalidFormat},
      {"qv://v/i/f?", E::kInvalidFormat},
      {"qv://v/i/f?attribute", E::kInvalidFormat},
      {"qv://v/i/f?a=b=c", E::kInvalidFormat},
      {"qv://v/i/f?attribute=to*tp", E::kInvalidFormat},
      {"qv://v/i/f?attribute=totp&ssh-format=openssh", E::kInvalidFormat},
      {"qv://v/i/f?attribute=TOTP", E::kInvalidQueryParameterValue},
      {"qv://v/i/f?attribute=", E::kInvalidQueryParameterValue},
      {"qv://v/i/f?ssh-format=pem", E::kInvalidQueryParameterValue},
      {"qv://v/i/f?Attribute=totp", E::kInvalidQueryParameterKey},
      {"qv://v/i/f?=totp", E::kInvalidQueryParameterKey},
      {"qv://v/i/\xc3\xbcmlaut", E::kInvalidCharacter},
      {"qv://v/i/f%20", E::kInvalidCharacter},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_THAT(validate_secret_reference(c.text), ErrorIs(c.error));
  }
}

TEST(SecretReference, KeysCompareEveryPartExactly) {
  // Calls value() without checking, so texts used in this test must parse.
  auto ref = [](std::string_view text) { return SecretReference::parse(text).value(); };
  const SecretReference base = ref("qv://Vault/Item/section/field");
  struct Case {
    const char* other;
    bool same;
  };
  const Case kCases[] = {
      {"qv://Vault/Item/section/field", true},
      {"qv://vault/Item/section/field", false},
      {"qv://Vault/Item/field", false},
      {"qv://Vault/Item/section/field?attribute=totp", false},
      {"qv://Vault/Item/section/Field", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(base == ref(c.other), c.same) << c.other;
  // The base above has a section, so this covers equality when both sides have none.
  EXPECT_EQ(ref("qv://v/i/f"), ref("qv://v/i/f"));
}

TEST(SecretReference, MessagesAreExact) {
  EXPECT_EQ(to_text(E::kNotPrefixed), "secret reference is not prefixed with \"qv://\"");
  // Pins only the length; a rewording of equal length would still pass.
  EXPECT_EQ(to_text(E::kInvalidQueryParameterValue).size(), 51u);
  EXPECT_EQ(to_text(E::kInvalidFormat),
            "secret reference has invalid format - must be "
            "\"qv://<vault>/<item>/[section/]field[?attribute=<attribute-value>]\"");
}

}  // namespace
}  // namespace qv::secret_reference
