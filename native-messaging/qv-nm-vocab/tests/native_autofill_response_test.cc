// The native-autofill answer, read from the application's answer and
// written back as the host relays it.
#include <gtest/gtest.h>

#include "qv/nm/json.h"
#include "vocab_cases.h"

namespace qv::nm {
namespace {

using testing::expect_cases;

constexpr const char* kIcon = R"({"id":"i","sources":[],"badge":null,"shape":null})";

TEST(NativeAutofillResponse, SmallAnswers) {
  expect_cases<NmNativeAutofillResponse>({
      {R"({"type":"acknowledgeTelemetryEventRequest"})",
       R"({"type":"acknowledgeTelemetryEventRequest"})"},
      {R"({"type":"qvhIsLocked","content":{}})",
       "error: invalid type: map, expected unit variant NmNativeAutofillResponse::QvhIsLocked"},
      {R"(["getFeatureFlagStatusAnyAccount",[true]])",
       R"({"type":"getFeatureFlagStatusAnyAccount","content":{"isEnabled":true}})"},
      {R"(["inlineUnlock",{"is_unlocked":false}])",
       R"({"type":"inlineUnlock","content":{"is_unlocked":false}})"},
      {R"(["inlineUnlock",{"isUnlocked":false}])", "error: missing field `is_unlocked`"},
      {R"(["generatedPassword","pa55-w0rd"])",
       R"({"type":"generatedPassword","content":"pa55-w0rd"})"},
      {R"(["usernameSuggestions",{"suggestions":["a","b"],"shouldPrefill":true}])",
       R"({"type":"usernameSuggestions","content":{"suggestions":["a","b"],"shouldPrefill":true}})"},
      {R"(["getResource",{"type":"notFound"}])",
       R"({"type":"getResource","content":{"type":"notFound"}})"},
      {R"(["getResource",{"type":"success","content":{"bytes":[1,2]}}])",
       R"({"type":"getResource","content":{"type":"success","content":{"bytes":[1,2]}}})"},
      {R"(["getResource",{"type":"notfound"}])",
       "error: unknown variant `notfound`, expected `success` or `notFound`"},
      {R"(["getResource",{"type":"notFound","content":1}])",
       "error: invalid type: integer `1`, expected unit variant GetResourceResponse::NotFound"},
      {R"([14,null])", "error: invalid value: integer `14`, expected variant index 0 <= i < 14"},
  });
}

TEST(NativeAutofillResponse, CredentialsAndItemLists) {
  const std::string items =
      std::string(R"({"collections":[{"id":"c","collectionType":"account","title":"t","icon":)") +
      kIcon + R"(}],"sections":[{"id":1,"name":"n","icon":null,"items":[]}],"resolvedCollection":"c"})";
  expect_cases<NmNativeAutofillResponse>({
      {R"(["itemCredentials",{"type":"credentials","content":{"username":"u","password":"p"}}])",
       R"({"type":"itemCredentials","content":{"type":"credentials","content":{"username":"u","password":"p"}}})"},
      {R"(["itemCredentials",{"type":"credentials","content":["u","p"]}])",
       "error: invalid type: sequence, expected struct variant "
       "NativeAutofillItemCredentialsResponse::Credentials"},
      {R"(["itemCredentials",{"type":"needsConfirmation"}])",
       R"({"type":"itemCredentials","content":{"type":"needsConfirmation"}})"},
      {R"(["itemCredentials",{"type":"error","content":"failedToFetchFillResponse"}])",
       R"({"type":"itemCredentials","content":{"type":"error","content":"failedToFetchFillResponse"}})"},
      {R"(["itemCredentials",{"type":"oneTimeCode","content":{}}])", "error: missing field `code`"},
      {R"(["itemCredentials",[5,null]])",
       "error: invalid value: integer `5`, expected variant index 0 <= i < 5"},
      {R"(["confirmFill",{"type":"oneTimeCode","content":{"code":"123456"}}])",
       R"({"type":"confirmFill","content":{"type":"oneTimeCode","content":{"code":"123456"}}})"},
      {R"(["confirmFill",{"type":"credentials"}])", "error: missing field `content`"},
      {(R"(["itemList",{"type":"items","content":)" + items + "}]").c_str(),
       (R"({"type":"itemList","content":{"type":"items","content":)" + items + "}}").c_str()},
      {R"(["itemList",{"type":"items","content":[[],[],"c"]}])",
       "error: invalid type: sequence, expected struct variant NativeAutofillItemListResponse::Items"},
      {R"(["itemList",{"type":"aborted"}])", R"({"type":"itemList","content":{"type":"aborted"}})"},
      {R"(["itemList",{"type":"error","content":{}}])",
       "error: invalid type: map, expected unit variant NativeAutofillItemListResponse::Error"},
  });
}

TEST(NativeAutofillResponse, Passkeys) {
  expect_cases<NmNativeAutofillResponse>({
      {R"(["passkeyRegister",[[],[],null]])",
       R"({"type":"passkeyRegister","content":{"itemSavingLocations":[],"existingItems":[],"defaultExistingItem":null}})"},
      {R"(["passkeyRegister",[[],[]]])",
       "error: invalid length 2, expected struct NativeAutofillPasskeyRegisterResponse with 3 "
       "elements"},
      {R"(["passkeySave",{"type":"error","content":"no vault"}])",
       R"({"type":"passkeySave","content":{"type":"error","content":"no vault"}})"},
      {R"(["passkeySave",{"type":"item","content":[[1],[2],null,[3],{"prf":{"isSupported":true}}]}])",
       R"({"type":"passkeySave","content":{"type":"item","content":{"clientDataHash":[1],"credentialId":[2],"relyingPartyIdentifier":null,"attestationObject":[3],"extensionOutput":{"prf":{"isSupported":true,"first":null,"second":null}}}}})"},
      {R"(["passkeySave",{"type":"item","content":{"clientDataHash":[],"credentialId":[],"attestationObject":[],"extensionOutput":null}}])",
       "error: invalid type: null, expected struct AppleRegisterPasskeyExtensionOutput"},
      {R"(["passkeyAuthenticate",{"type":"authenticatedCredential","content":{"userHandle":[],"relyingPartyIdentifier":"rp","signature":[9],"clientDataHash":[],"authenticatorData":[],"credentialId":[],"extensionOutput":{"prf":{"first":[1]}}}}])",
       R"({"type":"passkeyAuthenticate","content":{"type":"authenticatedCredential","content":{"userHandle":[],"relyingPartyIdentifier":"rp","signature":[9],"clientDataHash":[],"authenticatorData":[],"credentialId":[],"extensionOutput":{"prf":{"first":[1],"second":null}}}}})"},
      {R"(["passkeyAuthenticate",{"type":"authenticatedCredential","content":[]}])",
       "error: invalid type: sequence, expected struct variant "
       "NativeAutofillPasskeyAuthenticateResponse::AuthenticatedCredential"},
      {R"(["passkeyAuthenticate",{"type":"qvhIsLocked"}])",
       R"({"type":"passkeyAuthenticate","content":{"type":"qvhIsLocked"}})"},
  });
}

}  // namespace
}  // namespace qv::nm
