// File: qv/item_api/item_records.h
//
// Records of the item operations that the conversions to the SDK's public
// records read: the failure class of one item of a batch answer, the outcome
// of one item of a batch delete, an item as the item list gives it, a vault
// and its access records.
//
//   qv::item_api::ItemDeleteOutcome o{false, qv::item_api::ItemFailureKind::kItemTooBig};
#pragma once

#include "qv/crypto/jweb.h"
#include "qv/crypto/kid.h"
#include "qv/model_item/item.h"
#include "qv/shared_string.h"
#include "qv/time/rfc3339.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::item_api {

// The failure class of one item, from the account server's code: 1, 100,
// 101, 103, 104, 105, 106 in this order, kOther for any other code.
enum class ItemFailureKind : std::uint8_t {
  kInactiveSession,
  kBadRequest,
  kPermissionDenied,
  kInternalServerError,
  kIncorrectItemVersion,
  kFileNotFound,
  kItemTooBig,
  kOther,
};
ItemFailureKind item_failure_kind_of(std::int32_t code);

// The server's answer for one item sent in a batch delete.
struct ItemDeleteOutcome {
  bool success = false;
  ItemFailureKind failure = ItemFailureKind::kOther;  // when not success
};

// The account server's accessor kinds, in its order ("group", "user",
// "broker"); VaultAccessorType holds the same names in another order.
enum class AccessorType : std::uint8_t { kGroup, kUser, kBroker };

// One accessor's access to a vault as the account server keeps it (its JSON
// description is the SDK core's: qv/sdk/server_values.h).
struct VaultAccessRecord {
  SharedString vault_uuid;
  AccessorType accessor_type = AccessorType::kUser;
  SharedString accessor_uuid;
  std::uint64_t acl = 0;  // permission bits
  std::uint32_t lease_timeout = 0;
  std::uint32_t vault_key_sn = 0;
  crypto::Kid encrypted_by = crypto::Kid::from_str("");
  crypto::JweB enc_vault_key;

  // Identifiers and key id shared, the encrypted vault key copied.
  VaultAccessRecord clone() const { return *this; }
};
std::vector<VaultAccessRecord> clone_vault_access_records(
    const std::vector<VaultAccessRecord>& records);

// The vault kinds of the item operations: the four the SDK names, then every
// other kind the account server has (reported as unsupported).
enum class VaultKind : std::uint8_t { kPersonal, kEveryone, kTransfer, kUserCreated, kOther };

// The account server's vault type codes; kOther is every other text,
// written "Unsupported" (the codec is the SDK core's VaultTypeCodeCodec).
enum class VaultTypeCode : std::uint8_t { kP, kE, kT, kU, kS, kG, kM, kD, kOther };

// A vault's decrypted attribute document (its JSON description is the SDK
// core's: qv/sdk/server_values.h; "desc" is the description's key).
struct VaultAttributes {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<SharedString> uuid;
  VaultTypeCode type = VaultTypeCode::kOther;
  std::optional<std::string> avatar;
  std::optional<std::string> color;
};

// A vault as the item operations give it.
struct ItemApiVault {
  SharedString id;
  std::optional<VaultAttributes> attributes;  // none: they could not be decrypted
  VaultKind type = VaultKind::kPersonal;
  std::uint32_t active_item_count = 0;
  std::uint32_t content_version = 0;
  std::uint32_t attribute_version = 0;
  std::int64_t created_at = 0;  // Unix seconds
  std::int64_t updated_at = 0;
  std::optional<std::vector<VaultAccessRecord>> access;
};

// An item as the item operations list it.
struct ListedItemOverview {
  SharedString category_code;
  std::string title;
  std::vector<model_item::ItemUrl> websites;
  std::vector<std::string> tags;
  time::OffsetDateTime created_at;
  time::OffsetDateTime updated_at;
  SharedString id;
  SharedString vault_id;
  model_item::ItemState state = model_item::ItemState::kActive;
};

}  // namespace qv::item_api
