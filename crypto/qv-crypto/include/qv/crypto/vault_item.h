// File: qv/crypto/vault_item.h
//
// The account server's encrypted item record: identifiers, time stamps and
// version of one item, and its overview and details as encrypted-data
// records under the vault key.
//
//   qv::json::Reader r(body);
//   QV_ASSIGN_OR_RETURN(auto items, qv::crypto::read_vault_item_list(r));  // null entries kept
//   QV_ASSIGN_OR_RETURN(SecretBuffer overview, chain.decrypt_jweb(items[0]->enc_overview,
//   vault_id));
//
// Object form only (an array is "invalid type: ..., expected struct
// VaultItemData"); trashed absent is the empty text and null is refused;
// faveIndex absent is no value and null is refused; encDetails is taken from
// the members the record does not name, after the other required members
// were checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qv/crypto/jweb.h"
#include "qv/json/json.h"
#include "qv/shared_string.h"
#include "qv/time/rfc3339.h"

namespace qv::crypto {

struct VaultItemData {
  SharedString uuid;
  time::OffsetDateTime created_at;
  time::OffsetDateTime updated_at;
  std::string trashed;
  SharedString template_uuid;
  std::optional<std::int64_t> fave_index;
  SharedString changer_uuid;
  std::int64_t item_version = 0;
  JweB enc_overview;
  JweB enc_details;

  static json::Result<VaultItemData> read_json(json::Reader& r);
};

// The same record in a listing of overviews: encDetails is not read (it is
// kept and dropped like any key the record does not name) and enc_details
// stays empty. Use as a field codec: ListOf<VaultItemOverviewOnly>.
struct VaultItemOverviewOnly {
  static json::Status read(json::Value& v, json::Mode m, VaultItemData& out);
  static json::Status read(json::Reader& r, VaultItemData& out);
  static void write(json::Writer& w, const VaultItemData& v);
};

// An array of items and nulls (an absent entry each).
json::Result<std::vector<std::optional<VaultItemData>>> read_vault_item_list(json::Reader& r);

}  // namespace qv::crypto

namespace qv::json {
template <>
struct Codec<crypto::VaultItemData> {
  static Status read(Value& v, Mode m, crypto::VaultItemData& out);
  static Status read(Reader& r, crypto::VaultItemData& out);
  static void write(Writer& w, const crypto::VaultItemData& v);
};
}  // namespace qv::json
