/*
 * Pins the text of service account token errors and customer managed secret errors, each built
 * directly from a kind plus optional values and rendered with to_text.
 */
#include "qv/service_account/service_account_error.h"

#include <gtest/gtest.h>

namespace qv::service_account {
namespace {

TEST(ServiceAccountErrors, Texts) {
  using T = ServiceAccountTokenErrorKind;
  EXPECT_EQ(to_text(ServiceAccountTokenError{T::kInvalidFormat, "no prefix"}),
            "service account token had invalid format, please create another token: no prefix");
  // With an empty detail the text ends after the sentence, with no dangling ": ".
  EXPECT_EQ(to_text(ServiceAccountTokenError{T::kBase64, ""}),
            "service account token base64 decoding failed, please create another token");
  EXPECT_EQ(to_text(ServiceAccountTokenError{T::kDeserialization, ""}),
            "service account deserialization failed, please create another token");

  using C = CustomerManagedSecretErrorKind;
  struct Case {
    CustomerManagedSecretError e;
    const char* text;
  };
  // The fields are given in order: kind, version, path. The path row therefore needs a 0 to fill
  // the version, which does not appear in its text. The version row uses the largest 32-bit
  // unsigned value, which would print as -1 if it were treated as signed.
  const Case kCases[] = {
      {{C::kMissingPrefix}, "customer managed secret is missing the 'qvs_' prefix"},
      {{C::kBase64}, "customer managed secret base64 decoding failed"},
      {{C::kJson}, "customer managed secret JSON deserialization failed"},
      {{C::kUnsupportedVersion, 4294967295u},
       "unsupported customer managed secret version: 4294967295"},
      {{C::kUnsupportedKeyType}, "unsupported customer managed secret key type"},
      {{C::kKeyHex}, "customer managed secret key hex decoding failed"},
      {{C::kAesKey}, "customer managed secret AES key construction failed"},
      {{C::kMalformedResourcePath, 0, "a//b"},
       "customer managed secret resource path is malformed: a//b"},
  };
  for (const Case& c : kCases) EXPECT_EQ(to_text(c.e), c.text);
}

}  // namespace
}  // namespace qv::service_account
