// File: qv/nm/notification.h
//
// `NmNotification`: an unrequested message for the browser extension (21 variants,
// adjacently tagged under "type" and "content"). The alternative's index is the
// variant index, but code names the alternative by its type: each one has a
// type of its own.
//
//   NmNotification n = NmAppQuit{};
//   // written as the member "content":{"type":"AppQuit"}
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "qv/nm/identity.h"
#include "qv/nm/invocation.h"

namespace qv::nm {

enum class BrowserVerificationFailureReason : std::uint8_t {
  kBrowserSignatureInvalid,
  kUnknownBrowser
};

struct NmAutofillChanges {
  std::vector<ItemSpecifier> upserted;
  std::vector<ItemSpecifier> deleted;
  friend bool operator==(const NmAutofillChanges&, const NmAutofillChanges&) = default;
};

// Populate (no payload) or Delta.
using NmAutofillChangeEvent = std::variant<Unit, NmAutofillChanges>;

// Variant records (object form only).
struct NmAccountRemoved {
  std::string account_uuid;
  friend bool operator==(const NmAccountRemoved&, const NmAccountRemoved&) = default;
};
struct NmFillItem {
  SharedStr item_uuid;
  friend bool operator==(const NmFillItem&, const NmFillItem&) = default;
};
struct NmCloseTab {
  std::string url;
  friend bool operator==(const NmCloseTab&, const NmCloseTab&) = default;
};
struct NmBeginAppEnrollmentWithExtension {
  std::string enrollment_uuid;
  std::string account_uuid;
  friend bool operator==(const NmBeginAppEnrollmentWithExtension&,
                         const NmBeginAppEnrollmentWithExtension&) = default;
};
struct NmCheckExtensionFirstSsoFlow {
  std::string account_uuid;
  friend bool operator==(const NmCheckExtensionFirstSsoFlow&,
                         const NmCheckExtensionFirstSsoFlow&) = default;
};
struct NmMacNativeAutofillStatusChanged {
  bool enabled_status = false;
  friend bool operator==(const NmMacNativeAutofillStatusChanged&,
                         const NmMacNativeAutofillStatusChanged&) = default;
};
struct NmSecurityReviewEligibility {
  bool eligible = false;
  friend bool operator==(const NmSecurityReviewEligibility&,
                         const NmSecurityReviewEligibility&) = default;
};

// The notifications without content.
struct NmAppQuit : Unit {};
struct NmSsoMigrationStarted : Unit {};
struct NmSsoMigrationCompleted : Unit {};
struct NmFillShortcutActivated : Unit {};
struct NmCollectActivePageDetails : Unit {};
struct NmBrowserHelperNotRegistered : Unit {};
struct NmClientCreated : Unit {};
struct NmOffline : Unit {};
struct NmRequestingMfa : Unit {};
struct NmCheckExtensionPinStatus : Unit {};

using NmNotification =
    std::variant<LockState,                          //  0 LockStateChanged
                 NmAppQuit,                          //  1 AppQuit
                 ItemSpecifier,                      //  2 AutofillItemUpdated
                 NmAutofillChangeEvent,              //  3 AutofillChangeEvent
                 NmSsoMigrationStarted,              //  4 SsoMigrationStarted
                 NmSsoMigrationCompleted,            //  5 SsoMigrationCompleted
                 BrowserVerificationFailureReason,   //  6 BrowserVerificationFailed
                 NmAccountRemoved,                   //  7 AccountRemoved
                 NmFillShortcutActivated,            //  8 FillShortcutActivated
                 NmCollectActivePageDetails,         //  9 CollectActivePageDetails
                 NmBrowserHelperNotRegistered,       // 10 BrowserHelperNotRegistered
                 NmFillItem,                         // 11 FillItem
                 NmCloseTab,                         // 12 CloseTab
                 NmClientCreated,                    // 13 ClientCreated
                 NmOffline,                          // 14 Offline
                 NmRequestingMfa,                    // 15 RequestingMfa
                 NmCheckExtensionPinStatus,          // 16 CheckExtensionPinStatus
                 NmBeginAppEnrollmentWithExtension,  // 17 BeginAppEnrollmentWithExtension
                 NmCheckExtensionFirstSsoFlow,       // 18 CheckExtensionFirstSsoFlow
                 NmMacNativeAutofillStatusChanged,   // 19 MacNativeAutofillStatusChanged
                 NmSecurityReviewEligibility>;       // 20 SecurityReviewEligibility

inline constexpr std::size_t kNotificationCount = 21;
static_assert(std::variant_size_v<NmNotification> == kNotificationCount);

std::string_view notification_name(std::size_t index);
std::string_view name_of(BrowserVerificationFailureReason v);

}  // namespace qv::nm
