#include <gtest/gtest.h>

#include "qv/nm/decode.h"
#include "through.h"

namespace qv::nm {
namespace {

using testing::check_cases;

// Reads {"callbackId":1,"invocation":<in>} as a request and gives back the
// invocation as the host forwards it.
std::string forwarded_invocation(std::string_view invocation) {
  std::string body = R"({"callbackId":1,"invocation":)" + std::string(invocation) + "}";
  json::Reader r(body);
  auto v = r.read_document();
  if (!v) return "parse error: " + v.error().to_string();
  auto req = read_nmh_request(*v, body);
  auto streamed = read_request_envelope(body);
  if (!req) {
    std::string got = "error: " + std::string(req.error().message());
    EXPECT_EQ(streamed ? std::string("read") : "error: " + std::string(streamed.error().message()),
              got)
        << "streamed from the text";
    return got;
  }
  EXPECT_TRUE(streamed.has_value()) << "streamed from the text";
  std::string out = write_nmh_request(*req);
  std::string_view prefix = R"({"callbackId":1,"customBrowserUsed":null,"invocation":)";
  std::string_view suffix = R"(,"cliCommandMetadata":null})";
  EXPECT_TRUE(out.starts_with(prefix) && out.ends_with(suffix)) << out;
  return out.substr(prefix.size(), out.size() - prefix.size() - suffix.size());
}

TEST(Invocation, ForwardedForm) {
  const testing::Case kCases[] = {
      {R"({"type":"NmLockState"})", R"({"type":"NmLockState"})"},
      {R"({"type":"NmLockState","content":null})", R"({"type":"NmLockState"})"},
      {R"({"type":"NmLockState","content":{}})",
       "error: invalid type: map, expected unit variant NmInvocation::NmLockState"},
      {R"({"type":"nmLockState"})",
       "error: unknown variant `nmLockState`, expected one of `NmRequestAccounts`, "
       "`NmNativeAutofill`, `NmRequestDelegatedSession`, `NmRequestUpgradeOffline`, "
       "`NmRequestDSecretProxy`, `NmShowUnlock`, `NmShowUnlockAccount`, "
       "`NmShowDesktopSettingsPage`, `NmShouldPromptToAddAccount`, "
       "`NmPromptToAddAccount`, `NmLockState`, `NmOfflineStatus`, `Lock`, `NmEditItem`, "
       "`NmViewItem`, `NmCreateItem`, `NmAcknowledgeFillItem`, `NmShowWarning`, "
       "`NmCollectedPageDetails`, `NmRequestAuthorization`, `NmDropAuthorization`, "
       "`NmAcknowledgeCheckExtensionPinStatus`, `NmSendOrrinexCredentialBundle`, "
       "`NmRequestDesktopApplicationDeviceInfo`, "
       "`NmAcknowledgeCheckExtensionFirstSsoFlow`, `NmAuthorizePartnerBrowser`, "
       "`NmRequestMacNativeAutofillStatus`, `NmPerformUserVerification`, "
       "`NmOpenSecurityReview`"},
      {R"({"type":"NmShowWarning","content":"unableToConnect"})",
       R"({"type":"NmShowWarning","content":"unableToConnect"})"},
      {R"({"type":"NmShowWarning","content":"UnableToConnect"})",
       "error: unknown variant `UnableToConnect`, expected one of `initializing`, "
       "`connected`, `permissionErrors`, `validationErrors`, `synchronizationErrors`, "
       "`incompatibleSandbox`, `unableToConnect`"},
      {R"({"type":"NmDropAuthorization","content":{"version":1,"allShellSessions":true}})",
       R"({"type":"NmDropAuthorization","content":{"version":1,"accountUuid":null,"allShellSessions":true}})"},
      {R"({"type":"NmDropAuthorization","content":{"version":1}})",
       "error: missing field `allShellSessions`"},
      {R"({"type":"NmCreateItem","content":{"category":"login"}})",
       R"({"type":"NmCreateItem","content":{"category":"login","defaultVaultUuid":null,"prefillWebsiteUrl":null}})"},
      {R"({"type":"NmRequestAccounts","content":{"version":2}})",
       R"({"type":"NmRequestAccounts","content":{"version":2,"userRequested":true,"supportsDelegation":false}})"},
      {R"({"type":"NmRequestAccounts","content":[2]})",
       R"({"type":"NmRequestAccounts","content":{"version":2,"userRequested":true,"supportsDelegation":false}})"},
      {R"({"type":"NmRequestAccounts","content":{}})", "error: missing field `version`"},
      {R"({"type":"NmRequestAccounts","content":{"version":2,"userRequested":null}})",
       "error: invalid type: null, expected a boolean"},
      {R"({"type":"NmRequestAuthorization","content":{"version":1,"accountUuid":"a"}})",
       R"({"type":"NmRequestAuthorization","content":{"version":1,"accountUuid":"a","supportsDelegation":false}})"},
      {R"({"type":"NmSendOrrinexCredentialBundle","content":{"accountUuid":"a","psk":"p","localKeypair":"l","remotePubKey":"r"}})",
       R"({"type":"NmSendOrrinexCredentialBundle","content":{"accountUuid":"a","psk":"p","localKeypair":"l","remotePubKey":"r","integrationInfo":null}})"},
      {R"({"type":"NmSendOrrinexCredentialBundle","content":{"accountUuid":"a","psk":"p","localKeypair":"l","remotePubKey":"r","integrationInfo":["u","n"]}})",
       R"({"type":"NmSendOrrinexCredentialBundle","content":{"accountUuid":"a","psk":"p","localKeypair":"l","remotePubKey":"r","integrationInfo":{"uuid":"u","partnerName":"n"}}})"},
      // Key material passed on as it came, escapes in the writer's form.
      {R"({"type":"NmSendOrrinexCredentialBundle","content":{"accountUuid":"a","psk":"p\/\u00e9\u001F\"\\","localKeypair":"\u0008\n","remotePubKey":"é\u0001"}})",
       R"({"type":"NmSendOrrinexCredentialBundle","content":{"accountUuid":"a","psk":"p/é\u001f\"\\","localKeypair":"\b\n","remotePubKey":"é\u0001","integrationInfo":null}})"},
      {R"({"type":"NmPromptToAddAccount","content":{"accountUuid":"a","components":{"isSsoAccount":true}}})",
       R"({"type":"NmPromptToAddAccount","content":{"components":{"emailAddress":null,"secretKey":null,"server":null,"avatarUrl":null,"accountName":null,"isSsoAccount":true},"accountUuid":"a"}})"},
      {R"({"type":"NmCollectedPageDetails","content":{"collectedPageDetails":{"frames":[],"title":null}}})",
       R"({"type":"NmCollectedPageDetails","content":{"collectedPageDetails":{"frames":[]}}})"},
      {R"(["NmShowDesktopSettingsPage",["labs"]])",
       R"({"type":"NmShowDesktopSettingsPage","content":{"category":"labs"}})"},
      {R"([7,{"category":"labs"}])",
       R"({"type":"NmShowDesktopSettingsPage","content":{"category":"labs"}})"},
      {R"([29,null])", "error: invalid value: integer `29`, expected variant index 0 <= i < 29"},
      {R"({"type":"NmEditItem","content":["a","v"]})",
       "error: invalid length 2, expected struct NmItemRequest with 3 elements"},
      {R"({"content":["a","v","i"],"type":"NmViewItem"})",
       R"({"type":"NmViewItem","content":{"accountUuid":"a","vaultUuid":"v","itemUuid":"i"}})"},
      {R"({"type":"NmRequestDSecretProxy","content":{"accountUuid":"a","sessionId":"ABCDEFGHIJKLMNOPQRSTUVW"}})",
       "error: InvalidEncoding"},
      {R"({"type":"NmRequestDSecretProxy","content":{"accountUuid":"a","sessionId":"abcdefghijklmnopqrstuvWX"}})",
       R"({"type":"NmRequestDSecretProxy","content":{"accountUuid":"a","sessionId":"abcdefghijklmnopqrstuvWX"}})"},
      {R"({"type":"NmRequestDSecretProxy","content":{"accountUuid":"a","sessionId":"abcdefghijklmnopqrstuv-X"}})",
       "error: InvalidEncoding"},
      {R"({"type":"NmRequestDelegatedSession","content":{"accountUuid":"a","device":["u","cn","cv","m","n","on","ov","ua"]}})",
       R"({"type":"NmRequestDelegatedSession","content":{"accountUuid":"a","device":{"uuid":"u","clientName":"cn",)"
       R"("clientVersion":"cv","model":"m","name":"n","osName":"on","osVersion":"ov","userAgent":"ua"}}})"},
      // Read into its records and written again from them.
      {R"({"type":"NmNativeAutofill","content": { "type" : "getResource", "content":"\u0041" } })",
       R"({"type":"NmNativeAutofill","content":{"type":"getResource","content":"A"}})"},
      {R"({"type":"NmNativeAutofill","content": { "type" : "itemList", "content":{} } })",
       "error: unknown variant `itemList`, expected one of `inlineUnlock`, "
       "`itemCredentials`, `getFeatureFlagStatusAnyAccount`, `getResource`, "
       "`passkeyRegister`, `passkeySave`, `generatedPassword`, `usernameSuggestions`, "
       "`passkeyAuthenticate`, `confirmFill`, `telemetryEvent`"},
      {R"({"type":"NmNativeAutofill","content":"x"})",
       R"(error: invalid type: string "x", expected adjacently tagged enum NmNativeAutofillRequest)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(forwarded_invocation(c.in), c.out);
  }
}

