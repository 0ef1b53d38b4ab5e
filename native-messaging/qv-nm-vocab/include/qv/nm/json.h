// File: qv/nm/json.h
//
// The JSON descriptions of the browser vocabulary (qv/json/describe.h), one a
// type, defined in src/vocab_json.cc. The model headers carry no JSON code;
// this header attaches it. The functions of qv/nm/read.h and qv/nm/write.h
// are these descriptions under their own names, and a record of another
// component that holds one of these types reads and writes it through them:
//
//   auto item = qv::json::from_value<qv::nm::ItemSpecifier>(tree);
//   std::string out = qv::json::to_json(item.value());
//
// Adding a message: its struct in the model header, its alternative in the
// variant, its description (keys and the variant's name list) in
// vocab_json.cc, and a QV_JSON_DECLARE line here.
#pragma once

#include "qv/email/email_address.h"
#include "qv/crypto/error.h"
#include "qv/nm/host_encoding.h"
#include "qv/json/describe.h"
#include "qv/nm/account.h"
#include "qv/nm/autofill.h"
#include "qv/nm/icon.h"
#include "qv/nm/identity.h"
#include "qv/nm/invocation.h"
#include "qv/nm/names.h"
#include "qv/nm/native_autofill.h"
#include "qv/nm/native_autofill_response.h"
#include "qv/nm/notification.h"
#include "qv/nm/page.h"
#include "qv/nm/request.h"
#include "qv/nm/response.h"
#include "qv/nm/telemetry.h"

namespace qv::nm {

// Bytes sent as base64url text ("=" padding optional, unused bits zero;
// else "not a base64url string", which read from text carries no position),
// written without padding. A field codec:
//   .field<qv::nm::Base64UrlBytes>("signing_info", &T::signing_info)
// `kPadding = false` refuses "=" too (a custom browser's identity, which has
// one spelling).
template <bool kPadding>
struct Base64UrlBytesOf {
  // The tree overload takes the value by non-const reference, so a caller must not count on `v`
  // being unchanged afterwards. The result goes to `out` and the Status says whether reading
  // succeeded, so check it before using `out`.
  static json::Status read(json::Value& v, json::Mode m, std::string& out);
  // The same read straight from the JSON text, with no tree in between. It takes no Mode, and its
  // error carries no position, as said above.
  static json::Status read(json::Reader& r, std::string& out);
  // Returns nothing because every byte string has a base64url spelling. The bytes FF FE are
  // written as "__4". Reading takes "__4" under both aliases and "__4=" under Base64UrlBytes
  // alone. "__5" is refused by both, since its two unused bits are 01 and not zero. As neither
  // alias writes padding, what one writes the other can read.
  static void write(json::Writer& w, const std::string& bytes);
  // The text alone (a map key).
  static json::Status decode(std::string_view text, std::string& out);
};
using Base64UrlBytes = Base64UrlBytesOf<true>;
using UnpaddedBase64UrlBytes = Base64UrlBytesOf<false>;

// Reading errors made from other components' errors: the validation's
// sentence; "JwkBadEncoding", "BadEcKeyFields", "WrongKeyType(Oct)";
// "InvalidEncoding", "CannotBeZero".
json::Error email_address_error_to_json(email::EmailAddressError e);
// Taken by reference, unlike its two neighbours. Its text can include a detail in parentheses,
// such as the key type in "WrongKeyType(Oct)", so compare the whole text and not just the leading
// word.
json::Error jwk_error_to_json(const crypto::JwkError& e);
// Gives the last two texts listed above, which keep a malformed identifier apart from one that is
// refused for being zero.
json::Error base32_uuid_error_to_json(Base32UuidError e);

// The matchers of a unit enumeration (names.h, the Jwk enumerations, ...):
// exact name as text or bytes, or index; else the standard unknown-variant
// or "variant index 0 <= i < N" error. The value for an enumeration, the
// alternative's index for a tagged choice (NativeAutofillPasskeySaveType:
// "newItem" 0, "updateExistingItem" 1). variant_from_identifier reads a
// buffered name or unsigned index.
template <class E>
auto variant_from_str(std::string_view name) {
  // The return type is deduced from the description, so it differs between an enumeration (the
  // value) and a tagged choice (an index). E must have a QV_JSON_DECLARE line. Those lines may
  // stand below this template because the lookup depends on E and is settled when the template is
  // instantiated. Check the result before dereferencing it: "2FA" gives
  // TelemetryComponentName{36}, an unknown name gives an error.
  return json::description_of<E>().from_name(name);
}
// For a caller that holds a name as raw bytes. The span carries its own length, so no terminating
// zero is needed and no string has to be built first.
template <class E>
auto variant_from_bytes(std::span<const std::uint8_t> name) {
  // The match is exact: for NativeAutofillPasskeySaveType the bytes of "newItem" give 0, while
  // "newitem" is an unknown variant.
  return json::description_of<E>().from_bytes(name);
}
// The index is 64 bits wide although the enumerations are stored in 8 or 16, so it must reach the
// range check before any narrowing. Otherwise 256 would wrap to 0 and pass as the first name of a
// one-byte set.
template <class E>
auto variant_from_index(std::uint64_t index) {
  // The bound is the number of names in the set. ThemedIconName has 152, so 151 gives "whatsApp"
  // and 152 gives the "variant index 0 <= i < 152" error.
  return json::description_of<E>().from_index(index);
}
// For a name or index already buffered in a tree. The value is taken by const reference, so the
// caller can still use it afterwards.
template <class E>
auto variant_from_identifier(const json::Value& v) {
  // Both spellings lead to the same result: for ThemedIconName the text "whatsApp" and the number
  // 151 each give value 151.
  return json::description_of<E>().from_identifier(v);
}

}  // namespace qv::nm

