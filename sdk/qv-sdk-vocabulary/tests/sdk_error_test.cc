#include "qv/sdk/sdk_error.h"

#include <gtest/gtest.h>

namespace qv::sdk {
namespace {

TEST(SdkError, KindsNamesAndMessages) {
  using namespace qv;
  struct Case {
    SdkError e;
    const char* json;
  };
  const Case kCases[] = {
      {SdkError::service_account_token_parsing(
           {service_account::ServiceAccountTokenErrorKind::kBase64, ""}),
       R"({"name":"ServiceAccountTokenParsing","message":"invalid service account token, please make sure you provide a valid service account token as parameter:  service account token base64 decoding failed, please create another token"})"},
      {SdkError::customer_managed_secret_parsing(
           {service_account::CustomerManagedSecretErrorKind::kJson}),
       R"({"name":"CustomerManagedSecretParsing","message":"invalid customer managed secret: customer managed secret JSON deserialization failed"})"},
      {SdkError::workload_keyset_decryption(service_account::WorkloadKeysetError::count(3)),
       R"x({"name":"WorkloadKeysetDecryption","message":"workload keyset decryption failed: UnexpectedKeysetCount(3)"})x"},
      {SdkError::auth(k7::K7ClientError::of(k7::HttpStatusKind::kUnauthenticated)),
       R"({"name":"Auth","message":"authentication error: you are not authenticated"})"},
      {SdkError::item_api({api_client::ApiClientErrorKind::kOidc, "none"}),
       R"({"name":"ItemApi","message":"OIDC token fetcher failed: none"})"},
      {SdkError::generating_password(passwords::PasswordGeneratorError::kEntropy),
       R"({"name":"GeneratingPassword","message":"error generating password: Entropy"})"},
      {SdkError::parsing_private_key(),
       R"({"name":"ParsingPrivateKey","message":"error parsing private key"})"},
      {SdkError::invalid_configuration({"a", "b"}),
       R"({"name":"InvalidConfiguration","message":"invalid user input: encountered the following errors: a; b"})"},
      {SdkError::updating_group_vault_permissions(
           k7::K7ClientError::of(k7::HttpStatusKind::kForbidden)),
       R"({"name":"UpdatingGroupVaultPermissionsError","message":"error updating group vault permissions: you don't have the right permissions to access this resource"})"},
      {SdkError::revoking_group_vault_permissions(
           k7::K7ClientError::of(k7::HttpStatusKind::kTimeout)),
       R"({"name":"RevokingGroupVaultPermissionsError","message":"error revoking group vault permissions: request timeout"})"},
      {SdkError::getting_group(k7::K7ClientError::of(k7::HttpStatusKind::kNotFound)),
       R"({"name":"GettingGroup","message":"error getting group: resource not found"})"},
      {SdkError::internal("line\nbreak \"é\" \x01"),
       R"({"name":"Internal","message":"line\nbreak \"é\" \u0001"})"},
  };
  for (const Case& c : kCases) EXPECT_EQ(write_error_json(c.e), c.json);
}

}  // namespace
}  // namespace qv::sdk
