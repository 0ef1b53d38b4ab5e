// File: qv/nm/response.h
//
// The desktop application's answers: `NmResponse` (13 kinds of answer to one
// forwarded request) and the answer envelope `NmhResponse` (Success, Failure,
// Notification, NotificationModern, BrowserSupport), read from the application
// pipe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qv/nm/account.h"
#include "qv/nm/identity.h"
#include "qv/nm/invocation.h"
#include "qv/nm/native_autofill_response.h"
#include "qv/nm/notification.h"

namespace qv::nm {

struct NmRequestAccountsResponse {
  std::vector<NmAccount> accounts;
  bool authorizable = false;
  friend bool operator==(const NmRequestAccountsResponse&,
                         const NmRequestAccountsResponse&) = default;
};
struct NmDSecretProxyResponse {
  std::string dsecret_hmac;
  SharedStr device_uuid;
  friend bool operator==(const NmDSecretProxyResponse&, const NmDSecretProxyResponse&) = default;
};
struct NmShouldPromptToAddAccountResponse {
  bool should_prompt = false;
  friend bool operator==(const NmShouldPromptToAddAccountResponse&,
                         const NmShouldPromptToAddAccountResponse&) = default;
};
struct NmLockStateResponse {
  LockState lock_state = LockState::kLocked;
  friend bool operator==(const NmLockStateResponse&, const NmLockStateResponse&) = default;
};
struct NmOfflineStatusResponse {
  bool auth_failed = false;
  friend bool operator==(const NmOfflineStatusResponse&, const NmOfflineStatusResponse&) = default;
};
struct NmDesktopApplicationDeviceInfoResponse {
  K7DeviceInfo device_info;
  friend bool operator==(const NmDesktopApplicationDeviceInfoResponse&,
                         const NmDesktopApplicationDeviceInfoResponse&) = default;
};
struct NmMacNativeAutofillStatusResponse {
  bool enabled = false;
  friend bool operator==(const NmMacNativeAutofillStatusResponse&,
                         const NmMacNativeAutofillStatusResponse&) = default;
};

// A delegated session for the extension. The identifier and the key
// material are wiped when released.
struct NmDelegatedSession {
  SecretString session_id;  // a base32 identifier, kept as received
  crypto::Jwk session_key;
  std::string notifier;
  friend bool operator==(const NmDelegatedSession& a, const NmDelegatedSession& b);
};

enum class NmDelegatedSessionError : std::uint8_t { kUserSuspended, kOther };

// Alternatives in order: Success, Error.
using NmRequestDelegatedSessionResponse = std::variant<NmDelegatedSession, NmDelegatedSessionError>;

// Success (no payload), AccountNotFound(text), AccountLocked(text); the
// texts kept as their JSON text, which the host passes on as it is.
struct NmAccountNotFound {
  json::StringText text;
  friend bool operator==(const NmAccountNotFound&, const NmAccountNotFound&) = default;
};
struct NmAccountLocked {
  json::StringText text;
  friend bool operator==(const NmAccountLocked&, const NmAccountLocked&) = default;
};
using NmSendOrrinexCredentialBundleResponse =
    std::variant<Unit, NmAccountNotFound, NmAccountLocked>;

enum class NmAuthenticationResult : std::uint8_t {
  kOk,
  kDismissed,
  kTimeout,
  kAccountLocked,
  kAccountNotFound,
  kUnsupportedClientType,
  kPasswordUnlockRequired,
  kAppMustBeLockedToContinue,
  kSystemAuthDisabled,
  kNotAvailable,
  kClientOutOfDate,
  kPromptError,
};

using NmResponse =
    std::variant<Unit,                                    //  0 Nothing
                 NmNativeAutofillResponse,                //  1 NmNativeAutofill
                 NmRequestAccountsResponse,               //  2 NmRequestAccounts
                 NmRequestDelegatedSessionResponse,       //  3 NmRequestDelegatedSession
                 NmDSecretProxyResponse,                  //  4 NmRequestDSecretProxy
                 NmShouldPromptToAddAccountResponse,      //  5 NmShouldPromptToAddAccount
                 NmLockStateResponse,                     //  6 NmLockState
                 NmOfflineStatusResponse,                 //  7 NmOfflineStatus
                 NmAuthenticationResult,                  //  8 NmAuthenticationResponse
                 NmSendOrrinexCredentialBundleResponse,   //  9 NmSendOrrinexCredentialBundle
                 NmDesktopApplicationDeviceInfoResponse,  // 10
                                                          // NmRequestDesktopApplicationDeviceInfo
                 BrowserSupportResponse,                  // 11 NmAuthorizePartnerBrowser
                 NmMacNativeAutofillStatusResponse>;      // 12 NmRequestMacNativeAutofillStatus

inline constexpr std::size_t kResponseCount = 13;
static_assert(std::variant_size_v<NmResponse> == kResponseCount);

// UnableToProcessRequest(text), LostConnectionToApp, BannedInvocation,
// ExtensionSupportDisabled, UnknownInvocation.
struct NmLostConnectionToApp : Unit {};
struct NmBannedInvocation : Unit {};
struct NmExtensionSupportDisabled : Unit {};
struct NmUnknownInvocation : Unit {};
using NmhAppResponseFailure = std::variant<std::string, NmLostConnectionToApp, NmBannedInvocation,
                                           NmExtensionSupportDisabled, NmUnknownInvocation>;

// Known, Untrusted(id bytes), Unknown.
struct NmBrowserStateKnown : Unit {};
struct NmBrowserStateUntrusted {
  std::string id;  // decoded bytes
  friend bool operator==(const NmBrowserStateUntrusted&, const NmBrowserStateUntrusted&) = default;
};
struct NmBrowserStateUnknown : Unit {};
using NmBrowserState =
    std::variant<NmBrowserStateKnown, NmBrowserStateUntrusted, NmBrowserStateUnknown>;

// An RFC 3339 date-time with its offset, as the text gave it.
struct Timestamp {
  std::uint16_t year = 1970;
  std::uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::uint32_t nanosecond = 0;
  std::int16_t offset_minutes = 0;  // signed offset from UTC
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

template <class Response>
struct NmhReply {
  std::uint64_t callback_id = 0;
  Response response;
  NmBrowserState browser_state;  // Known when absent
  friend bool operator==(const NmhReply&, const NmhReply&) = default;
};

struct NmhNotificationModern {
  NmNotification content;
  NmBrowserState browser_state;
  std::optional<Timestamp> timestamp;
  friend bool operator==(const NmhNotificationModern&, const NmhNotificationModern&) = default;
};

using NmhResponse = std::variant<NmhReply<NmResponse>,               // 0 Success
                                 NmhReply<NmhAppResponseFailure>,    // 1 Failure
                                 NmNotification,                     // 2 Notification
                                 NmhNotificationModern,              // 3 NotificationModern
                                 NmhReply<BrowserSupportResponse>>;  // 4 BrowserSupport

std::string_view response_name(std::size_t index);
std::string_view nmh_response_name(std::size_t index);
std::string_view name_of(NmAuthenticationResult v);

}  // namespace qv::nm
