// File: qv/nm/notification.h
//
// `NmNotification`: an unrequested message for the browser extension (21 variants,
// adjacently tagged under "type" and "content"). The alternative's index is the
// variant index.
//
//   NmNotification n(std::in_place_index<1>, Unit{});   // AppQuit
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

using NmNotification =
    std::variant<LockState,                          //  0 LockStateChanged
                 Unit,                               //  1 AppQuit
                 ItemSpecifier,                      //  2 AutofillItemUpdated
                 NmAutofillChangeEvent,              //  3 AutofillChangeEvent
                 Unit,                               //  4 SsoMigrationStarted
                 Unit,                               //  5 SsoMigrationCompleted
                 BrowserVerificationFailureReason,   //  6 BrowserVerificationFailed
                 NmAccountRemoved,                   //  7 AccountRemoved
                 Unit,                               //  8 FillShortcutActivated
                 Unit,                               //  9 CollectActivePageDetails
                 Unit,                               // 10 BrowserHelperNotRegistered
                 NmFillItem,                         // 11 FillItem
                 NmCloseTab,                         // 12 CloseTab
                 Unit,                               // 13 ClientCreated
                 Unit,                               // 14 Offline
                 Unit,                               // 15 RequestingMfa
                 Unit,                               // 16 CheckExtensionPinStatus
                 NmBeginAppEnrollmentWithExtension,  // 17 BeginAppEnrollmentWithExtension
                 NmCheckExtensionFirstSsoFlow,       // 18 CheckExtensionFirstSsoFlow
                 NmMacNativeAutofillStatusChanged,   // 19 MacNativeAutofillStatusChanged
                 NmSecurityReviewEligibility>;       // 20 SecurityReviewEligibility

inline constexpr std::size_t kNotificationCount = 21;
static_assert(std::variant_size_v<NmNotification> == kNotificationCount);

std::string_view notification_name(std::size_t index);
std::string_view name_of(BrowserVerificationFailureReason v);

}  // namespace qv::nm
