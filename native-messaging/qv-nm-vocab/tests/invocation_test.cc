// Invocations, notifications, browser states and session details read from
// the buffered request, and written back as the host forwards them.
#include <gtest/gtest.h>

#include "qv/nm/json.h"
#include "vocab_cases.h"

namespace qv::nm {
namespace {

using testing::expect_cases;

constexpr const char* kLock = R"({"type":"Lock"})";

TEST(InvocationReader, VariantForms) {
  expect_cases<NmInvocation>({
      {R"({"type":"Lock"})", kLock},
      {R"({"type":"Lock","content":null})", kLock},
      {R"({"content":null,"type":"Lock"})", kLock},
      {R"(["Lock",null])", kLock},
      {R"([12,null])", kLock},
      {R"({"type":{"NmLockState":null}})", R"({"type":"NmLockState"})"},
      {R"({"type":"NmLockState","extra":[1,2]})", R"({"type":"NmLockState"})"},
      {R"([3,null])", R"({"type":"NmRequestUpgradeOffline"})"},
      {R"(["Lock"])", "error: invalid length 1, expected adjacently tagged enum NmInvocation"},
      {R"([])", "error: invalid length 0, expected adjacently tagged enum NmInvocation"},
      {R"({"type":{"NmLockState":0}})", "error: invalid type: integer `0`, expected unit"},
      {R"({"type":{}})", "error: invalid value: map, expected map with a single key"},
      {R"({"type":3,"content":null})", "error: invalid type: integer `3`, expected string or map"},
      {R"([29,null])", "error: invalid value: integer `29`, expected variant index 0 <= i < 29"},
      {R"([-1,null])", "error: invalid type: integer `-1`, expected variant identifier"},
      {R"({"type":"lock"})",
       "error: unknown variant `lock`, expected one of `NmRequestAccounts`, "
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
      {R"({"type":"Lock","content":{}})",
       "error: invalid type: map, expected unit variant NmInvocation::Lock"},
      {R"({"type":"NmAuthorizePartnerBrowser","content":[]})",
       "error: invalid type: sequence, expected unit variant "
       "NmInvocation::NmAuthorizePartnerBrowser"},
      {R"({"type":"NmRequestAccounts"})", "error: missing field `content`"},
      {R"({"content":{"version":1}})", "error: missing field `type`"},
      {R"({})", "error: missing field `type`"},
      {R"({"type":"NmLockState","type":"Lock"})", "error: duplicate field `type`"},
      {R"({"type":"NmRequestAccounts","content":{"version":1},"content":{"version":1}})",
       "error: duplicate field `content`"},
      {R"(["NmRequestAccounts",{"version":1},0])",
       "error: invalid length 3, expected 2 elements in sequence"},
      {R"({"type":"NmRequestAccounts","content":null})",
       "error: invalid type: null, expected struct NmRequestAccountsRequest"},
      {R"("Lock")",
       R"(error: invalid type: string "Lock", expected adjacently tagged enum NmInvocation)"},
  });
  EXPECT_TRUE(std::string_view(testing::read_in_place<NmInvocation>(R"({"type":"x"})"))
                  .ends_with("`NmPerformUserVerification`, `NmOpenSecurityReview`"));
}

TEST(InvocationReader, AccountRequests) {
  constexpr const char* kSeven =
      R"({"type":"NmRequestAccounts","content":{"version":7,"userRequested":true,"supportsDelegation":false}})";
  expect_cases<NmInvocation>({
      {R"({"type":"NmRequestAccounts","content":{"version":7}})", kSeven},
      {R"({"content":{"version":7},"type":"NmRequestAccounts"})", kSeven},
      {R"(["NmRequestAccounts",[7]])", kSeven},
      {R"(["NmRequestAccounts",[7,false]])",
       R"({"type":"NmRequestAccounts","content":{"version":7,"userRequested":false,"supportsDelegation":false}})"},
      {R"(["NmRequestAccounts",{"version":7,"userRequested":true,"userRequested":true}])",
       "error: duplicate field `userRequested`"},
      {R"(["NmRequestAccounts",{"version":4294967296}])",
       "error: invalid value: integer `4294967296`, expected u32"},
      {R"(["NmRequestAccounts",{"version":1.0}])",
       "error: invalid type: floating point `1.0`, expected u32"},
      {R"(["NmRequestAccounts",{"version":-1}])",
       "error: invalid value: integer `-1`, expected u32"},
      {R"(["NmRequestAccounts",{"version":true}])",
       "error: invalid type: boolean `true`, expected u32"},
      {R"(["NmRequestAccounts",[]])",
       "error: invalid length 0, expected struct NmRequestAccountsRequest with 3 elements"},
      {R"(["NmRequestAuthorization",{"version":1,"accountUuid":"","supportsDelegation":true,"extra":{}}])",
       R"({"type":"NmRequestAuthorization","content":{"version":1,"accountUuid":"","supportsDelegation":true}})"},
      {R"(["NmRequestAuthorization",[1,"a"]])",
       R"({"type":"NmRequestAuthorization","content":{"version":1,"accountUuid":"a","supportsDelegation":false}})"},
      {R"(["NmDropAuthorization",{"version":1,"allShellSessions":true}])",
       R"({"type":"NmDropAuthorization","content":{"version":1,"accountUuid":null,"allShellSessions":true}})"},
      {R"(["NmDropAuthorization",{"version":1,"accountUuid":null,"allShellSessions":true}])",
       R"({"type":"NmDropAuthorization","content":{"version":1,"accountUuid":null,"allShellSessions":true}})"},
      {R"(["NmDropAuthorization",[1,null,true]])",
       R"({"type":"NmDropAuthorization","content":{"version":1,"accountUuid":null,"allShellSessions":true}})"},
      {R"(["NmDropAuthorization",{"version":1,"accountUuid":"a"}])",
       "error: missing field `allShellSessions`"},
      {R"(["NmDropAuthorization",[1,true]])",
       "error: invalid type: boolean `true`, expected a string"},
      {R"(["NmDropAuthorization",[1]])",
       "error: invalid length 1, expected struct NmDropAuthorizationRequest with 3 elements"},
      {R"(["NmShouldPromptToAddAccount",["a","b"]])",
       "error: invalid length 2, expected 1 element in sequence"},
      {R"(["NmShouldPromptToAddAccount",{"accountUuid":null}])",
       "error: invalid type: null, expected a string"},
      {R"(["NmRequestDelegatedSession",{"accountUuid":"x"}])", "error: missing field `device`"},
      {R"(["NmRequestDSecretProxy",true])",
       "error: invalid type: boolean `true`, expected struct NmDSecretProxyRequest"},
  });
}

TEST(InvocationReader, SessionIdIsABase32Identifier) {
  expect_cases<NmInvocation>({
      {R"(["NmRequestDSecretProxy",{"accountUuid":"a","sessionId":"jbswy3dpehpk3pxpjbswy3dpea"}])",
       R"({"type":"NmRequestDSecretProxy","content":{"accountUuid":"a","sessionId":"jbswy3dpehpk3pxpjbswy3dpea"}})"},
      {R"(["NmRequestDSecretProxy",["a","JBSWY3DPEHPK3PXPJBSWY3DP"]])",
       R"({"type":"NmRequestDSecretProxy","content":{"accountUuid":"a","sessionId":"JBSWY3DPEHPK3PXPJBSWY3DP"}})"},
      {R"(["NmRequestDSecretProxy",{"accountUuid":"a","sessionId":"JBSWY3DPEHPK3PXPJBSWY3D"}])",
       "error: InvalidEncoding"},
      {R"(["NmRequestDSecretProxy",{"accountUuid":"a","sessionId":"aaaaaaaaaaaaaaaaaaaaaaaaaa"}])",
       "error: CannotBeZero"},
      {R"(["NmRequestDSecretProxy",{"accountUuid":"a","sessionId":"JBSWY3DPEHPK3PXPJBSWY3D1"}])",
       "error: InvalidEncoding"},
      {R"(["NmRequestDSecretProxy",{"accountUuid":"a","sessionId":"JBSWY3DPEHPK3PXPJBSWY3D="}])",
       "error: InvalidEncoding"},
      {R"(["NmRequestDSecretProxy",{"sessionId":"JBSWY3DPEHPK3PXPJBSWY3DP"}])",
       "error: missing field `accountUuid`"},
      {R"(["NmRequestDSecretProxy",{"accountUuid":"a","sessionId":5}])",
       "error: invalid type: integer `5`, expected a string"},
  });
}

TEST(InvocationReader, SignInComponents) {
  constexpr const char* kNone =
      R"({"type":"NmPromptToAddAccount","content":{"components":{"emailAddress":null,"secretKey":null,"server":null,"avatarUrl":null,"accountName":null,"isSsoAccount":false},"accountUuid":"x"}})";
  expect_cases<NmInvocation>({
      {R"(["NmPromptToAddAccount",{"accountUuid":"x","components":{"isSsoAccount":false}}])",
       kNone},
      {R"(["NmPromptToAddAccount",{"components":[null,null,null,null,null,false],"accountUuid":"x"}])",
       kNone},
      {R"(["NmPromptToAddAccount",{"components":{"emailAddress":" Jane@Example.COM","secretKey":"A3-XYZ","server":"https://Example.com","avatarUrl":"https://a.example/p.png","accountName":"Jane","isSsoAccount":true},"accountUuid":"x"}])",
       R"({"type":"NmPromptToAddAccount","content":{"components":{"emailAddress":"jane@example.com","secretKey":"A3-XYZ","server":"https://example.com/","avatarUrl":"https://a.example/p.png","accountName":"Jane","isSsoAccount":true},"accountUuid":"x"}})"},
      {R"(["NmPromptToAddAccount",{"accountUuid":"x"}])", "error: missing field `components`"},
      {R"(["NmPromptToAddAccount",{"components":{"isSsoAccount":null},"accountUuid":"x"}])",
       "error: invalid type: null, expected a boolean"},
      {R"(["NmPromptToAddAccount",{"components":{},"accountUuid":"x"}])",
       "error: missing field `isSsoAccount`"},
      {R"(["NmPromptToAddAccount",{"components":[null,null,null,null,null],"accountUuid":"x"}])",
       "error: invalid length 5, expected struct K7SignInComponents_ with 6 elements"},
      {R"(["NmPromptToAddAccount",{"components":{"emailAddress":"a@b@c.com","isSsoAccount":true},"accountUuid":"x"}])",
       "error: The address had a dot-separated domain part containing invalid characters."},
      {R"(["NmPromptToAddAccount",{"components":{"server":"example","isSsoAccount":true},"accountUuid":"x"}])",
       "error: relative URL without a base: \"example\""},
      {R"(["NmPromptToAddAccount",{"components":{"server":5,"isSsoAccount":true},"accountUuid":"x"}])",
       "error: invalid type: integer `5`, expected a string representing an URL"},
  });
}

TEST(InvocationReader, ItemPageAndSettingsRequests) {
  expect_cases<NmInvocation>({
      {R"({"type":"NmShowUnlock","content":[]})",
       "error: invalid type: sequence, expected unit variant NmInvocation::NmShowUnlock"},
      {R"(["NmShowDesktopSettingsPage",{"category":"autoFill"}])",
       R"({"type":"NmShowDesktopSettingsPage","content":{"category":"autoFill"}})"},
      {R"(["NmShowDesktopSettingsPage",{"category":{"labs":null}}])",
       R"({"type":"NmShowDesktopSettingsPage","content":{"category":"labs"}})"},
      // Content kept aside (before its tag) is read consuming: {} stands for null.
      {R"({"content":{"category":{"labs":{}}},"type":"NmShowDesktopSettingsPage"})",
       R"({"type":"NmShowDesktopSettingsPage","content":{"category":"labs"}})"},
      {R"(["NmShowDesktopSettingsPage",{"category":{"labs":{}}}])",
       "error: invalid type: map, expected unit",
       R"({"type":"NmShowDesktopSettingsPage","content":{"category":"labs"}})"},
      {R"(["NmShowDesktopSettingsPage",{"category":"Labs"}])",
       "error: unknown variant `Labs`, expected one of `general`, `appearance`, "
       "`security`, `privacy`, `browser`, `autoFill`, `advanced`, `aboutQuorvane`, "
       "`developers`, `labs`, `testUserPreferences`"},
      {R"(["NmShowWarning","unableToConnect"])",
       R"({"type":"NmShowWarning","content":"unableToConnect"})"},
      {R"(["NmShowWarning","UnableToConnect"])",
       "error: unknown variant `UnableToConnect`, expected one of `initializing`, `connected`, "
       "`permissionErrors`, `validationErrors`, `synchronizationErrors`, `incompatibleSandbox`, "
       "`unableToConnect`"},
      {R"(["NmCreateItem",["login",null,null]])",
       R"({"type":"NmCreateItem","content":{"category":"login","defaultVaultUuid":null,"prefillWebsiteUrl":null}})"},
      {R"(["NmCreateItem",["login",null]])",
       "error: invalid length 2, expected struct NmCreateItemRequest with 3 elements"},
      {R"(["NmCreateItem",{"category":"x","defaultVaultUuid":null,"defaultVaultUuid":"v"}])",
       "error: duplicate field `defaultVaultUuid`"},
      {R"(["NmAcknowledgeFillItem",{"success":null}])",
       "error: invalid type: null, expected a boolean"},
      {R"(["NmEditItem",["a","v"]])",
       "error: invalid length 2, expected struct NmItemRequest with 3 elements"},
      {R"(["NmCollectedPageDetails",[]])",
       "error: invalid length 0, expected struct NmCollectedPageDetailsRequest with 1 element"},
  });
}

TEST(InvocationReader, ExtensionAndVerificationRequests) {
  expect_cases<NmInvocation>({
      {R"(["NmAcknowledgeCheckExtensionPinStatus",{"isPinned":true,"other":5}])",
       R"({"type":"NmAcknowledgeCheckExtensionPinStatus","content":{"isPinned":true}})"},
      {R"(["NmAcknowledgeCheckExtensionPinStatus",[true,false]])",
       "error: invalid length 2, expected 1 element in sequence"},
      {R"(["NmAcknowledgeCheckExtensionPinStatus",["x",false]])",
       "error: invalid type: string \"x\", expected a boolean"},
      {R"(["NmAcknowledgeCheckExtensionPinStatus",{"IsPinned":true}])",
       "error: missing field `isPinned`"},
      {R"(["NmPerformUserVerification",["p","c"]])",
       R"({"type":"NmPerformUserVerification","content":{"promptText":"p","cancelText":"c"}})"},
      {R"(["NmPerformUserVerification",["p"]])",
       "error: invalid length 1, expected struct NmUserVerificationRequest with 2 elements"},
      {R"(["NmPerformUserVerification",{}])", "error: missing field `promptText`"},
      {R"(["NmSendOrrinexCredentialBundle",["a","p","l","r"]])",
       R"({"type":"NmSendOrrinexCredentialBundle","content":{"accountUuid":"a","psk":"p","localKeypair":"l","remotePubKey":"r","integrationInfo":null}})"},
      {R"(["NmSendOrrinexCredentialBundle",["a","p","l","r",{"uuid":"u","partnerName":"n"}]])",
       R"({"type":"NmSendOrrinexCredentialBundle","content":{"accountUuid":"a","psk":"p","localKeypair":"l","remotePubKey":"r","integrationInfo":{"uuid":"u","partnerName":"n"}}})"},
      {R"(["NmSendOrrinexCredentialBundle",["a","p","l"]])",
       "error: invalid length 3, expected struct NmSendOrrinexCredentialBundleRequest with 5 "
       "elements"},
      {R"(["NmSendOrrinexCredentialBundle",["a","p","l","r",null,1]])",
       "error: invalid length 6, expected 5 elements in sequence"},
      {R"(["NmSendOrrinexCredentialBundle",{"accountUuid":"a","psk":"","localKeypair":"","remotePubKey":"","integrationInfo":null,"integrationInfo":null}])",
       "error: duplicate field `integrationInfo`"},
      {R"(["NmSendOrrinexCredentialBundle",{"localKeypair":"","remotePubKey":""}])",
       "error: missing field `accountUuid`"},
      {R"(["NmSendOrrinexCredentialBundle",{"accountUuid":"a","psk":123}])",
       "error: invalid type: integer `123`, expected a string"},
  });
}

TEST(NotificationReader, Variants) {
  constexpr const char* kQuit = R"({"type":"AppQuit"})";
  expect_cases<NmNotification>({
      {R"({"type":"AppQuit"})", kQuit},
      {R"({"type":"AppQuit","content":null})", kQuit},
      {R"(["AppQuit",null])", kQuit},
      {R"([1,null])", kQuit},
      {R"({"type":{"AppQuit":null}})", kQuit},
      {R"({"type":"AppQuit","content":{}})",
       "error: invalid type: map, expected unit variant NmNotification::AppQuit"},
      {R"(["AppQuit"])", "error: invalid length 1, expected adjacently tagged enum NmNotification"},
      {R"({"type":1})", "error: invalid type: integer `1`, expected string or map"},
      {R"([21,null])", "error: invalid value: integer `21`, expected variant index 0 <= i < 21"},
      {R"([-1,null])", "error: invalid type: integer `-1`, expected variant identifier"},
      {R"({"type":"appQuit"})",
       "error: unknown variant `appQuit`, expected one of `LockStateChanged`, "
       "`AppQuit`, `AutofillItemUpdated`, `AutofillChangeEvent`, `SsoMigrationStarted`, "
       "`SsoMigrationCompleted`, `BrowserVerificationFailed`, `AccountRemoved`, "
       "`FillShortcutActivated`, `CollectActivePageDetails`, "
       "`BrowserHelperNotRegistered`, `FillItem`, `CloseTab`, `ClientCreated`, "
       "`Offline`, `RequestingMfa`, `CheckExtensionPinStatus`, "
       "`BeginAppEnrollmentWithExtension`, `CheckExtensionFirstSsoFlow`, "
       "`MacNativeAutofillStatusChanged`, `SecurityReviewEligibility`"},
      {R"({"type":"AccountRemoved"})", "error: missing field `content`"},
      {R"(["AccountRemoved",{"accountUuid":"x","extra":[1,2,3]}])",
       R"({"type":"AccountRemoved","content":{"accountUuid":"x"}})"},
      {R"(["AccountRemoved",["x"]])",
       "error: invalid type: sequence, expected struct variant NmNotification::AccountRemoved"},
      {R"(["AccountRemoved",{}])", "error: missing field `accountUuid`"},
      {R"(["AccountRemoved",{"accountUuid":"x","accountUuid":5}])",
       "error: duplicate field `accountUuid`"},
      {R"(["BeginAppEnrollmentWithExtension",{"accountUuid":"a"}])",
       "error: missing field `enrollmentUuid`"},
      {R"(["MacNativeAutofillStatusChanged",{"enabledStatus":"true"}])",
       "error: invalid type: string \"true\", expected a boolean"},
      {R"(["CloseTab",{"url":"https://example.com"}])",
       R"({"type":"CloseTab","content":{"url":"https://example.com/"}})"},
      {R"(["CloseTab",{"url":"example"}])", "error: relative URL without a base: \"example\""},
      {R"(["CloseTab",{"url":5}])",
       "error: invalid type: integer `5`, expected a string representing an URL"},
      {R"(["BrowserVerificationFailed",{"UnknownBrowser":null}])",
       R"({"type":"BrowserVerificationFailed","content":"UnknownBrowser"})"},
      {R"(["BrowserVerificationFailed",{"UnknownBrowser":{}}])",
       "error: invalid type: map, expected unit",
       R"({"type":"BrowserVerificationFailed","content":"UnknownBrowser"})"},
      {R"(["BrowserVerificationFailed","Unknown"])",
       "error: unknown variant `Unknown`, expected `BrowserSignatureInvalid` or `UnknownBrowser`"},
      {R"(["BrowserVerificationFailed",{}])",
       "error: invalid value: map, expected map with a single key"},
      {R"(["LockStateChanged",{"Locked":{}}])", "error: invalid type: map, expected unit",
       R"({"type":"LockStateChanged","content":"Locked"})"},
  });
}

TEST(NotificationReader, AutofillChangeEvent) {
  expect_cases<NmNotification>({
      {R"(["AutofillChangeEvent",{"type":"Populate"}])",
       R"({"type":"AutofillChangeEvent","content":{"type":"Populate"}})"},
      {R"(["AutofillChangeEvent",{"type":"Delta"}])", "error: missing field `content`"},
      {R"(["AutofillChangeEvent",{"content":{"upserted":[],"deleted":[]},"type":"Delta"}])",
       R"({"type":"AutofillChangeEvent","content":{"type":"Delta","content":{"upserted":[],"deleted":[]}}})"},
      {R"(["AutofillChangeEvent",[]])",
       "error: invalid length 0, expected adjacently tagged enum NmAutofillChangeEvent"},
      {R"(["AutofillChangeEvent",[2,null]])",
       "error: invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {R"(["AutofillChangeEvent",["Populate",null,0]])",
       "error: invalid length 3, expected 2 elements in sequence"},
      {R"(["AutofillChangeEvent",["populate",null]])",
       "error: unknown variant `populate`, expected `Populate` or `Delta`"},
  });
}

TEST(BrowserStateReader, States) {
  expect_cases<NmBrowserState>({
      {R"({"type":"Known"})", R"({"type":"Known"})"},
      {R"({"type":"Known","content":null})", R"({"type":"Known"})"},
      {R"([0,null])", R"({"type":"Known"})"},
      {R"([2,null])", R"({"type":"Unknown"})"},
      {R"({"type":"Known","content":{}})",
       "error: invalid type: map, expected unit variant NmBrowserState::Known"},
      {R"({"type":"Untrusted"})", "error: missing field `content`"},
      {R"({"type":"Untrusted","content":{}})", "error: missing field `id`"},
      {R"({"type":"Untrusted","content":["AQID"]})",
       "error: invalid type: sequence, expected struct variant NmBrowserState::Untrusted"},
      {R"({"type":"Untrusted","content":{"id":"AQI=="}})",
       R"({"type":"Untrusted","content":{"id":"AQI"}})"},
      {R"({"type":"Untrusted","content":{"id":"","x":1}})",
       R"({"type":"Untrusted","content":{"id":""}})"},
      {R"({"type":"Untrusted","content":{"id":"AR"}})", "error: not a base64url string"},
      {R"({"type":"Untrusted","content":{"id":"A"}})", "error: not a base64url string"},
      {R"({"type":"Untrusted","content":{"id":"AQ+/"}})", "error: not a base64url string"},
      {R"({"type":"Untrusted","content":{"id":"A=QI"}})", "error: not a base64url string"},
      {R"({"type":"Untrusted","content":{"id":5}})",
       "error: invalid type: integer `5`, expected a string"},
      {R"({"type":"Untrusted","content":{"id":"","id":""}})", "error: duplicate field `id`"},
      {R"([3,null])", "error: invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"type":"known"})",
       "error: unknown variant `known`, expected one of `Known`, `Untrusted`, `Unknown`"},
  });
}

TEST(SessionDetailsReader, Sessions) {
  expect_cases<NmSessionDetails>({
      {R"({"type":"Browser"})", R"({"type":"Browser"})"},
      {R"(["Browser",null])", R"({"type":"Browser"})"},
      {R"({"type":"Browser","content":{}})",
       "error: invalid type: map, expected unit variant NmSessionDetails::Browser"},
      {R"({"type":"browser"})",
       "error: unknown variant `browser`, expected one of `Browser`, `Cli`, `NativeAutofill`"},
      {R"({"type":"Cli","content":{"content":{"session_id":7,"session_start_time":1700000000},"type":"Tty"}})",
       R"({"type":"Cli","content":{"type":"Tty","content":{"session_id":7,"session_start_time":1700000000}}})"},
      {R"({"type":"Cli","content":{"type":"Tty"}})", "error: missing field `content`"},
      {R"({"type":"Cli","content":{}})", "error: missing field `type`"},
      {R"({"type":"Cli","content":["Tty"]})",
       "error: invalid length 1, expected adjacently tagged enum NmCliSessionCredentials"},
      {R"({"type":"Cli","content":[1,{"parent_pid":4,"parent_start_time":5}]})",
       R"({"type":"Cli","content":{"type":"ParentProcess","content":{"parent_pid":4,"parent_start_time":5}}})"},
      {R"({"type":"Cli","content":[2,null]})",
       "error: invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {R"({"type":"Cli","content":"Tty"})",
       "error: invalid type: string \"Tty\", expected adjacently tagged enum "
       "NmCliSessionCredentials"},
  });
}

}  // namespace
}  // namespace qv::nm
