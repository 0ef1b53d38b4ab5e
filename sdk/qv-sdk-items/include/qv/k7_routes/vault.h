// File: qv/k7_routes/vault.h
//
// The account server's vault records: the vault record with the access
// records that carry the vault key for each accessor, the signed-in user's
// combined access, the previews of who can reach the vault, and the answers
// of the two item routes (one item with its details, all item overviews).
//
//   auto v = qv::json::from_json<qv::k7_routes::VaultMetadataResponse>(body);
//   if (v && v->combined_access) use(v->combined_access->enc_vault_key);
//
// An item's state is item_conversion::item_state_of(item.trashed).
// VaultAccessRecord and CombinedAccess share most keys but not their order
// (the array form follows each one's own order), and encryptedBy is a Kid in
// the first ("mp" is the marker) and a plain text in the second. Items are
// crypto::VaultItemData; in the overviews answer their encDetails is not
// read.
#pragma once

#include "qv/crypto/jweb.h"
#include "qv/crypto/kid.h"
#include "qv/crypto/vault_item.h"
#include "qv/json/describe.h"
#include "qv/sdk/server_values.h"
#include "qv/shared_string.h"
#include "qv/time/rfc3339.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/k7_routes/members.h"

namespace qv::k7_routes {

// What a vault request asks for ("accessors", "combined-access"), and one
// accessor's access record (the item API's, described in the SDK core).
using sdk::VaultAccessRecord;
using sdk::VaultAttribute;

struct CombinedAccess {
  SharedString vault_uuid;
  AccessorType accessor_type = AccessorType::kUser;
  SharedString accessor_uuid;
  uint32_t access_version = 0;
  uint64_t acl = 0;
  uint32_t lease_timeout = 0;
  uint32_t vault_key_sn = 0;
  crypto::JweB enc_vault_key;
  SharedString encrypted_by;
};

struct VaultAccessorPreviews {
  std::optional<std::vector<sdk::GroupPreview>> groups;
  std::optional<std::vector<UserPreview>> users;
  // Kept whole as its compact JSON text; "null" when absent.
  std::string service_accounts = "null";
};

struct VaultMetadataResponse {
  SharedString uuid;
  sdk::VaultTypeCode type = sdk::VaultTypeCode::kOther;
  time::OffsetDateTime created_at;
  time::OffsetDateTime updated_at;
  uint32_t attr_version = 0;
  uint32_t content_version = 0;
  crypto::JweB enc_attrs;
  uint32_t active_item_count = 0;
  uint64_t accessors_version = 0;  // 0 when the key is absent
  uint64_t client_access = 0;
  std::optional<CombinedAccess> combined_access;
  std::optional<VaultAccessorPreviews> accessors_previews;
  std::optional<std::vector<VaultAccessRecord>> access;
};

struct VaultItemDetailsResponse {
  int64_t content_version = 0;
  crypto::VaultItemData item;  // with encDetails
};

struct VaultItemsOverviewsResponse {
  int64_t content_version = 0;
  bool batch_complete = false;
  std::optional<std::vector<SharedString>> deleted_item_uuids;
  std::optional<std::vector<crypto::VaultItemData>> items;  // encDetails not read
};

// A JSON value of any kind kept as its compact text.
struct JsonText {
  static json::Status read(json::Value& v, json::Mode m, std::string& out);
  static json::Status read(json::Reader& r, std::string& out);
  static void write(json::Writer& w, const std::string& v);
};

}  // namespace qv::k7_routes

QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::CombinedAccess);
QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::VaultAccessorPreviews);
QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::VaultMetadataResponse);
QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::VaultItemDetailsResponse);
QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::VaultItemsOverviewsResponse);
