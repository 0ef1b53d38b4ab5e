#include "qv/secret_reference/resolve_error.h"

#include <gtest/gtest.h>

namespace qv::secret_reference {
namespace {

TEST(SecretReferenceResolveError, Texts) {
  using K = ResolveErrorKind;
  using E = SecretReferenceResolveError;
  struct Case {
    E e;
    const char* text;
  };
  const Case kCases[] = {
      {E::parse(SecretReferenceSyntaxError::kInvalidQueryParameterValue),
       "the secret reference could not be parsed: secret reference has invalid query parameter "
       "value}"},
      {E::of(K::kRateLimited, "vaults"), "vaults: rate limit exceeded"},
      {E::of(K::kNoVault), "no vault matched the secret reference query"},
      {E::of(K::kManyVaults), "more than one vault matched the secret reference query"},
      {E::of(K::kItemNotActive), "item is not in an active state"},
      {E::of(K::kNoItem), "no item matched the secret reference query"},
      {E::of(K::kManyItems), "more than one item matched the secret reference query"},
      {E::of(K::kNoSection), "no section matched the secret reference"},
      {E::of(K::kNoField), "the specified field cannot be found within the item"},
      {E::of(K::kManyFields), "more than one field matched the secret reference"},
      {E::of(K::kTotpOnNonTotpField), "TOTP attribute can only be applied to TOTP-type fields"},
      {E::totp(totp::TotpError::SecretTooShort),
       "TOTP code could not be generated: SecretTooShort"},
      {E::of(K::kSshKeyField),
       "unable to retrieve SSH Key field, verify that private key isn't malformed"},
      {E::of(K::kSshFormatOnNonKeyField),
       "SSH key formatting can only be applied to a private key field"},
      {E::of(K::kPrivateKeyParse),
       "unable to properly parse private key, verify that private key isn't malformed"},
      {E::of(K::kOpenSshFormat), "unable to format private key to OpenSSH format"},
      {E::of(K::kFileNotFound), "file couldn't be found"},
      {E::of(K::kFileNotText),
       "unable to retrieve file content, currently only text files are supported"},
      {E::of(K::kItemApi, "a"), "a"},
      {E::of(K::kJson, ""), ""},
      {E::of(K::kTimeout, "items"), "items: request timeout"},
      {E::of(K::kOther, "o"), "o"},
  };
  for (const Case& c : kCases) EXPECT_EQ(to_text(c.e), c.text);
}

// References resolved together are told apart exactly, part by part.
TEST(SecretReferenceKey, EqualOnlyWhenEveryPartIs) {
  auto ref = [](std::string_view t) { return SecretReference::parse(t).value(); };
  EXPECT_EQ(ref("qv://v/i/f"), ref("qv://v/i/f"));
  EXPECT_NE(ref("qv://v/i/f"), ref("qv://V/i/f"));
  EXPECT_NE(ref("qv://v/i/s/f"), ref("qv://v/i/f"));
  EXPECT_EQ(ref("qv://v/i/s/f"), ref("qv://v/i/s/f"));
  EXPECT_NE(ref("qv://v/i/f?attribute=totp"), ref("qv://v/i/f"));
}

}  // namespace
}  // namespace qv::secret_reference
