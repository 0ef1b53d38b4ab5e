#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <variant>

#include "qv/nm/decode.h"
#include "qv/nm/json.h"
#include "through.h"

namespace qv::nm {
namespace {

std::string written_or_error(const json::Result<NmhResponse>& resp) {
  if (!resp) return "error: " + std::string(resp.error().message());
  auto out = write_nmh_response(*resp);
  if (!out) return "write error: " + std::string(out.error().message());
  return *out;
}

// Reads an answer envelope from its tree and writes it as the host does
// towards the browser; the frame decoder's reader, straight from the text,
// must give the same answer or the same message.
std::string relayed(std::string_view body) {
  json::Reader r(body);
  auto v = r.read_document();
  if (!v) return "parse error: " + v.error().to_string();
  std::string got = written_or_error(read_nmh_response(*v, body));
  EXPECT_EQ(written_or_error(read_response_envelope(body)), got) << "streamed from the text";
  return got;
}

void check(std::initializer_list<testing::Case> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(relayed(c.in), c.out);
  }
}

constexpr const char* kNothing7 =
    R"({"type":"Success","content":{"callbackId":7,"response":{"type":"Nothing"},"browser_state":{"type":"Known"}}})";

TEST(AnswerEnvelope, Replies) {
  check({
      {R"({"type":"Success","content":{"callbackId":7,"response":{"type":"Nothing"}}})", kNothing7},
      {R"({"content":{"response":{"type":"Nothing"},"callbackId":7},"type":"Success"})", kNothing7},
      {R"([0,{"callbackId":7,"response":{"type":"Nothing"}}])", kNothing7},
      {R"([5,{"callbackId":7,"response":{"type":"Nothing"}}])",
       "error: invalid value: integer `5`, expected variant index 0 <= i < 5"},
      {R"({"type":0,"content":{"callbackId":7,"response":{"type":"Nothing"}}})",
       "error: invalid type: integer `0`, expected string or map"},
      {R"({"type":"success","content":{"callbackId":7,"response":{"type":"Nothing"}}})",
       "error: unknown variant `success`, expected one of `Success`, `Failure`, "
       "`Notification`, `NotificationModern`, `BrowserSupport`"},
      {R"({"type":"Success","content":[7,{"type":"Nothing"}]})",
       "error: invalid type: sequence, expected struct variant NmhResponse::Success"},
      {R"({"type":"Success","content":{"response":{"type":"Nothing"}}})",
       "error: missing field `callbackId`"},
      {R"({"type":"Success","content":{"callbackId":9007199254740992,"response":{"type":"Nothing"}}})",
       "error: Integer type conversion fail"},
      {R"({"type":"Success","content":{"callbackId":9007199254740991,"response":{"type":"Nothing"}}})",
       R"({"type":"Success","content":{"callbackId":9007199254740991,"response":{"type":"Nothing"},"browser_state":{"type":"Known"}}})"},
      {R"({"type":"Success","content":{"callbackId":7,"response":{"type":"Nothing"},"browserState":null}})",
       kNothing7},
      {R"({"type":"Success","content":{"callbackId":7,"response":{"type":"Nothing"},"browser_state":null}})",
       "error: invalid type: null, expected adjacently tagged enum NmBrowserState"},
      // The empty object under a name reads only inside content set aside.
      {R"({"content":{"callbackId":7,"response":{"type":{"Nothing":{}}}},"type":"Success"})",
       kNothing7},
      {R"({"type":"Success","content":{"callbackId":7,"response":{"type":{"Nothing":{}}}}})",
       "error: invalid type: map, expected unit"},
      {R"({"type":"Success","content":{"callbackId":7,"response":{"type":{"Nothing":null}}}})",
       kNothing7},
      {R"({"type":"Success","content":{"callbackId":7,"response":{"type":"Nothing"},"browser_state":)"
       R"({"type":"Untrusted","content":{"id":"AQID"}}}})",
       R"({"type":"Success","content":{"callbackId":7,"response":{"type":"Nothing"},"browser_state":)"
       R"({"type":"Untrusted","content":{"id":"AQID"}}}})"},
      // The browser state's identifier may carry padding.
      {R"({"type":"Success","content":{"callbackId":7,"response":{"type":"Nothing"},"browser_state":)"
       R"({"type":"Untrusted","content":{"id":"AQI="}}}})",
       R"({"type":"Success","content":{"callbackId":7,"response":{"type":"Nothing"},"browser_state":)"
       R"({"type":"Untrusted","content":{"id":"AQI"}}}})"},
      {R"({"type":"Success","content":{"callbackId":7,"response":{"type":"Nothing"},"browser_state":{"type":"Untrusted"}}})",
       "error: missing field `content`"},
      {R"({"type":"Failure","content":{"callbackId":2,"response":{"type":"UnableToProcessRequest"}}})",
       "error: missing field `content`"},
      {R"({"type":"Failure","content":{"callbackId":2,"response":{"type":"BannedInvocation"}}})",
       R"({"type":"Failure","content":{"callbackId":2,"response":{"type":"BannedInvocation"},"browser_state":{"type":"Known"}}})"},
      {R"({"type":"Failure","content":{"callbackId":2,"response":["UnableToProcessRequest","why"]}})",
       R"({"type":"Failure","content":{"callbackId":2,"response":{"type":"UnableToProcessRequest","content":"why"},"browser_state":{"type":"Known"}}})"},
      {R"({"type":"BrowserSupport","content":{"callbackId":2,"response":"MainAppNotRunning"}})",
       R"({"type":"BrowserSupport","content":{"callbackId":2,"response":"MainAppNotRunning","browser_state":{"type":"Known"}}})"},
      // The array form is read in order: the tag, the content, then the count.
      {R"(["Success",{"callbackId":7,"response":{"type":"Nothing"}},1])",
       "error: invalid length 3, expected 2 elements in sequence"},
      {R"(["Success",{"callbackId":7,"response":{"type":"Nothing"}},[1,{}],{"x":[]}])",
       "error: invalid length 4, expected 2 elements in sequence"},
      {R"(["Succes",{},1])",
       "error: unknown variant `Succes`, expected one of `Success`, `Failure`, `Notification`, "
       "`NotificationModern`, `BrowserSupport`"},
      {R"(["Success",[7,{"type":"Nothing"}],1])",
       "error: invalid type: sequence, expected struct variant NmhResponse::Success"},
      {R"(["Success"])", "error: invalid length 1, expected adjacently tagged enum NmhResponse"},
      {R"([])", "error: invalid length 0, expected adjacently tagged enum NmhResponse"},
      // Each struct variant names itself.
      {R"({"type":"Failure","content":"x"})",
       R"(error: invalid type: string "x", expected struct variant NmhResponse::Failure)"},
      {R"({"type":"BrowserSupport","content":5})",
       "error: invalid type: integer `5`, expected struct variant NmhResponse::BrowserSupport"},
      {R"({"type":"Failure","content":{"callbackId":2,"response":{"type":"UnknownInvocation","content":5}}})",
       "error: invalid type: integer `5`, expected unit variant "
       "NmhAppResponseFailure::UnknownInvocation"},
      {R"({"type":"Failure","content":{"callbackId":2,"response":["BannedInvocation",{}]}})",
       "error: invalid type: map, expected unit variant NmhAppResponseFailure::BannedInvocation"},
      {R"({"type":"Failure","content":{"callbackId":2,"response":["UnableToProcessRequest",5]}})",
       "error: invalid type: integer `5`, expected a string"},
      // Unit names and tags inside read as the tree reads them.
      {R"({"type":"Success","content":{"callbackId":1,"response":{"type":"NmLockState","content":{"lockState":5}}}})",
       "error: invalid type: integer `5`, expected string or map"},
      {R"({"type":"Success","content":{"callbackId":1,"response":{"type":["Nothing"]}}})",
       "error: invalid type: sequence, expected string or map"},
      {R"({"type":{"Success":null,"Failure":null},"content":{}})",
       "error: invalid value: map, expected map with a single key"},
  });
}

TEST(AnswerEnvelope, ResponseContents) {
  auto success = [](std::string response) {
    return R"({"type":"Success","content":{"callbackId":1,"response":)" + response + "}}";
  };
  auto written = [](std::string response) {
    return R"({"type":"Success","content":{"callbackId":1,"response":)" + response +
           R"(,"browser_state":{"type":"Known"}}})";
  };
  struct RCase {
    const char* response;
    const char* out;  // the response written back, or "error: ..."
  };
  constexpr RCase kCases[] = {
      {R"({"type":"Nothing","content":null})", R"({"type":"Nothing"})"},
      {R"({"type":"Nothing","content":{}})",
       "error: invalid type: map, expected unit variant NmResponse::Nothing"},
      {R"({"type":"NmLockState"})", "error: missing field `content`"},
      {R"({"type":"NmLockState","content":null})",
       "error: invalid type: null, expected struct NmLockStateResponse"},
      {R"({"type":"NmLockState","content":{"lockState":"Locked"}})",
       R"({"type":"NmLockState","content":{"lockState":"Locked"}})"},
      {R"({"content":{"enabled":true},"type":"NmRequestMacNativeAutofillStatus"})",
       R"({"type":"NmRequestMacNativeAutofillStatus","content":{"enabled":true}})"},
      {R"({"type":"NmShouldPromptToAddAccount","content":[true]})",
       R"({"type":"NmShouldPromptToAddAccount","content":{"shouldPrompt":true}})"},
      {R"({"type":"NmShouldPromptToAddAccount","content":[true,false]})",
       "error: invalid length 2, expected 1 element in sequence"},
      {R"({"type":"NmShouldPromptToAddAccount","content":[]})",
       "error: invalid length 0, "
       "expected struct NmShouldPromptToAddAccountResponse with 1 element"},
      {R"({"type":"NmShouldPromptToAddAccount","content":{"shouldPrompt":1}})",
       "error: invalid type: integer `1`, expected a boolean"},
      {R"({"type":"NmShouldPromptToAddAccount","content":{"shouldPrompt":true,"shouldPrompt":false}})",
       "error: duplicate field `shouldPrompt`"},
      {R"({"type":"NmRequestAccounts","content":{"accounts":[]}})",
       "error: missing field `authorizable`"},
      {R"({"type":"NmRequestAccounts","content":{}})", "error: missing field `accounts`"},
      {R"({"type":"NmRequestAccounts","content":{"accounts":[ {"type":"Locked", "content":{"accountUuid":"a","signInAddress":"s"}} ],"authorizable":true}})",
       R"({"type":"NmRequestAccounts","content":{"accounts":[{"type":"Locked","content":{"accountUuid":"a","signInAddress":"s"}}],"authorizable":true}})"},
      {R"({"type":"NmRequestAccounts","content":{"accounts":[ {"type":"Locked", "content":{}} ],"authorizable":true}})",
       "error: missing field `accountUuid`"},
      {R"({"type":"NmRequestDelegatedSession","content":{"content":{"other":null},"type":"Error"}})",
       R"({"type":"NmRequestDelegatedSession","content":{"type":"Error","content":"other"}})"},
      {R"({"type":"NmRequestDelegatedSession","content":{"type":"Success","content":)"
       R"(["mfrggzdfmztwq2lknnwg23tpoa",{"kid":"k1","k":"AQID=="},"n"]}})",
       R"({"type":"NmRequestDelegatedSession","content":{"type":"Success","content":)"
       R"({"sessionId":"mfrggzdfmztwq2lknnwg23tpoa","sessionKey":{"kid":"k1","k":"AQID","ext":null},"notifier":"n"}}})"},
      {R"({"type":"NmRequestDelegatedSession","content":null})",
       "error: invalid type: null, "
       "expected adjacently tagged enum NmRequestDelegatedSessionResponse"},
      {R"({"type":"NmRequestDSecretProxy","content":{"dsecretHmac":"","deviceUUID":""}})",
       R"({"type":"NmRequestDSecretProxy","content":{"dsecretHmac":"","deviceUUID":""}})"},
      {R"({"type":"NmRequestDSecretProxy","content":{"dsecretHmac":1,"deviceUUID":""}})",
       "error: invalid type: integer `1`, expected a string"},
      {R"({"type":"NmAuthenticationResponse","content":"timeout"})",
       R"({"type":"NmAuthenticationResponse","content":"timeout"})"},
      {R"({"type":"NmAuthenticationResponse","content":{"timeout":null}})",
       R"({"type":"NmAuthenticationResponse","content":"timeout"})"},
      {R"({"content":{"timeout":{}},"type":"NmAuthenticationResponse"})",
       R"({"type":"NmAuthenticationResponse","content":"timeout"})"},
      {R"({"type":"NmAuthenticationResponse","content":{"timeout":{}}})",
       "error: invalid type: map, expected unit"},
      {R"({"type":"NmAuthenticationResponse","content":{}})",
       "error: invalid value: map, expected map with a single key"},
      {R"({"type":"NmAuthenticationResponse","content":{"timeout":null,"ok":null}})",
       "error: invalid value: map, expected map with a single key"},
      {R"({"type":"NmAuthenticationResponse","content":{"timeout":1}})",
       "error: invalid type: integer `1`, expected unit"},
      {R"({"type":"NmAuthenticationResponse","content":"Timeout"})",
       "error: unknown variant `Timeout`, expected one of `ok`, `dismissed`, `timeout`, "
       "`accountLocked`, `accountNotFound`, `unsupportedClientType`, "
       "`passwordUnlockRequired`, `appMustBeLockedToContinue`, `systemAuthDisabled`, "
       "`notAvailable`, `clientOutOfDate`, `promptError`"},
      {R"({"type":"NmSendOrrinexCredentialBundle","content":{"type":"Success"}})",
       R"({"type":"NmSendOrrinexCredentialBundle","content":{"type":"Success"}})"},
      {R"({"type":"NmSendOrrinexCredentialBundle","content":{"type":"AccountLocked"}})",
       "error: missing field `content`"},
      {R"({"type":"NmSendOrrinexCredentialBundle","content":{"type":"AccountLocked","content":"acc"}})",
       R"({"type":"NmSendOrrinexCredentialBundle","content":{"type":"AccountLocked","content":"acc"}})"},
      {R"({"type":"NmSendOrrinexCredentialBundle","content":{"type":"AccountNotFound","content":"\/a\u00e9\u000A\t"}})",
       R"({"type":"NmSendOrrinexCredentialBundle","content":{"type":"AccountNotFound","content":"/aé\n\t"}})"},
      {R"({"type":"NmSendOrrinexCredentialBundle","content":{"type":"AccountNotFound","content":5}})",
       "error: invalid type: integer `5`, expected a string"},
      {R"({"type":"NmSendOrrinexCredentialBundle","content":["Success"]})",
       "error: invalid length 1, "
       "expected adjacently tagged enum NmSendOrrinexCredentialBundleResponse"},
      {R"({"type":"NmAuthorizePartnerBrowser","content":"PartnerBrowserAuthorizationSuccess"})",
       R"({"type":"NmAuthorizePartnerBrowser","content":"PartnerBrowserAuthorizationSuccess"})"},
      {R"({"type":"NmNativeAutofill","content":{"type":"qvhIsLocked"}})",
       R"({"type":"NmNativeAutofill","content":{"type":"qvhIsLocked"}})"},
      {R"({"type":"NmLockState ","content":{"lockState":"Locked"}})",
       "error: unknown variant `NmLockState `, expected one of `Nothing`, "
       "`NmNativeAutofill`, `NmRequestAccounts`, `NmRequestDelegatedSession`, "
       "`NmRequestDSecretProxy`, `NmShouldPromptToAddAccount`, `NmLockState`, "
       "`NmOfflineStatus`, `NmAuthenticationResponse`, `NmSendOrrinexCredentialBundle`, "
       "`NmRequestDesktopApplicationDeviceInfo`, `NmAuthorizePartnerBrowser`, "
       "`NmRequestMacNativeAutofillStatus`"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.response);
    std::string got = relayed(success(c.response));
    std::string_view want = c.out;
    EXPECT_EQ(got, want.starts_with("error: ") ? std::string(want) : written(c.out));
  }
}

TEST(AnswerEnvelope, Notifications) {
  constexpr const char* kAppQuit = R"({"type":"Notification","content":{"type":"AppQuit"}})";
  check({
      {R"({"type":"Notification","content":{"type":"AppQuit"}})", kAppQuit},
      {R"({"type":"Notification","content":{"content":null,"type":"AppQuit"}})", kAppQuit},
      {R"({"type":"Notification","content":["AppQuit",null]})", kAppQuit},
      {R"({"type":"Notification","content":[1,null]})", kAppQuit},
      {R"({"type":"Notification","content":[21,null]})",
       "error: invalid value: integer `21`, expected variant index 0 <= i < 21"},
      {R"({"type":"Notification","content":{"type":"AppQuit","content":{}}})",
       "error: invalid type: map, expected unit variant NmNotification::AppQuit"},
      {R"({"type":"Notification","content":{"type":"LockStateChanged","content":"Unlocked"}})",
       R"({"type":"Notification","content":{"type":"LockStateChanged","content":"Unlocked"}})"},
      {R"({"type":"Notification","content":{"type":"LockStateChanged"}})",
       "error: missing field `content`"},
      {R"({"type":"Notification","content":{"type":"CloseTab","content":["u"]}})",
       "error: invalid type: sequence, expected struct variant NmNotification::CloseTab"},
      {R"({"type":"Notification","content":{"type":"CloseTab","content":{}}})",
       "error: missing field `url`"},
      {R"({"type":"Notification","content":{"type":"BeginAppEnrollmentWithExtension","content":{"accountUuid":"a","enrollmentUuid":"e"}}})",
       R"({"type":"Notification","content":{"type":"BeginAppEnrollmentWithExtension","content":{"enrollmentUuid":"e","accountUuid":"a"}}})"},
      {R"({"type":"Notification","content":{"type":"AutofillChangeEvent","content":{"type":"Delta","content":{"upserted":[],"deleted":[]}}}})",
       R"({"type":"Notification","content":{"type":"AutofillChangeEvent","content":{"type":"Delta","content":{"upserted":[],"deleted":[]}}}})"},
      {R"({"type":"Notification","content":{"type":"AutofillChangeEvent","content":{"type":"Delta","content":{"upserted":[]}}}})",
       "error: missing field `deleted`"},
      {R"({"type":"Notification","content":{"type":"AutofillChangeEvent","content":{"type":"Delta","content":[[],[],[]]}}})",
       "error: invalid length 3, expected 2 elements in sequence"},
      {R"({"type":"Notification","content":{"type":"AutofillChangeEvent","content":{"type":"Delta","content":{"deleted":[["a","v","i"]],"upserted":[]}}}})",
       R"({"type":"Notification","content":{"type":"AutofillChangeEvent","content":{"type":"Delta","content":{"upserted":[],"deleted":[{"accountUuid":"a","vaultUuid":"v","itemUuid":"i"}]}}}})"},
      {R"({"type":"Notification","content":{"type":"BrowserVerificationFailed","content":{"UnknownBrowser":null}}})",
       R"({"type":"Notification","content":{"type":"BrowserVerificationFailed","content":"UnknownBrowser"}})"},
      {R"({"type":"Notification","content":{"type":"Nope"}})",
       "error: unknown variant `Nope`, expected one of `LockStateChanged`, `AppQuit`, "
       "`AutofillItemUpdated`, `AutofillChangeEvent`, `SsoMigrationStarted`, "
       "`SsoMigrationCompleted`, `BrowserVerificationFailed`, `AccountRemoved`, "
       "`FillShortcutActivated`, `CollectActivePageDetails`, "
       "`BrowserHelperNotRegistered`, `FillItem`, `CloseTab`, `ClientCreated`, "
       "`Offline`, `RequestingMfa`, `CheckExtensionPinStatus`, "
       "`BeginAppEnrollmentWithExtension`, `CheckExtensionFirstSsoFlow`, "
       "`MacNativeAutofillStatusChanged`, `SecurityReviewEligibility`"},
      {R"({"type":"NotificationModern","content":{"content":{"type":"AppQuit"},"browser_state":{"type":"Known"},"timestamp":null}})",
       R"({"type":"NotificationModern","content":{"content":{"type":"AppQuit"},"browser_state":{"type":"Known"}}})"},
      {R"({"type":"NotificationModern","content":{"content":{"type":"AppQuit"}}})",
       "error: missing field `browser_state`"},
      {R"({"type":"NotificationModern","content":{"content":{"type":"AppQuit"},"browser_state":{"type":"Known"},"timestamp":5}})",
       "error: invalid type: integer `5`, expected an RFC3339-formatted `OffsetDateTime`"},
      {R"({"type":"NotificationModern","content":[{"type":"AppQuit"},{"type":"Known"},null]})",
       "error: invalid type: sequence, expected struct variant NmhResponse::NotificationModern"},
      {R"({"type":"NotificationModern","content":{"content":{"type":"AppQuit"},"browser_state":["Known",null],"timestamp":null,"timestamp":null}})",
       "error: duplicate field `timestamp`"},
      {R"({"type":"NotificationModern","content":{"content":{"type":"AppQuit"},"browser_state":{"type":"Known"},"timestamp":"2024-02-29 10:00:00.123456789123Z"}})",
       R"({"type":"NotificationModern","content":{"content":{"type":"AppQuit"},"browser_state":{"type":"Known"},"timestamp":"2024-02-29T10:00:00.123456789Z"}})"},
      {R"({"type":"NotificationModern","content":{"content":{"type":"AppQuit"},"browser_state":{"type":"Known"},"timestamp":"2017-01-01T00:59:60+01:00"}})",
       R"({"type":"NotificationModern","content":{"content":{"type":"AppQuit"},"browser_state":{"type":"Known"},"timestamp":"2017-01-01T00:59:59.999999999+01:00"}})"},
  });
}

TEST(Timestamp, StrictText) {
  struct TCase {
    const char* text;
    const char* out;  // formatted back, or "" when refused
  };
  constexpr TCase kCases[] = {
      {"2024-02-29 10:00:00.123456789123Z", "2024-02-29T10:00:00.123456789Z"},
      {"2024-02-29T10:00:00.5z", "2024-02-29T10:00:00.5Z"},
      {"2024-02-29T10:00:00-00:00", "2024-02-29T10:00:00Z"},
      {"2024-02-29T10:00:00-05:30", "2024-02-29T10:00:00-05:30"},
      {"2016-12-31T23:59:60Z", "2016-12-31T23:59:59.999999999Z"},
      {"2017-01-01T00:59:60+01:00", "2017-01-01T00:59:59.999999999+01:00"},
      {"2016-06-30T19:59:60-04:00", "2016-06-30T19:59:59.999999999-04:00"},
      {"2016-12-30T23:59:60Z", ""},
      {"2023-02-29T10:00:00Z", ""},
      {"2024-02-29T10:00:00", ""},
      {"2024-02-29", ""},
      {"2024-02-29T24:00:00Z", ""},
      {"2024-02-29T10:00:00.Z", ""},
      {"2024-02-29T10:00:00Z ", ""},
      {"2024-13-01T10:00:00Z", ""},
      {"2024-02-29T10:00:00+24:00", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    auto t = read_timestamp(c.text);
    EXPECT_EQ(t ? format_timestamp(*t) : std::string(), c.out);
  }
  Timestamp far;
  far.year = 10000;
  NmhNotificationModern m{NmAppQuit(), NmBrowserStateKnown(), far};
  EXPECT_FALSE(write_nmh_response(NmhResponse(m)).has_value());
  // Appended after text already there (a frame's header room), or nothing at all.
  std::string out = "head";
  EXPECT_FALSE(append_nmh_response(out, NmhResponse(m)).has_value());
  EXPECT_EQ(out, "head");
  const NmhResponse quit(NmhNotificationModern{NmAppQuit(), NmBrowserStateKnown(), std::nullopt});
  ASSERT_TRUE(append_nmh_response(out, quit).has_value());
  EXPECT_EQ(out, "head" + *write_nmh_response(quit));
}

// Each alternative of a choice has a type of its own, so that code names the
// alternative it means; two alternatives of one type could only be told
// apart by their index.
template <class V, class A, std::size_t... J>
constexpr std::size_t occurrences(std::index_sequence<J...>) {
  return (std::size_t{0} + ... + std::is_same_v<A, std::variant_alternative_t<J, V>>);
}
template <class V, std::size_t... I>
constexpr bool distinct(std::index_sequence<I...> all) {
  return ((occurrences<V, std::variant_alternative_t<I, V>>(all) == 1) && ...);
}
template <class V>
constexpr bool kDistinct = distinct<V>(std::make_index_sequence<std::variant_size_v<V>>());

static_assert(kDistinct<NmInvocation>);
static_assert(kDistinct<NmNotification>);
static_assert(kDistinct<NmBrowserState>);
static_assert(kDistinct<NmhAppResponseFailure>);
static_assert(kDistinct<NmSessionDetails>);
static_assert(kDistinct<NmhResponse>);
static_assert(kDistinct<NmResponse>);
static_assert(kDistinct<NmSendOrrinexCredentialBundleResponse>);
static_assert(kDistinct<NmNativeAutofillRequest>);
static_assert(kDistinct<NmNativeAutofillResponse>);
static_assert(kDistinct<GetResourceResponse>);
static_assert(kDistinct<NativeAutofillItemCredentialsResponse>);
static_assert(kDistinct<NativeAutofillConfirmFillResponse>);
static_assert(kDistinct<NativeAutofillItemListResponse>);
static_assert(kDistinct<NativeAutofillPasskeyAuthenticateResponse>);

// An alternative reads into its own type and is written back under its name.
template <class V, class A>
std::string read_as(std::string_view text) {
  auto v = json::from_json<V>(text);
  if (!v) return "error: " + std::string(v.error().message());
  if (!std::holds_alternative<A>(*v)) return "another alternative";
  return json::to_json(*v);
}

TEST(NamedAlternatives, ReadAsTheirTypeAndWrittenByName) {
  constexpr std::string_view kItem = R"({"accountUuid":"a","vaultUuid":"v","itemUuid":"i"})";
  const std::string edit = R"({"type":"NmEditItem","content":)" + std::string(kItem) + "}";
  const std::string view = R"({"type":"NmViewItem","content":)" + std::string(kItem) + "}";
  const struct {
    std::string got;
    std::string_view want;
  } kCases[] = {
      {read_as<NmBrowserState, NmBrowserStateKnown>(R"({"type":"Known"})"), R"({"type":"Known"})"},
      {read_as<NmBrowserState, NmBrowserStateUnknown>(R"({"type":"Unknown"})"),
       R"({"type":"Unknown"})"},
      {read_as<NmNotification, NmAppQuit>(R"({"type":"AppQuit"})"), R"({"type":"AppQuit"})"},
      {read_as<NmNotification, NmOffline>(R"({"type":"Offline"})"), R"({"type":"Offline"})"},
      {read_as<NmhAppResponseFailure, NmUnknownInvocation>(R"({"type":"UnknownInvocation"})"),
       R"({"type":"UnknownInvocation"})"},
      {read_as<NmSessionDetails, NmNativeAutofillSession>(R"({"type":"NativeAutofill"})"),
       R"({"type":"NativeAutofill"})"},
      {read_as<NmInvocation, NmEditItemRequest>(edit), edit},
      {read_as<NmInvocation, NmViewItemRequest>(view), view},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.got, c.want);
}
}  // namespace
}  // namespace qv::nm
