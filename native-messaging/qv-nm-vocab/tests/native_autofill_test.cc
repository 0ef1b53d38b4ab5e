// The native-autofill request, as the content of the invocation
// NmNativeAutofill and on its own.
#include <gtest/gtest.h>

#include "qv/nm/json.h"
#include "vocab_cases.h"

namespace qv::nm {
namespace {

using testing::expect_cases;

// Already spelled as the writer spells it, with members in declared order and prf as an explicit
// null, so the cases below splice the same text into both the input and the expected output. A
// member moved here would make the expected text differ from what is written back.
constexpr const char* kRawData =
    R"({"relyingPartyIdentifier":"rp","clientDataHash":[1],"userHandle":[2],"userName":"u","algorithms":[-7],"uvPreference":"required","extensionInput":{"prf":null}})";

// The tag and its content are read from an object, in either order, or from a two-element array.
// Variants without content take a missing or null content and are written with the tag alone. The
// others need content, and when both tag and content are absent the error names the tag.
TEST(NativeAutofillRequest, Variants) {
  // Each case pairs an input with the text written back, or with "error: " and the message. A
  // number serves as a tag in the array form: 3 counts from zero to getResource, the fourth name
  // in the list of variants, and 11 is one past the last. The same 3 as an object's type is
  // refused. An array that is too short gets an error naming the enum, one that is too long an
  // error giving the element count expected. Inserting a variant would shift the indexes as well
  // as the listed names.
  expect_cases<NmNativeAutofillRequest>({
      {R"({"type":"inlineUnlock"})", R"({"type":"inlineUnlock"})"},
      {R"({"content":null,"type":"generatedPassword"})", R"({"type":"generatedPassword"})"},
      {R"({"type":{"usernameSuggestions":null}})", R"({"type":"usernameSuggestions"})"},
      {R"(["inlineUnlock",null])", R"({"type":"inlineUnlock"})"},
      {R"({"type":"inlineUnlock","content":{}})",
       "error: invalid type: map, expected unit variant NmNativeAutofillRequest::InlineUnlock"},
      {R"(["inlineUnlock",{}])",
       "error: invalid type: map, expected unit variant NmNativeAutofillRequest::InlineUnlock"},
      {R"({"type":{"usernameSuggestions":1}})", "error: invalid type: integer `1`, expected unit"},
      {R"({"type":"InlineUnlock"})",
       "error: unknown variant `InlineUnlock`, expected one of `inlineUnlock`, `itemCredentials`, "
       "`getFeatureFlagStatusAnyAccount`, `getResource`, `passkeyRegister`, `passkeySave`, "
       "`generatedPassword`, `usernameSuggestions`, `passkeyAuthenticate`, `confirmFill`, "
       "`telemetryEvent`"},
      {R"({"type":"getResource"})", "error: missing field `content`"},
      {R"({"type":"itemCredentials"})", "error: missing field `content`"},
      {R"({"content":"x"})", "error: missing field `type`"},
      {R"({})", "error: missing field `type`"},
      {R"({"type":"getResource","content":5})",
       "error: invalid type: integer `5`, expected a string"},
      {R"(["getResource","x"])", R"({"type":"getResource","content":"x"})"},
      {R"([3,"x"])", R"({"type":"getResource","content":"x"})"},
      {R"({"type":3,"content":"x"})", "error: invalid type: integer `3`, expected string or map"},
      {R"([11,null])", "error: invalid value: integer `11`, expected variant index 0 <= i < 11"},
      {R"(["inlineUnlock"])",
       "error: invalid length 1, expected adjacently tagged enum NmNativeAutofillRequest"},
      {R"([])", "error: invalid length 0, expected adjacently tagged enum NmNativeAutofillRequest"},
      {R"(["inlineUnlock",null,1])", "error: invalid length 3, expected 2 elements in sequence"},
      {R"("inlineUnlock")",
       "error: invalid type: string \"inlineUnlock\", expected adjacently tagged enum "
       "NmNativeAutofillRequest"},
      {R"({"type":"getResource","content":"a","type":"x"})", "error: duplicate field `type`"},
      {R"({"type":"inlineUnlock","type":"inlineUnlock"})", "error: duplicate field `type`"},
  });
}

// Struct contents are taken as objects or as arrays by position, and the two can nest in one
// another. Unknown members are skipped and repeated ones refused. For itemCredentials,
// [["a","v","i"],null,true] gives account, vault and item, then a null service identifier, then
// the one-time-code flag. An extensionInput of {} reads as a null prf, while null in place of the
// struct itself is an error.
TEST(NativeAutofillRequest, Contents) {
  // The strings behind c_str() are temporaries that live until the end of the whole call, so the
  // table has to stay inside the argument list. Moved into a variable of its own, any pointers it
  // kept would dangle before the cases were read.
  expect_cases<NmNativeAutofillRequest>({
      {R"(["getFeatureFlagStatusAnyAccount",{"flagName":"f","other":[1]}])",
       R"({"type":"getFeatureFlagStatusAnyAccount","content":{"flagName":"f"}})"},
      {R"(["getFeatureFlagStatusAnyAccount",{}])", "error: missing field `flagName`"},
      {R"(["getFeatureFlagStatusAnyAccount",{"flagName":"a","flagName":"b"}])",
       "error: duplicate field `flagName`"},
      {R"(["getFeatureFlagStatusAnyAccount",[]])",
       "error: invalid length 0, expected struct GetFeatureFlagStatusAnyAccountRequest with 1 "
       "element"},
      {R"(["getFeatureFlagStatusAnyAccount",["a","b"]])",
       "error: invalid length 2, expected 1 element in sequence"},
      {R"(["getFeatureFlagStatusAnyAccount","f"])",
       "error: invalid type: string \"f\", expected struct GetFeatureFlagStatusAnyAccountRequest"},
      {R"(["itemCredentials",[["a","v","i"],null,true]])",
       R"({"type":"itemCredentials","content":{"itemSpecifier":{"accountUuid":"a","vaultUuid":"v","itemUuid":"i"},"serviceIdentifier":null,"isOneTimeCodeRequest":true}})"},
      {R"(["confirmFill",{"itemSpecifier":["a","v","i"],"serviceIdentifier":"s","isOneTimeCodeRequest":false,"alwaysFill":true}])",
       R"({"type":"confirmFill","content":{"itemSpecifier":{"accountUuid":"a","vaultUuid":"v","itemUuid":"i"},"serviceIdentifier":"s","isOneTimeCodeRequest":false,"alwaysFill":true}})"},
      {R"(["passkeySave",{}])", "error: missing field `rawData`"},
      {(std::string(R"(["passkeySave",{"rawData":)") + kRawData + "}]").c_str(),
       "error: missing field `saveType`"},
      {(std::string(R"(["passkeySave",[)") + kRawData + "]]").c_str(),
       "error: invalid length 1, expected struct NativeAutofillPasskeySaveRequest with 2 elements"},
      {(std::string(R"(["passkeySave",{"rawData":)") + kRawData +
        R"(,"saveType":{"type":"newItem","content":["a","v"]}}])")
           .c_str(),
       (std::string(R"({"type":"passkeySave","content":{"rawData":)") + kRawData +
        R"(,"saveType":{"type":"newItem","content":{"accountUuid":"a","vaultUuid":"v"}}}})")
           .c_str()},
      {(std::string(R"(["passkeyRegister",{"rawData":)") + kRawData + "}]").c_str(),
       (std::string(R"({"type":"passkeyRegister","content":{"rawData":)") + kRawData + "}}")
           .c_str()},
      {R"(["passkeyAuthenticate",{"serializedId":["a","v","i"],"relyingPartyIdentifier":"rp","clientDataHash":[],"userVerification":"discouraged","extensionInput":{},"didUnlock":false}])",
       R"({"type":"passkeyAuthenticate","content":{"serializedId":{"accountUuid":"a","vaultUuid":"v","itemUuid":"i"},"relyingPartyIdentifier":"rp","clientDataHash":[],"userVerification":"discouraged","extensionInput":{"prf":null},"didUnlock":false}})"},
      {R"(["passkeyAuthenticate",{"serializedId":["a","v","i"],"relyingPartyIdentifier":"rp","clientDataHash":[],"userVerification":"discouraged","extensionInput":null,"didUnlock":false}])",
       "error: invalid type: null, expected struct AppleAuthenticatePasskeyExtensionInput"},
      {R"(["telemetryEvent",{"type":"BackgroundAction"}])", "error: missing field `data`"},
  });
}

// Exact written forms: absent values as null, never left out; members in
// their declared order.
TEST(NativeAutofillRequest, WrittenForms) {
  // Goes in and comes out unchanged, so it must keep the written order and the explicit null for
  // inputValues. It is spliced as one element into array-form contents, and the output shows it
  // under the name rawData.
  const std::string raw =
      R"({"relyingPartyIdentifier":"rp","clientDataHash":[1],"userHandle":[2],"userName":"u","algorithms":[-7,-257],"uvPreference":"required","extensionInput":{"prf":{"inputValues":null,"shouldCheckForSupport":true}}})";
  // The opening shared by the expected text of both passkeyAuthenticate cases. It stops just
  // before the value of extensionInput, so each case adds that value, didUnlock, and the two
  // braces that close the content and the request.
  const std::string auth_head =
      R"({"type":"passkeyAuthenticate","content":{"serializedId":{"accountUuid":"a","vaultUuid":"v","itemUuid":"i"},"relyingPartyIdentifier":"rp","clientDataHash":[7],"userVerification":"preferred","extensionInput":)";
  // The inputs are mostly arrays, so the member names in the output come from position alone. An
  // empty perCredentialInputValues map stays {} and is not folded into null, and inputValues given
  // as [[1],[2]] comes back as first [1] and second [2]. The telemetry case gives category before
  // name and gets them back in the declared order, name first.
  expect_cases<NmNativeAutofillRequest>({
      {(R"(["passkeyRegister",[)" + raw + "]]").c_str(),
       (R"({"type":"passkeyRegister","content":{"rawData":)" + raw + "}}").c_str()},
      {(R"(["passkeySave",[)" + raw + R"(,{"type":"updateExistingItem","content":["a","v","i"]}]])")
           .c_str(),
       (R"({"type":"passkeySave","content":{"rawData":)" + raw +
        R"(,"saveType":{"type":"updateExistingItem","content":{"accountUuid":"a","vaultUuid":"v","itemUuid":"i"}}}})")
           .c_str()},
      {R"(["passkeyAuthenticate",[["a","v","i"],"rp",[7],"preferred",{"prf":{"perCredentialInputValues":{}}},true]])",
       (auth_head +
        R"({"prf":{"inputValues":null,"perCredentialInputValues":{}}},"didUnlock":true}})")
           .c_str()},
      {R"(["passkeyAuthenticate",[["a","v","i"],"rp",[7],"preferred",{"prf":{"inputValues":[[1],[2]]}},true]])",
       (auth_head +
        R"({"prf":{"inputValues":{"first":[1],"second":[2]},"perCredentialInputValues":null}},"didUnlock":true}})")
           .c_str()},
      {R"(["telemetryEvent",["BackgroundAction",{"category":"help_menu","name":"pin_extension"}]])",
       R"({"type":"telemetryEvent","content":{"type":"BackgroundAction","data":{"name":"pin_extension","category":"help_menu"}}})"},
  });
}

// Where a passkey is saved, read with its content before or after its tag.
TEST(NativeAutofillRequest, SaveTypes) {
  // With the content ahead of the tag, the reader has to hold it until the tag says which struct
  // to read. The index 1 selects updateExistingItem, which takes three ids where newItem takes
  // two, so a third id under newItem is a length error. The outer array also expects two elements,
  // which is why ["newItem",["a","v"],null] fails with the same words as the inner one.
  expect_cases<NativeAutofillPasskeySaveType>({
      {R"({"content":{"vaultUuid":"v","accountUuid":"a"},"type":"newItem"})",
       R"({"type":"newItem","content":{"accountUuid":"a","vaultUuid":"v"}})"},
      {R"([1,{"accountUuid":"a","vaultUuid":"v","itemUuid":"i"}])",
       R"({"type":"updateExistingItem","content":{"accountUuid":"a","vaultUuid":"v","itemUuid":"i"}})"},
      {R"({"type":"newItem"})", "error: missing field `content`"},
      {R"({"content":["a","v"]})", "error: missing field `type`"},
      {R"({})", "error: missing field `type`"},
      {R"({"type":"newItem","content":["a","v"],"type":"newItem"})",
       "error: duplicate field `type`"},
      {R"({"type":"newItem","content":["a","v","i"]})",
       "error: invalid length 3, expected 2 elements in sequence"},
      {R"([])",
       "error: invalid length 0, expected adjacently tagged enum NativeAutofillPasskeySaveType"},
      {R"(["newItem",["a","v"],null])", "error: invalid length 3, expected 2 elements in sequence"},
      {R"("newItem")",
       "error: invalid type: string \"newItem\", expected adjacently tagged enum "
       "NativeAutofillPasskeySaveType"},
      {R"({"type":"NewItem","content":["a","v"]})",
       "error: unknown variant `NewItem`, expected `newItem` or `updateExistingItem`"},
  });
}

// Two tagged enums nest here, each with its own type and content. Errors from the inner one come
// through unchanged and name the inner enum, as for the one-element array under NmNativeAutofill.
TEST(NativeAutofillRequest, AsInvocationContent) {
  // A case with three strings has a different outcome in each reading mode: first in place, then
  // consuming. The difference is a bare name spelled as a map: {"button":{}} is refused in place,
  // where the inner value must be null, and accepted when consuming. With the outer type first,
  // the outcome follows the mode; with the content first, one expected text serves for both.
  expect_cases<NmInvocation>({
      {R"({"content":{"content":"x","type":"getResource"},"type":"NmNativeAutofill"})",
       R"({"type":"NmNativeAutofill","content":{"type":"getResource","content":"x"}})"},
      {R"({"type":"NmNativeAutofill","content":"x"})",
       "error: invalid type: string \"x\", expected adjacently tagged enum "
       "NmNativeAutofillRequest"},
      {R"(["NmNativeAutofill",["inlineUnlock"]])",
       "error: invalid length 1, expected adjacently tagged enum NmNativeAutofillRequest"},
      // The whole invocation kept aside (content before type) is read
      // consuming, down to the telemetry data.
      {R"({"content":{"type":"telemetryEvent","content":{"type":"Click","data":{"componentType":{"button":{}},"componentName":"done","account":"a"}}},"type":"NmNativeAutofill"})",
       R"({"type":"NmNativeAutofill","content":{"type":"telemetryEvent","content":{"type":"Click","data":{"componentType":"button","componentName":"done","source":null,"category":null,"account":"a"}}}})"},
      {R"({"type":"NmNativeAutofill","content":{"type":"telemetryEvent","content":{"type":"Click","data":{"componentType":{"button":{}},"componentName":"done","account":"a"}}}})",
       "error: invalid type: map, expected unit",
       R"({"type":"NmNativeAutofill","content":{"type":"telemetryEvent","content":{"type":"Click","data":{"componentType":"button","componentName":"done","source":null,"category":null,"account":"a"}}}})"},
  });
}

// The converted errors carry the name of the error kind as their message, and a wrong key type
// adds the type in parentheses, so kWrongKeyType with kOct gives WrongKeyType(Oct).
TEST(ReadingErrors, MadeFromOtherComponentsErrors) {
  using crypto::JwkError;
  EXPECT_EQ(jwk_error_to_json({JwkError::Kind::kWrongKeyType, crypto::JwkKeyType::kOct}).message(),
            "WrongKeyType(Oct)");
  // The key type is left out of the braces for the kinds that have nothing to say about it, and
  // the message is then the bare name.
  EXPECT_EQ(jwk_error_to_json({JwkError::Kind::kBadEcKeyFields}).message(), "BadEcKeyFields");
  EXPECT_EQ(jwk_error_to_json({JwkError::Kind::kJwkBadEncoding}).message(), "JwkBadEncoding");
  EXPECT_EQ(base32_uuid_error_to_json(Base32UuidError::kCannotBeZero).message(), "CannotBeZero");
  // Compared with the email component's own text and not with a literal, so a change of wording
  // there does not break this test as long as the conversion passes it on.
  EXPECT_EQ(email_address_error_to_json(email::EmailAddressError::kAddressMissing).message(),
            email::to_text(email::EmailAddressError::kAddressMissing));
}

}  // namespace
}  // namespace qv::nm

