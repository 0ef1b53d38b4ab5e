/*
 * Converts item and secret reference errors to the SDK's error type and compares the JSON written
 * for them, character by character. The name and the message are both part of what a caller
 * receives, so changing either one breaks a row here.
 */
#include "qv/item_api/to_sdk_error.h"

#include <gtest/gtest.h>

namespace qv::item_api {
namespace {

TEST(ToSdkError, KindsNamesAndMessages) {
  struct Case {
    sdk::SdkError e;
    const char* json;
  };
  // Vault-not-found goes under the general ItemApi name, while an expired session and a rate limit
  // get names of their own that a caller can branch on. A detail such as items is put before the
  // fixed message, and quotes inside a message are escaped.
  const Case kCases[] = {
      {to_sdk_error(ItemApiError::of(ItemApiErrorKind::kVaultNotFound)),
       R"({"name":"ItemApi","message":"vault couldn't be found"})"},
      {secret_reference::to_sdk_error(
           secret_reference::SecretReferenceResolveError::totp(totp::TotpError::SecretTooShort)),
       R"({"name":"ResolvingSecretReference","message":"error resolving secret reference: TOTP code could not be generated: SecretTooShort"})"},
      {secret_reference::to_sdk_error(secret_reference::SecretReferenceSyntaxError::kNotPrefixed),
       R"({"name":"ParsingSecretReference","message":"the secret reference could not be parsed: secret reference is not prefixed with \"qv://\""})"},
      {to_sdk_error(ItemApiError::of(ItemApiErrorKind::kSessionExpired)),
       R"({"name":"DesktopSessionExpired","message":"session expired"})"},
      {to_sdk_error(ItemApiError::of(ItemApiErrorKind::kRateLimited, "items")),
       R"({"name":"RateLimitExceeded","message":"items: rate limit exceeded"})"},
  };
  for (const Case& c : kCases) EXPECT_EQ(sdk::write_error_json(c.e), c.json);
}

}  // namespace
}  // namespace qv::item_api