// Name sets.
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::TelemetryComponentName);
// These lines stand outside namespace qv::nm, so each type is written with its full name. For the
// sets without enumerators the value is just a position in the name list, so inserting a name
// anywhere but at the end renumbers every later one.
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::TelemetryComponentType);
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::TelemetrySource);
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::TelemetryCategory);
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::TelemetryBackgroundAction);
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::ThemedIconName);
// The set has 250 names in a one-byte enumeration, so its values run from 0 to 249. Six more names
// fit before the underlying type must be widened.
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::DefaultIconName);
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::IconBadge);
// Named enumerators follow the same index rule: kCircle is 0, kRoundedRect 1 and kRect 2. Their
// order must agree with the name list.
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::IconShape);

// Accounts.
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmAccountDetails);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmFullAccountDetails);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmAccountSummary);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmLimitedAccountDetails);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NmAccount);

// Telemetry events (tag "type", content "data").
QV_JSON_DECLARE(qv::json::Record, qv::nm::TelemetryClick);
QV_JSON_DECLARE(qv::json::Record, qv::nm::TelemetryClickAllAccounts);
QV_JSON_DECLARE(qv::json::Record, qv::nm::TelemetryView);
QV_JSON_DECLARE(qv::json::Record, qv::nm::TelemetryViewAllAccounts);
QV_JSON_DECLARE(qv::json::Record, qv::nm::TelemetryInput);
QV_JSON_DECLARE(qv::json::Record, qv::nm::TelemetryInputAllAccounts);
// The event record, not to be confused with TelemetryBackgroundAction, the name set declared
// above.
QV_JSON_DECLARE(qv::json::Record, qv::nm::TelemetryBackgroundActionEvent);
// The content key here is "data", while the native-autofill request around it uses "content". An
// event sent as telemetryEvent therefore nests as
// {"type":"telemetryEvent","content":{"type":...,"data":...}}.
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::TelemetryEventRequest);

// Icons.
QV_JSON_DECLARE(qv::json::Record, qv::nm::RichIconSource);
QV_JSON_DECLARE(qv::json::Record, qv::nm::CustomIconSource);
QV_JSON_DECLARE(qv::json::Record, qv::nm::DefaultIconSource);
QV_JSON_DECLARE(qv::json::Record, qv::nm::ThemedIconSource);
QV_JSON_DECLARE(qv::json::Newtype, qv::nm::IconColor);
QV_JSON_DECLARE(qv::json::Record, qv::nm::MonogramIconSource);
QV_JSON_DECLARE(qv::json::Record, qv::nm::CompositeIconSource);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::IconSource);
QV_JSON_DECLARE(qv::json::Record, qv::nm::Icon);