namespace qv::nm {
namespace {

// Unlike the passkey records above, page records leave an absent or null optional member out of
// the written text.
TEST(PageRecords, ArrayFormsAndKeys) {
  using testing::expect_cases;
  // An empty array is reported as length 1, not 0, so the number in this message is not simply the
  // count of elements given. Direction comes first and is optional; fields, the second position,
  // is required. When several required members are absent the error names the first in declared
  // order: {"uuid":"f1"} lacks both fields and forms, and fields is named.
  expect_cases<Frame>({
      {"[]", "error: invalid length 1, expected struct Frame with 6 elements"},
      {R"({"fields":[],"uuid":"u"})", "error: missing field `forms`"},
      {R"({"fields":[],"forms":[],"origin":null})", "error: missing field `uuid`"},
      {R"([null,[],[],null,null,"u"])", R"({"fields":[],"forms":[],"uuid":"u"})"},
      {R"({"fields":[],"forms":{},"uuid":"u"})", "error: invalid type: map, expected a sequence"},
      {R"({"uuid":"f1"})", "error: missing field `fields`"},
      {R"({"fields":null,"forms":[],"uuid":"f1"})",
       "error: invalid type: null, expected a sequence"},
      {R"(["ltr",[],[],null,null,"f1"])",
       R"({"direction":"ltr","fields":[],"forms":[],"uuid":"f1"})"},
      {R"(["ltr",[],[],null,"t"])",
       "error: invalid length 5, expected struct Frame with 6 elements"},
      {R"(["ltr",[],[],null,null,"f1",null])",
       "error: invalid length 7, expected 6 elements in sequence"},
      {R"({"fields":[],"forms":[],"uuid":"f1","origin":{"type":{"appId":{}},"content":"a"}})",
       "error: invalid type: map, expected unit",
       R"({"fields":[],"forms":[],"origin":{"type":"appId","content":"a"},"uuid":"f1"})"},
      {R"({"fields":[],"forms":[],"uuid":"f1","origin":{"type":0,"content":"a"}})",
       "error: invalid type: integer `0`, expected string or map"},
      {R"({"fields":[],"forms":[],"uuid":"f1","origin":{"type":"file","content":"a"}})",
       "error: unknown variant `file`, expected `appId` or `url`"},
      {R"({"fields":[],"forms":[{"qvid":1},"x"],"uuid":"u"})",
       "error: invalid type: string \"x\", expected struct Form"},
  });
  // Both reading modes: the host takes fields over from the buffered request.
  expect_cases<Field>({
      {R"({"qvid":7,"type":"text"})", R"({"qvid":7,"type":"text"})"},
      {R"({"type":"text"})", "error: missing field `qvid`"},
      {R"({"qvid":7,"type":"text","value":null,"value":"x"})", "error: duplicate field `value`"},
      {R"({"qvid":7,"type":"text","Value":5,"textContent":{"a":[1]}})",
       R"({"qvid":7,"type":"text"})"},
      {R"({"qvid":7,"type":"datetime"})",
       "error: unknown variant `datetime`, expected one of `unknown`, `button`, `checkbox`, "
       "`color`, "
       "`date`, `datetime-local`, `email`, `file`, `hidden`, `image`, `month`, `number`, "
       "`password`, `radio`, `range`, `reset`, `search`, `submit`, `tel`, `text`, `time`, `url`, "
       "`week`, `select-one`, `select-multiple`, `textarea`"},
      {R"({"qvid":7,"type":{"select-one":null}})", R"({"qvid":7,"type":"select-one"})"},
      {R"({"qvid":7,"type":{"select-one":{}}})", "error: invalid type: map, expected unit",
       R"({"qvid":7,"type":"select-one"})"},
      {R"({"qvid":7,"type":"text","autofilledBy":{"us":{}}})",
       "error: invalid type: map, expected unit",
       R"({"autofilledBy":"us","qvid":7,"type":"text"})"},
      {R"({"qvid":-1,"type":"text"})", "error: invalid value: integer `-1`, expected u32"},
      {R"({"qvid":1.0,"type":"text"})", "error: invalid type: floating point `1.0`, expected u32"},
      {R"({"qvid":7,"type":"text","tabIndex":-1,"isChecked":false,"selectOptions":null})",
       R"({"isChecked":false,"qvid":7,"tabIndex":-1,"type":"text"})"},
      {R"({"qvid":7,"type":"text","selectOptions":["a",1]})",
       "error: invalid type: integer `1`, expected a string"},
      {"null", "error: invalid type: null, expected struct Field"},
  });
  // Member names match by exact case, so htmlid is an unknown member and its map is skipped. The
  // value 4294967296 is one more than a u32 can hold, and 1.5 fails by type, not by range.
  expect_cases<Form>({
      {R"({"qvid":0,"htmlid":{}})", R"({"qvid":0})"},
      {R"({"qvid":4294967296})", "error: invalid value: integer `4294967296`, expected u32"},
      {R"({"qvid":1.5})", "error: invalid type: floating point `1.5`, expected u32"},
      {R"({"qvid":1,"qvid":1})", "error: duplicate field `qvid`"},
      {"[]", "error: invalid length 0, expected struct Form with 7 elements"},
  });
  // The array form needs exactly five elements, so four and six both fail, with different
  // messages. unparsedUrl is kept as plain text: "not a url" goes through unchanged.
  expect_cases<CollectedPageDetails>({
      {R"({"frames":[]})", R"({"frames":[]})"},
      {R"({"frames":null})", "error: invalid type: null, expected a sequence"},
      {R"([[],null,null,null])",
       "error: invalid length 4, expected struct CollectedPageDetails with 5 elements"},
      {R"([[],null,null,null,null,null])",
       "error: invalid length 6, expected 5 elements in sequence"},
      {R"({"frames":[],"unparsedUrl":"not a url"})", R"({"frames":[],"unparsedUrl":"not a url"})"},
  });
}

}  // namespace
}  // namespace qv::nm
