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

// Credentials, codes and generated passwords are relayed as their text: what
// goes out is what writing their value gives, whatever escapes they came with.
TEST(NativeAutofillResponse, RelayedTextsLeaveAsTheWriterWritesThem) {
  expect_cases<NmNativeAutofillResponse>({
      {R"(["generatedPassword","a\/b\u00e9\u00E9\"\\\n\u001f"])",
       R"({"type":"generatedPassword","content":"a/béé\"\\\n\u001f"})"},
      {R"(["generatedPassword","p\u0041ss"])", R"({"type":"generatedPassword","content":"pAss"})"},
      {R"(["generatedPassword",5])", "error: invalid type: integer `5`, expected a string"},
      {R"(["itemCredentials",{"type":"credentials","content":{"username":"\u0075\/","password":"\"p\t"}}])",
       R"({"type":"itemCredentials","content":{"type":"credentials","content":{"username":"u/","password":"\"p\t"}}})"},
      {R"(["itemCredentials",{"type":"credentials","content":{"username":"u","password":null}}])",
       "error: invalid type: null, expected a string"},
      {R"(["confirmFill",{"type":"oneTimeCode","content":{"code":"12\/34"}}])",
       R"({"type":"confirmFill","content":{"type":"oneTimeCode","content":{"code":"12/34"}}})"},
  });
}

TEST(NativeAutofillResponse, CredentialsAndItemLists) {
  const std::string items =
      std::string(R"({"collections":[{"id":"c","collectionType":"account","title":"t","icon":)") +
      kIcon +
      R"(}],"sections":[{"id":1,"name":"n","icon":null,"items":[]}],"resolvedCollection":"c"})";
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
       "error: invalid type: sequence, expected struct variant "
       "NativeAutofillItemListResponse::Items"},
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

// Exact written forms of the answers the Parts single out.
TEST(NativeAutofillResponse, WrittenForms) {
  const std::string item =
      std::string(
          R"({"id":"1","itemSpecifier":{"accountUuid":"a","vaultUuid":"v","itemUuid":"i"},"title":"t","subtitle":"s","icon":)") +
      kIcon + R"(,"hasPasskey":false,"hasOneTimeCode":true})";
  const std::string location =
      std::string(R"({"accountUuid":"a","accountDisplayName":"A","accountIcon":)") + kIcon +
      R"(,"vaultUuid":"v","vaultDisplayName":"V","vaultIcon":)" + kIcon + "}";
  const std::string register_answer =
      R"({"itemSavingLocations":[)" + location + R"(],"existingItems":[{"location":)" + location +
      R"(,"items":[)" + item +
      R"(]}],"defaultExistingItem":{"accountUuid":"a","vaultUuid":"v","itemUuid":"i"}})";
  const std::string sections =
      R"({"collections":[],"sections":[{"id":4294967295,"name":"n","icon":)" + std::string(kIcon) +
      R"(,"items":[)" + item + R"(]}],"resolvedCollection":""})";
  expect_cases<NmNativeAutofillResponse>({
      {R"(["unsupportedClient",null])", R"({"type":"unsupportedClient"})"},
      {R"([6,null])", R"({"type":"qvhIsLocked"})"},
      {(R"(["passkeyRegister",)" + register_answer + "]").c_str(),
       (R"({"type":"passkeyRegister","content":)" + register_answer + "}").c_str()},
      {(R"(["itemList",{"type":"items","content":)" + sections + "}]").c_str(),
       (R"({"type":"itemList","content":{"type":"items","content":)" + sections + "}}").c_str()},
      {R"(["itemList",{"type":"items","content":{"collections":[],"sections":[{"id":"1","name":"n","icon":null,"items":[]}],"resolvedCollection":""}}])",
       "error: invalid type: string \"1\", expected u32"},
      {R"(["passkeySave",{"type":"item","content":{"clientDataHash":[],"credentialId":[0],"relyingPartyIdentifier":"rp","attestationObject":[],"extensionOutput":{}}}])",
       R"({"type":"passkeySave","content":{"type":"item","content":{"clientDataHash":[],"credentialId":[0],"relyingPartyIdentifier":"rp","attestationObject":[],"extensionOutput":{"prf":null}}}})"},
      {R"(["passkeyAuthenticate",{"type":"error","content":"denied"}])",
       R"({"type":"passkeyAuthenticate","content":{"type":"error","content":"denied"}})"},
      {R"(["confirmFill",{"type":"credentials","content":{"username":"u","password":"p\"w"}}])",
       R"({"type":"confirmFill","content":{"type":"credentials","content":{"username":"u","password":"p\"w"}}})"},
  });
}