// Native autofill and passkeys.
QV_JSON_DECLARE(qv::json::Record, qv::nm::ItemSavingLocation);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NativeAutofillItemOverview);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NativeAutofillExistingPasskeyVault);
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::NativeAutofillCollectionType);
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::UserVerificationPreference);
QV_JSON_DECLARE(qv::json::Record, qv::nm::PasskeyExtensionPrfInputValues);
QV_JSON_DECLARE(qv::json::Record, qv::nm::AppleRegisterPasskeyExtensionPrfInput);
QV_JSON_DECLARE(qv::json::Record, qv::nm::AppleAuthenticatePasskeyExtensionPrfInput);
QV_JSON_DECLARE(qv::json::Record, qv::nm::AppleRegisterPasskeyExtensionPrfOutput);
QV_JSON_DECLARE(qv::json::Record, qv::nm::AppleRegisterPasskeyExtensionInput);
QV_JSON_DECLARE(qv::json::Record, qv::nm::AppleAuthenticatePasskeyExtensionInput);
QV_JSON_DECLARE(qv::json::Record, qv::nm::AppleRegisterPasskeyExtensionOutput);
// Held by both the passkey register request and the passkey save request, so a change to its keys
// changes both messages.
QV_JSON_DECLARE(qv::json::Record, qv::nm::PasskeyRawData);

// The native-autofill request and its own records.
QV_JSON_DECLARE(qv::json::Record, qv::nm::NativeAutofillItemCredentialsRequest);
// Repeats the three members of NativeAutofillItemCredentialsRequest and adds always_fill. The two
// structs are not related by inheritance, so a change to a common member has to be made in both.
QV_JSON_DECLARE(qv::json::Record, qv::nm::NativeAutofillConfirmFillRequest);
QV_JSON_DECLARE(qv::json::Record, qv::nm::GetFeatureFlagStatusAnyAccountRequest);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NativeAutofillPasskeyRegisterRequest);
// Index 0, "newItem", carries a VaultSpecifier and index 1, "updateExistingItem", an
// ItemSpecifier. Both contents are declared further down, so the order of these lines need not
// follow nesting.
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NativeAutofillPasskeySaveType);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NativeAutofillPasskeySaveRequest);
// A default-constructed request asks for UserVerificationPreference::kRequired, so code that
// builds one and wants another preference must set it.
QV_JSON_DECLARE(qv::json::Record, qv::nm::AppleAuthenticatePasskeyRequest);
// As alternative 1 of NmInvocation it is tagged twice:
// {"type":"NmNativeAutofill","content":{"type":"getResource","content":"favicon"}}. The
// alternatives derived from Unit have no content to describe and so no line here.
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NmNativeAutofillRequest);

// The native-autofill answer and its nested answers.
QV_JSON_DECLARE(qv::json::Record, qv::nm::GetFeatureFlagStatusAnyAccountResponse);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NativeAutofillInlineUnlockResponse);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NativeAutofillUsernameSuggestionsResponse);
QV_JSON_DECLARE(qv::json::Record, qv::nm::ResourceBytes);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::GetResourceResponse);
QV_JSON_DECLARE(qv::json::Record, qv::nm::ItemCredentials);
QV_JSON_DECLARE(qv::json::Record, qv::nm::ItemOneTimeCode);
QV_JSON_DECLARE(qv::json::Record, qv::nm::ConfirmFillCredentials);
QV_JSON_DECLARE(qv::json::Record, qv::nm::ConfirmFillOneTimeCode);
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::NativeAutofillItemCredentialsError);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NativeAutofillItemCredentialsResponse);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NativeAutofillConfirmFillResponse);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NativeAutofillCollection);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NativeAutofillItemListSection);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NativeAutofillItems);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NativeAutofillItemListResponse);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NativeAutofillPasskeyRegisterResponse);
QV_JSON_DECLARE(qv::json::Record, qv::nm::SavedPasskeyCredential);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NativeAutofillPasskeySaveResponse);
QV_JSON_DECLARE(qv::json::Record, qv::nm::AppleAuthenticatePasskeyPrfOutput);
QV_JSON_DECLARE(qv::json::Record, qv::nm::AppleAuthenticatePasskeyExtensionOutput);
QV_JSON_DECLARE(qv::json::Record, qv::nm::AuthenticatedCredential);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NativeAutofillPasskeyAuthenticateResponse);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NmNativeAutofillResponse);

// Shared records and page details.
QV_JSON_DECLARE(qv::json::Record, qv::nm::ItemSpecifier);
QV_JSON_DECLARE(qv::json::Record, qv::nm::K7DeviceInfo);
QV_JSON_DECLARE(qv::json::Newtype, qv::nm::FrameOriginAppId);
QV_JSON_DECLARE(qv::json::Record, qv::nm::FrameOriginUrl);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::FrameOrigin);
// This is the enumeration. NmLockState, with the prefix, is an invocation without content and has
// no line here.
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::LockState);
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::BrowserSupportResponse);
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::AutofilledBy);
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::FieldType);
QV_JSON_DECLARE(qv::json::Via, qv::nm::Field);
QV_JSON_DECLARE(qv::json::Via, qv::nm::Form);
QV_JSON_DECLARE(qv::json::Via, qv::nm::Frame);
QV_JSON_DECLARE(qv::json::Record, qv::nm::CollectedPageDetails);
QV_JSON_DECLARE(qv::json::Record, qv::nm::VaultSpecifier);

