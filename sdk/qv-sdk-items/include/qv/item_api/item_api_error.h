// File: qv/item_api/item_api_error.h
//
// The error of the decrypted-item operations (items, vaults, files,
// environments, groups) and of collecting an item's files for a share, with
// their texts.
//
//   qv::item_api::to_text(qv::item_api::ItemApiError::of(qv::item_api::ItemApiErrorKind::kVaultNotFound));
//   // "vault couldn't be found"
#pragma once

#include "qv/k7/k7_error.h"
#include "qv/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::item_api {

enum class ItemApiErrorKind : uint8_t {
  kRateLimited = 0,       // detail + ": rate limit exceeded"
  kItemUpdateFailed = 1,  // + the update status's text
  kItemNotActive = 2,
  kItemNotFound = 3,
  kEnvironmentNotFound = 4,
  kVaultNotFound = 5,
  kFileNotFound = 6,
  kFileTooLarge = 7,
  kFileWithoutName = 8,
  kBadInput = 9,         // + detail
  kConflict = 10,        // + detail
  kForbidden = 11,       // + detail
  kBadCredentials = 12,  // + detail
  kSessionExpired = 13,
  kTimeout = 14,
  kDeviceSpecific = 15,  // + detail
  kMessage = 16,         // the detail alone
  kGettingGroup = 17,    // "error getting group: " + the account-server error
  kAccountNotFound = 18,
};

struct ItemApiError {
  ItemApiErrorKind kind = ItemApiErrorKind::kMessage;
  std::string detail;
  k7::K7ClientError k7;  // kGettingGroup only

  static ItemApiError of(ItemApiErrorKind kind, std::string detail = {}) {
    return {kind, std::move(detail), {}};
  }
  static ItemApiError getting_group(k7::K7ClientError e) {
    return {ItemApiErrorKind::kGettingGroup, {}, std::move(e)};
  }
};

std::string to_text(const ItemApiError& e);

// A vault fetched with its access records must hold the combined-access
// record: the record, or the free-text error "combined access field is
// missing".
template <class CombinedAccess>
Result<CombinedAccess, ItemApiError> combined_access_or_error(
    std::optional<CombinedAccess> access) {
  if (!access)
    return Err(ItemApiError::of(ItemApiErrorKind::kMessage, "combined access field is missing"));
  return std::move(*access);
}

// The operation under way when an account-server exchange failed; its text
// prefixes the error and it chooses the "not found" kind.
enum class ErrorContext : uint8_t {
  kItem = 0,         // "performing an item operation"
  kEnvironment = 1,  // "performing an Environment operation"
  kVault = 2,        // "performing a vault operation"
  kFile = 3,         // "performing a file operation"
  kShare = 4,        // "sharing an item"
  kAccount = 5,      // "performing an account operation"
};
std::string_view to_text(ErrorContext c);

// The item-API error of a failed account-server exchange: NotFound becomes
// the context's not-found kind, Conflict/Forbidden/Timeout/RateLimitExceeded
// carry the context text, Unauthorized is bad credentials "failed to
// authenticate", DesktopSessionExpired the session-expired kind, and the
// others keep the client error's own text.
ItemApiError item_api_error_of(const k7::K7ClientError& e, ErrorContext context);
// The same in the vault context, for the vault routes.
inline ItemApiError vault_request_error(const k7::K7ClientError& e) {
  return item_api_error_of(e, ErrorContext::kVault);
}

// Raised while an item's file references are collected for a share; the
// item-share route writes it after "failed to acquire file uuids: ".
enum class ShareFileReferenceError : uint8_t {
  kMissingDocumentId,
  kMissingSigningKey,
  kFileTooLarge
};
std::string_view to_text(ShareFileReferenceError e);

}  // namespace qv::item_api