// A delegated session granted or refused: the content of the answer
// NmRequestDelegatedSession.
TEST(DelegatedSession, Contents) {
  // 16 bytes as 26 base32 characters, in lower case.
  constexpr const char* kSession =
      R"({"sessionId":"mfrggzdfmztwq2lknnwg23tpoa","sessionKey":{"kty":"oct","kid":"mp","alg":"A256GCM","k":"AQID","ext":true,"key_ops":["encrypt","decrypt"]},"notifier":"n-1"})";
  const std::string success = std::string(R"({"type":"Success","content":)") + kSession + "}";
  auto with_id = [](const char* id) {
    return std::string(R"({"type":"Success","content":{"sessionId":")") + id +
           R"(","sessionKey":{"kid":"mp"},"notifier":""}})";
  };
  expect_cases<NmRequestDelegatedSessionResponse>({
      {success.c_str(), success.c_str()},
      {(std::string(R"({"content":)") + kSession + R"(,"type":"Success"})").c_str(),
       success.c_str()},
      {R"(["Success",["mfrggzdfmztwq2lknnwg23tpoa",{"kty":"oct","kid":"mp","alg":"A256GCM","k":"AQID","ext":true,"key_ops":["encrypt","decrypt"]},"n-1"]])",
       success.c_str()},
      {with_id("MFRGGZDFMZTWQ2LKNNWG23T").c_str(), "error: InvalidEncoding"},  // 23 characters
      {with_id("MFRGGZDFMZTWQ2LKNNWG231POA").c_str(), "error: InvalidEncoding"},
      {with_id("MFRGGZDFMZTWQ2LKNNWG238POA").c_str(), "error: InvalidEncoding"},
      {with_id("AAAAAAAAAAAAAAAAAAAAAAAAAA").c_str(), "error: CannotBeZero"},
      {R"(["Success",{"sessionId":5}])", "error: invalid type: integer `5`, expected a string"},
      {R"(["Success",{"sessionId":"mfrggzdfmztwq2lknnwg23tpoa","sessionKey":{"kid":"a"},"sessionKey":{"kid":"b"},"notifier":""}])",
       "error: duplicate field `sessionKey`"},
      {R"(["Success",{"notifier":"n","x":[{}]}])", "error: missing field `sessionId`"},
      {R"(["Success",{"sessionId":"mfrggzdfmztwq2lknnwg23tpoa","notifier":"n"}])",
       "error: missing field `sessionKey`"},
      {R"(["Success",{"sessionId":"mfrggzdfmztwq2lknnwg23tpoa","sessionKey":{"kid":"a"}}])",
       "error: missing field `notifier`"},
      {R"(["Success",{"sessionId":"mfrggzdfmztwq2lknnwg23tpoa","sessionKey":{"kid":"a"},"notifier":null}])",
       "error: invalid type: null, expected a string"},
      {R"(["Success",{"sessionId":"mfrggzdfmztwq2lknnwg23tpoa","sessionKey":{"kid":"a","k":"a+b"},"notifier":""}])",
       "error: JwkBadEncoding"},
      {R"(["Success",["mfrggzdfmztwq2lknnwg23tpoa",{"kid":"a"}]])",
       "error: invalid length 2, expected struct NmDelegatedSession with 3 elements"},
      {R"(["Success",[]])",
       "error: invalid length 0, expected struct NmDelegatedSession with 3 elements"},
      {R"(["Success",["mfrggzdfmztwq2lknnwg23tpoa",{"kid":"a"},"n",1]])",
       "error: invalid length 4, expected 3 elements in sequence"},
      {R"(["Success","mfrggzdfmztwq2lknnwg23tpoa"])",
       "error: invalid type: string \"mfrggzdfmztwq2lknnwg23tpoa\", expected struct "
       "NmDelegatedSession"},
      {R"({"type":"Success"})", "error: missing field `content`"},
      {R"({"type":"Error"})", "error: missing field `content`"},
      {R"({"type":"Error","content":"userSuspended"})",
       R"({"type":"Error","content":"userSuspended"})"},
      {R"({"type":"Error","content":{"other":null}})", R"({"type":"Error","content":"other"})"},
      {R"({"type":"Error","content":{"other":{}}})", "error: invalid type: map, expected unit",
       R"({"type":"Error","content":"other"})"},
      {R"({"type":"Error","content":{"other":null,"userSuspended":null}})",
       "error: invalid value: map, expected map with a single key"},
      {R"({"type":"Error","content":"User-Suspended"})",
       "error: unknown variant `User-Suspended`, expected `userSuspended` or `other`"},
      {R"({"type":"Error","content":0})",
       "error: invalid type: integer `0`, expected string or map"},
      {R"([1,"other"])", R"({"type":"Error","content":"other"})"},
      {R"([2,"other"])", "error: invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {R"({"type":"success","content":"other"})",
       "error: unknown variant `success`, expected `Success` or `Error`"},
  });
}

}  // namespace
}  // namespace qv::nm