TEST(RequestEnvelope, ReadAndWrite) {
  const testing::Case kCases[] = {
      {R"({"invocation":{"type":"Lock"},"callbackId":9007199254740991,"extra":1})",
       R"({"callbackId":9007199254740991,"customBrowserUsed":null,"invocation":{"type":"Lock"},"cliCommandMetadata":null})"},
      {R"({"callbackId":9007199254740992,"invocation":{"type":"Lock"}})",
       "error: Integer type conversion fail"},
      {R"({"callbackId":1.0,"invocation":{"type":"Lock"}})",
       "error: invalid type: floating point `1.0`, expected u64"},
      {R"({"callbackId":-1,"invocation":{"type":"Lock"}})",
       "error: invalid value: integer `-1`, expected u64"},
      {R"({"invocation":{"type":"Lock"}})", "error: missing field `callbackId`"},
      {R"({"callbackId":1})", "error: missing field `invocation`"},
      {R"({"callbackId":1,"callbackId":2,"invocation":{"type":"Lock"}})",
       "error: duplicate field `callbackId`"},
      {R"({"callbackId":1,"clientInfo":null,"customBrowserUsed":null,"cliCommandMetadata":null,"invocation":{"type":"Lock"}})",
       R"({"callbackId":1,"customBrowserUsed":null,"invocation":{"type":"Lock"},"cliCommandMetadata":null})"},
      {R"([1,null,null,{"type":"Lock"}])",
       R"({"callbackId":1,"customBrowserUsed":null,"invocation":{"type":"Lock"},"cliCommandMetadata":null})"},
      {R"([1,null,null,{"type":"Lock"},null,null])",
       "error: invalid length 6, expected 5 elements in sequence"},
      // Only clientInfo may default, so one element is short at the custom browser.
      {R"([1])", "error: invalid length 2, expected struct NmhRequest with 5 elements"},
      {R"([1,null])", "error: invalid length 2, expected struct NmhRequest with 5 elements"},
      {R"([1,null,null])", "error: invalid length 3, expected struct NmhRequest with 5 elements"},
      {R"([])", "error: invalid length 0, expected struct NmhRequest with 5 elements"},
      {R"([1,null,null,{"type":"Lock"},null,[{}],7])",
       "error: invalid length 7, expected 5 elements in sequence"},
      {R"({"callbackId":1,"invocation":["Lock",null,1]})",
       "error: invalid length 3, expected 2 elements in sequence"},
      {R"({"callbackId":1,"invocation":{"type":5}})",
       "error: invalid type: integer `5`, expected string or map"},
      {R"({"callbackId":1,"invocation":{"type":{"Lock":null,"NmLockState":null}}})",
       "error: invalid value: map, expected map with a single key"},
      {R"({"callbackId":1,"invocation":{"type":"NmShowWarning","content":5}})",
       "error: invalid type: integer `5`, expected string or map"},
      {R"({"callbackId":1,"invocation":{"type":"NmShowWarning","content":{"connected":1}}})",
       "error: invalid type: integer `1`, expected unit"},
      {R"({"callbackId":3,"clientInfo":{"session":{"type":"Cli","content":{"content":{"session_id":4294967295,)"
       R"("session_start_time":9007199254740991},"type":"Tty"}}},"invocation":{"type":"Lock"}})",
       R"({"callbackId":3,"clientInfo":{"pid":null,"session":{"type":"Cli","content":{"type":"Tty","content":)"
       R"({"session_id":4294967295,"session_start_time":9007199254740991}}}},"customBrowserUsed":null,)"
       R"("invocation":{"type":"Lock"},"cliCommandMetadata":null})"},
      {R"({"callbackId":3,"clientInfo":[7,["NativeAutofill",null]],"invocation":{"type":"Lock"}})",
       R"({"callbackId":3,"clientInfo":{"pid":7,"session":{"type":"NativeAutofill"}},"customBrowserUsed":null,)"
       R"("invocation":{"type":"Lock"},"cliCommandMetadata":null})"},
      {R"({"callbackId":3,"clientInfo":{"pid":4294967296,"session":{"type":"Browser"}},"invocation":{"type":"Lock"}})",
       "error: invalid value: integer `4294967296`, expected u32"},
      {R"({"callbackId":3,"clientInfo":{"pid":1},"invocation":{"type":"Lock"}})",
       "error: missing field `session`"},
      {R"({"callbackId":3,"clientInfo":{"session":{"type":"Cli","content":{"type":"Tty","content":[1,2]}}},"invocation":{"type":"Lock"}})",
       "error: invalid type: sequence, "
       "expected struct variant NmCliSessionCredentials::Tty"},
      {R"({"callbackId":3,"clientInfo":{"session":{"type":"Cli","content":{"type":"Tty","content":{"session_id":1,"session_start_time":9007199254740992}}}},"invocation":{"type":"Lock"}})",
       "error: Integer type conversion fail"},
      {R"({"callbackId":1,"customBrowserUsed":{"id":"AAE","signing_info":"_-8"},"invocation":{"type":"Lock"}})",
       R"({"callbackId":1,"customBrowserUsed":{"id":"AAE","signing_info":"_-8"},"invocation":{"type":"Lock"},"cliCommandMetadata":null})"},
      // A custom browser's texts have one spelling: no padding.
      {R"({"callbackId":1,"customBrowserUsed":{"id":"AAE=","signing_info":"_-8"},"invocation":{"type":"Lock"}})",
       "error: not a base64url string"},
      {R"({"callbackId":1,"customBrowserUsed":{"id":"AAE","signing_info":"_-8="},"invocation":{"type":"Lock"}})",
       "error: not a base64url string"},
      {R"({"callbackId":1,"customBrowserUsed":["AAE","_-8",1],"invocation":{"type":"Lock"}})",
       "error: invalid length 3, expected 2 elements in sequence"},
      {R"({"callbackId":1,"customBrowserUsed":{"id":"A+E","signing_info":""},"invocation":{"type":"Lock"}})",
       "error: not a base64url string"},
      {R"({"callbackId":1,"cliCommandMetadata":["2.0","item get",null],"invocation":{"type":"Lock"}})",
       R"({"callbackId":1,"customBrowserUsed":null,"invocation":{"type":"Lock"},"cliCommandMetadata":{"cliVersion":"2.0","command":"item get","commandAlias":null}})"},
      {R"({"callbackId":1,"cliCommandMetadata":["2.0","item get"],"invocation":{"type":"Lock"}})",
       "error: invalid length 2, expected struct NmCliCommandMetadata with 3 elements"},
      {R"({"callbackId":1,"cliCommandMetadata":{"cliVersion":"2","Command":"x"},"invocation":{"type":"Lock"}})",
       "error: missing field `command`"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    json::Reader r(c.in);
    auto v = r.read_document();
    ASSERT_TRUE(v.has_value());
    auto written = [](const json::Result<NmhRequest>& req) {
      return req ? write_nmh_request(*req) : "error: " + std::string(req.error().message());
    };
    EXPECT_EQ(written(read_nmh_request(*v, c.in)), c.out);
    EXPECT_EQ(written(read_request_envelope(c.in)), c.out) << "streamed from the text";
  }
}

}  // namespace
}  // namespace qv::nm
