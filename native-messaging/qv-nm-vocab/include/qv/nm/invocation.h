// File: qv/nm/invocation.h
//
// `NmInvocation`: what a browser request asks for (29 variants, adjacently tagged
// under "type" and "content"). The variant's index is its position in the
// declaration order below; invocation_name(index) is its name. Readers and
// writers are in qv/nm/read.h and qv/nm/write.h, the descriptions they use in
// qv/nm/json.h.
//
//   NmInvocation inv = NmWarningKind::kUnableToConnect;   // NmShowWarning
//   std::string out;
//   qv::json::Writer w(out);
//   w.begin_object();
//   qv::nm::write_invocation_field(w, inv);
//   w.end_object();
//   // out == R"({"invocation":{"type":"NmShowWarning","content":"unableToConnect"}})"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "qv/json/string_text.h"
#include "qv/nm/identity.h"
#include "qv/nm/native_autofill.h"
#include "qv/nm/page.h"
#include "qv/result.h"
#include "qv/secret.h"

namespace qv::nm {

// The payload of a variant that carries none.
using Unit = ::qv::Unit;

struct NmRequestAccountsRequest {
  std::uint32_t version = 0;
  bool user_requested = true;
  bool supports_delegation = false;
  friend bool operator==(const NmRequestAccountsRequest&,
                         const NmRequestAccountsRequest&) = default;
};

struct NmRequestDelegatedSessionRequest {
  SharedStr account_uuid;
  K7DeviceInfo device;
  friend bool operator==(const NmRequestDelegatedSessionRequest&,
                         const NmRequestDelegatedSessionRequest&) = default;
};

struct NmDSecretProxyRequest {
  SharedStr account_uuid;
  SecretString session_id;  // passed the base32 identifier check; kept as received
  friend bool operator==(const NmDSecretProxyRequest&, const NmDSecretProxyRequest&) = default;
};

// NmShowUnlockAccountRequest and NmShouldPromptToAddAccountRequest share this
// shape; each alternative has a type of its own, so that each has its name.
struct NmAccountUuidRequest {
  SharedStr account_uuid;
  friend bool operator==(const NmAccountUuidRequest&, const NmAccountUuidRequest&) = default;
};
struct NmShowUnlockAccountRequest : NmAccountUuidRequest {
  friend bool operator==(const NmShowUnlockAccountRequest&,
                         const NmShowUnlockAccountRequest&) = default;
};
struct NmShouldPromptToAddAccountRequest : NmAccountUuidRequest {
  friend bool operator==(const NmShouldPromptToAddAccountRequest&,
                         const NmShouldPromptToAddAccountRequest&) = default;
};

enum class DesktopSettingsPage : std::uint8_t {
  kGeneral,
  kAppearance,
  kSecurity,
  kPrivacy,
  kBrowser,
  kAutoFill,
  kAdvanced,
  kAboutQuorvane,
  kDevelopers,
  kLabs,
  kTestUserPreferences,
};

struct NmShowDesktopSettingsPageRequest {
  DesktopSettingsPage category = DesktopSettingsPage::kGeneral;
  friend bool operator==(const NmShowDesktopSettingsPageRequest&,
                         const NmShowDesktopSettingsPageRequest&) = default;
};

struct K7SignInComponents {
  std::optional<std::string> email_address;  // validated, in its normalised form
  std::optional<SecretString> secret_key;
  std::optional<std::string> server;      // a parsed URL, as serialised
  std::optional<std::string> avatar_url;  // a parsed URL, as serialised
  std::optional<std::string> account_name;
  bool is_sso_account = false;
  friend bool operator==(const K7SignInComponents&, const K7SignInComponents&) = default;
};

struct NmPromptToAddAccountRequest {
  K7SignInComponents components;
  SharedStr account_uuid;
  friend bool operator==(const NmPromptToAddAccountRequest&,
                         const NmPromptToAddAccountRequest&) = default;
};

// The item that NmEditItem and NmViewItem name; same keys as ItemSpecifier.
struct NmItemRequest : ItemSpecifier {
  friend bool operator==(const NmItemRequest&, const NmItemRequest&) = default;
};
// One type per invocation, so that code names which of the two it is.
struct NmEditItemRequest : NmItemRequest {
  friend bool operator==(const NmEditItemRequest&, const NmEditItemRequest&) = default;
};
struct NmViewItemRequest : NmItemRequest {
  friend bool operator==(const NmViewItemRequest&, const NmViewItemRequest&) = default;
};

struct NmCreateItemRequest {
  std::string category;
  std::optional<SharedStr> default_vault_uuid;
  std::optional<std::string> prefill_website_url;
  friend bool operator==(const NmCreateItemRequest&, const NmCreateItemRequest&) = default;
};

struct NmAcknowledgeFillItemRequest {
  bool success = false;
  friend bool operator==(const NmAcknowledgeFillItemRequest&,
                         const NmAcknowledgeFillItemRequest&) = default;
};

enum class NmWarningKind : std::uint8_t {
  kInitializing,
  kConnected,
  kPermissionErrors,
  kValidationErrors,
  kSynchronizationErrors,
  kIncompatibleSandbox,
  kUnableToConnect,
};

struct NmCollectedPageDetailsRequest {
  CollectedPageDetails collected_page_details;
  friend bool operator==(const NmCollectedPageDetailsRequest&,
                         const NmCollectedPageDetailsRequest&) = default;
};

struct NmRequestAuthorizationRequest {
  std::uint32_t version = 0;
  SharedStr account_uuid;
  bool supports_delegation = false;
  friend bool operator==(const NmRequestAuthorizationRequest&,
                         const NmRequestAuthorizationRequest&) = default;
};

struct NmDropAuthorizationRequest {
  std::uint32_t version = 0;
  std::optional<SharedStr> account_uuid;
  bool all_shell_sessions = false;
  friend bool operator==(const NmDropAuthorizationRequest&,
                         const NmDropAuthorizationRequest&) = default;
};

struct NmAcknowledgeCheckExtensionPinStatusRequest {
  bool is_pinned = false;
  friend bool operator==(const NmAcknowledgeCheckExtensionPinStatusRequest&,
                         const NmAcknowledgeCheckExtensionPinStatusRequest&) = default;
};

struct NmOrrinexIntegrationDeviceInfo {
  SharedStr uuid;
  std::string partner_name;
  friend bool operator==(const NmOrrinexIntegrationDeviceInfo&,
                         const NmOrrinexIntegrationDeviceInfo&) = default;
};

struct NmSendOrrinexCredentialBundleRequest {
  SharedStr account_uuid;
  // Key material of the remote-autofill exchange, carried as received: kept
  // as its JSON text, which the host passes on without escaping it again.
  json::StringText psk;
  json::StringText local_keypair;
  json::StringText remote_pub_key;
  std::optional<NmOrrinexIntegrationDeviceInfo> integration_info;
  friend bool operator==(const NmSendOrrinexCredentialBundleRequest&,
                         const NmSendOrrinexCredentialBundleRequest&) = default;
};

struct NmAcknowledgeCheckExtensionFirstSsoFlowRequest {
  bool use_extension_first_flow = false;
  friend bool operator==(const NmAcknowledgeCheckExtensionFirstSsoFlowRequest&,
                         const NmAcknowledgeCheckExtensionFirstSsoFlowRequest&) = default;
};

struct NmUserVerificationRequest {
  std::string prompt_text;
  std::string cancel_text;
  friend bool operator==(const NmUserVerificationRequest&,
                         const NmUserVerificationRequest&) = default;
};

// The invocations without content, one type each, so that code asks for an
// alternative by its type rather than its index.
struct NmRequestUpgradeOffline : Unit {};
struct NmShowUnlock : Unit {};
struct NmLockState : Unit {};
struct NmOfflineStatus : Unit {};
struct Lock : Unit {};
struct NmRequestDesktopApplicationDeviceInfo : Unit {};
struct NmAuthorizePartnerBrowser : Unit {};
struct NmRequestMacNativeAutofillStatus : Unit {};
struct NmOpenSecurityReview : Unit {};

// Alternatives in declaration order: the alternative's index is the variant index.
using NmInvocation = std::variant<
    NmRequestAccountsRequest,                        //  0 NmRequestAccounts
    NmNativeAutofillRequest,                         //  1 NmNativeAutofill
    NmRequestDelegatedSessionRequest,                //  2 NmRequestDelegatedSession
    NmRequestUpgradeOffline,                         //  3 NmRequestUpgradeOffline
    NmDSecretProxyRequest,                           //  4 NmRequestDSecretProxy
    NmShowUnlock,                                    //  5 NmShowUnlock
    NmShowUnlockAccountRequest,                      //  6 NmShowUnlockAccount
    NmShowDesktopSettingsPageRequest,                //  7 NmShowDesktopSettingsPage
    NmShouldPromptToAddAccountRequest,               //  8 NmShouldPromptToAddAccount
    NmPromptToAddAccountRequest,                     //  9 NmPromptToAddAccount
    NmLockState,                                     // 10 NmLockState
    NmOfflineStatus,                                 // 11 NmOfflineStatus
    Lock,                                            // 12 Lock
    NmEditItemRequest,                               // 13 NmEditItem
    NmViewItemRequest,                               // 14 NmViewItem
    NmCreateItemRequest,                             // 15 NmCreateItem
    NmAcknowledgeFillItemRequest,                    // 16 NmAcknowledgeFillItem
    NmWarningKind,                                   // 17 NmShowWarning
    NmCollectedPageDetailsRequest,                   // 18 NmCollectedPageDetails
    NmRequestAuthorizationRequest,                   // 19 NmRequestAuthorization
    NmDropAuthorizationRequest,                      // 20 NmDropAuthorization
    NmAcknowledgeCheckExtensionPinStatusRequest,     // 21 NmAcknowledgeCheckExtensionPinStatus
    NmSendOrrinexCredentialBundleRequest,            // 22 NmSendOrrinexCredentialBundle
    NmRequestDesktopApplicationDeviceInfo,           // 23 NmRequestDesktopApplicationDeviceInfo
    NmAcknowledgeCheckExtensionFirstSsoFlowRequest,  // 24 NmAcknowledgeCheckExtensionFirstSsoFlow
    NmAuthorizePartnerBrowser,                       // 25 NmAuthorizePartnerBrowser
    NmRequestMacNativeAutofillStatus,                // 26 NmRequestMacNativeAutofillStatus
    NmUserVerificationRequest,                       // 27 NmPerformUserVerification
    NmOpenSecurityReview>;                           // 28 NmOpenSecurityReview

inline constexpr std::size_t kInvocationCount = 29;
static_assert(std::variant_size_v<NmInvocation> == kInvocationCount);

// The variant's name ("NmLockState"), by index.
std::string_view invocation_name(std::size_t index);
std::string_view name_of(DesktopSettingsPage v);
std::string_view name_of(NmWarningKind v);

}  // namespace qv::nm
