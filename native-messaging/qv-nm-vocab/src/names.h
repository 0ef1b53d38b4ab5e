// Internal: the name tables of the vocabulary's enumerations, in index order.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace qv::nm::names {

using Names = std::span<const std::string_view>;

inline constexpr std::string_view kLockState[] = {"Locked", "Unlocked"};
inline constexpr std::string_view kBrowserSupportResponse[] = {
    "MainAppNotRunning",          "MainAppOpenTimeout",
    "CannotOpenMainApp",          "UnknownInvocation",
    "BrowserHelperNotRegistered", "PartnerBrowserAuthorizationSuccess",
    "PartnerBrowserAuthorizationFailure"};
inline constexpr std::string_view kFrameOrigin[] = {"appId", "url"};
inline constexpr std::string_view kAutofilledBy[] = {"us", "browser"};
inline constexpr std::string_view kFieldType[] = {
    "unknown", "button",   "checkbox", "color",          "date",
    "datetime-local",      "email",    "file",           "hidden",
    "image",   "month",    "number",   "password",       "radio",
    "range",   "reset",    "search",   "submit",         "tel",
    "text",    "time",     "url",      "week",           "select-one",
    "select-multiple",     "textarea"};
inline constexpr std::string_view kDesktopSettingsPage[] = {
    "general", "appearance", "security", "privacy", "browser", "autoFill",
    "advanced", "aboutQuorvane", "developers", "labs", "testUserPreferences"};
inline constexpr std::string_view kWarningKind[] = {
    "initializing",          "connected",           "permissionErrors", "validationErrors",
    "synchronizationErrors", "incompatibleSandbox", "unableToConnect"};
inline constexpr std::string_view kInvocation[] = {
    "NmRequestAccounts",
    "NmNativeAutofill",
    "NmRequestDelegatedSession",
    "NmRequestUpgradeOffline",
    "NmRequestDSecretProxy",
    "NmShowUnlock",
    "NmShowUnlockAccount",
    "NmShowDesktopSettingsPage",
    "NmShouldPromptToAddAccount",
    "NmPromptToAddAccount",
    "NmLockState",
    "NmOfflineStatus",
    "Lock",
    "NmEditItem",
    "NmViewItem",
    "NmCreateItem",
    "NmAcknowledgeFillItem",
    "NmShowWarning",
    "NmCollectedPageDetails",
    "NmRequestAuthorization",
    "NmDropAuthorization",
    "NmAcknowledgeCheckExtensionPinStatus",
    "NmSendOrrinexCredentialBundle",
    "NmRequestDesktopApplicationDeviceInfo",
    "NmAcknowledgeCheckExtensionFirstSsoFlow",
    "NmAuthorizePartnerBrowser",
    "NmRequestMacNativeAutofillStatus",
    "NmPerformUserVerification",
    "NmOpenSecurityReview"};
inline constexpr std::string_view kNotification[] = {
    "LockStateChanged",
    "AppQuit",
    "AutofillItemUpdated",
    "AutofillChangeEvent",
    "SsoMigrationStarted",
    "SsoMigrationCompleted",
    "BrowserVerificationFailed",
    "AccountRemoved",
    "FillShortcutActivated",
    "CollectActivePageDetails",
    "BrowserHelperNotRegistered",
    "FillItem",
    "CloseTab",
    "ClientCreated",
    "Offline",
    "RequestingMfa",
    "CheckExtensionPinStatus",
    "BeginAppEnrollmentWithExtension",
    "CheckExtensionFirstSsoFlow",
    "MacNativeAutofillStatusChanged",
    "SecurityReviewEligibility"};
inline constexpr std::string_view kBrowserVerificationFailureReason[] = {
    "BrowserSignatureInvalid", "UnknownBrowser"};
inline constexpr std::string_view kAutofillChangeEvent[] = {"Populate", "Delta"};
inline constexpr std::string_view kResponse[] = {
    "Nothing",
    "NmNativeAutofill",
    "NmRequestAccounts",
    "NmRequestDelegatedSession",
    "NmRequestDSecretProxy",
    "NmShouldPromptToAddAccount",
    "NmLockState",
    "NmOfflineStatus",
    "NmAuthenticationResponse",
    "NmSendOrrinexCredentialBundle",
    "NmRequestDesktopApplicationDeviceInfo",
    "NmAuthorizePartnerBrowser",
    "NmRequestMacNativeAutofillStatus"};
inline constexpr std::string_view kSendOrrinexCredentialBundleResponse[] = {
    "Success", "AccountNotFound", "AccountLocked"};
inline constexpr std::string_view kAuthenticationResult[] = {
    "ok",           "dismissed",           "timeout",
    "accountLocked", "accountNotFound",    "unsupportedClientType",
    "passwordUnlockRequired", "appMustBeLockedToContinue", "systemAuthDisabled",
    "notAvailable", "clientOutOfDate",     "promptError"};
inline constexpr std::string_view kNmhResponse[] = {
    "Success", "Failure", "Notification", "NotificationModern", "BrowserSupport"};
inline constexpr std::string_view kAppResponseFailure[] = {
    "UnableToProcessRequest", "LostConnectionToApp", "BannedInvocation",
    "ExtensionSupportDisabled", "UnknownInvocation"};
inline constexpr std::string_view kBrowserState[] = {"Known", "Untrusted", "Unknown"};
inline constexpr std::string_view kSessionDetails[] = {"Browser", "Cli", "NativeAutofill"};
inline constexpr std::string_view kCliSessionCredentials[] = {"Tty", "ParentProcess"};

// The name at `index` of a table, for enums whose underlying value is the index.
template <class E, std::size_t N>
constexpr std::string_view at(const std::string_view (&table)[N], E value) {
  return table[static_cast<std::size_t>(value)];
}

}  // namespace qv::nm::names