// Invocations.
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmRequestAccountsRequest);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmRequestDelegatedSessionRequest);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmDSecretProxyRequest);
// Adds no member to NmAccountUuidRequest but needs a line of its own, because a description is
// looked up by the exact type. The shared base is not an alternative of the variant and has none.
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmShowUnlockAccountRequest);
// kGeneral is 0 and kTestUserPreferences 10. A page inserted before kBrowser would take over index
// 4 and shift the rest, so a new page belongs at the end of both the enumeration and its name
// list.
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::DesktopSettingsPage);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmShowDesktopSettingsPageRequest);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmShouldPromptToAddAccountRequest);
// The email address is kept normalised and the two URLs as serialised after parsing, so a value
// read and written back may be spelled differently from the text received.
QV_JSON_DECLARE(qv::json::Record, qv::nm::K7SignInComponents);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmPromptToAddAccountRequest);
// Edit and view requests have the members of ItemSpecifier and differ only in type, which is what
// selects alternative 13 or 14.
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmEditItemRequest);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmViewItemRequest);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmCreateItemRequest);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmAcknowledgeFillItemRequest);
// The enumeration is itself alternative 17, with no struct around it, so the content is a bare
// name such as "unableToConnect" and not an object.
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::NmWarningKind);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmCollectedPageDetailsRequest);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmRequestAuthorizationRequest);
// Here account_uuid may be absent, while NmRequestAuthorizationRequest requires one. Code that
// handles both must test it before use.
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmDropAuthorizationRequest);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmAcknowledgeCheckExtensionPinStatusRequest);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmOrrinexIntegrationDeviceInfo);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmSendOrrinexCredentialBundleRequest);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmAcknowledgeCheckExtensionFirstSsoFlowRequest);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmUserVerificationRequest);
// Type names and message names can differ: NmDSecretProxyRequest is sent as
// "NmRequestDSecretProxy" and NmUserVerificationRequest as "NmPerformUserVerification". The
// static_assert beside the variant checks the count of 29 and not the order, so swapping two
// alternatives still compiles while invocation_name(index) then gives each the other's name.
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NmInvocation);

// Notifications.
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::BrowserVerificationFailureReason);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmAutofillChanges);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NmAutofillChangeEvent);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmAccountRemoved);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmFillItem);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmCloseTab);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmBeginAppEnrollmentWithExtension);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmCheckExtensionFirstSsoFlow);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmMacNativeAutofillStatusChanged);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmSecurityReviewEligibility);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NmNotification);

// The request envelope.
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmCliSessionTty);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmCliSessionParentProcess);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NmCliSessionCredentials);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NmSessionDetails);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmClientInfo);
QV_JSON_DECLARE(qv::json::Record, qv::nm::VerifiedCustomBrowser);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmCliCommandMetadata);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmhRequest);

// Answers and the answer envelope.
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmDelegatedSession);
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::NmDelegatedSessionError);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NmRequestDelegatedSessionResponse);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmRequestAccountsResponse);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmDSecretProxyResponse);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmShouldPromptToAddAccountResponse);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmLockStateResponse);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmOfflineStatusResponse);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmDesktopApplicationDeviceInfoResponse);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmMacNativeAutofillStatusResponse);
QV_JSON_DECLARE(qv::json::Newtype, qv::nm::NmAccountNotFound);
QV_JSON_DECLARE(qv::json::Newtype, qv::nm::NmAccountLocked);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NmSendOrrinexCredentialBundleResponse);
QV_JSON_DECLARE(qv::json::UnitEnum, qv::nm::NmAuthenticationResult);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NmResponse);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NmhAppResponseFailure);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmBrowserStateUntrusted);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NmBrowserState);
// Each instantiation of NmhReply is a separate type with its own description, so a reply with a
// new payload type needs another line. The argument holds no comma outside parentheses, which
// would make the preprocessor split it in two.
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmhReply<qv::nm::NmResponse>);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmhReply<qv::nm::NmhAppResponseFailure>);
// The payload here is a unit enumeration, whereas the two replies above carry adjacently tagged
// variants.
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmhReply<qv::nm::BrowserSupportResponse>);
QV_JSON_DECLARE(qv::json::Record, qv::nm::NmhNotificationModern);
QV_JSON_DECLARE(qv::json::Adjacent, qv::nm::NmhResponse);
