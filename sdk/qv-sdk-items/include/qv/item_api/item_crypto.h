// File: qv/item_api/item_crypto.h
//
// An item between the account server's encrypted record and the item model:
// opening a record with the vault's key, and sealing an item into the record
// that an item write sends, with the signed references to its files.
//
//   QV_ASSIGN_OR_RETURN(ModelItem item, decrypt_vault_item(keychain, vault_id, record));
//   item.overview.title = "Renamed";
//   QV_ASSIGN_OR_RETURN(EncryptedVaultItem out,
//                       encrypt_model_item_for_vault(keychain, vault_id, std::move(item)));
//   std::string body; json::Writer w(body); out.write_json(w);
//
// Every failure is the free-text item error (kMessage) with a fixed text;
// nothing of a half-built item is returned. The vault's key must already be
// in the keychain (unlocking puts it there).
#pragma once

#include "qv/crypto/jweb.h"
#include "qv/crypto/keychain.h"
#include "qv/crypto/kid.h"
#include "qv/crypto/vault_item.h"
#include "qv/item_api/item_api_error.h"
#include "qv/json/writer.h"
#include "qv/model_item/item.h"
#include "qv/result.h"
#include "qv/shared_string.h"
#include "qv/time/rfc3339.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::item_api {

// One signed file of an item: the signature is the base64url (unpadded)
// HMAC-SHA256 of key id text + file id + item id + item version.
struct FileReference {
  SharedString file_id;
  std::string signature;
  friend bool operator==(const FileReference&, const FileReference&) = default;
};

// The record an item write sends for one item.
struct EncryptedVaultItem {
  SharedString uuid;
  std::int64_t item_version = 0;
  crypto::JweB enc_overview;
  crypto::JweB enc_details;
  std::uint32_t fave_index = 0;  // 1000 for a favourite
  std::string trashed;           // "N", "Y" or "D"
  SharedString template_uuid;
  time::OffsetDateTime created_at;  // UTC
  time::OffsetDateTime updated_at;
  crypto::Kid encrypted_by = crypto::Kid::from_str("");
  std::vector<FileReference> file_references;

  // The object with its keys in the order above, faveIndex only when not 0,
  // trashed only when not empty and fileReferences only when there are
  // some; a key id or date without a text form marks the writer failed.
  void write_json(json::Writer& w) const;
};

// The item in `record`, opened with the key registered for `vault_id`.
// Details first, then the overview: "error decrypting item details",
// "error deserializing retrieved item details", "error decrypting retrieved
// item overview", "error deserializing retrieved item overview".
Result<model_item::ModelItem, ItemApiError> decrypt_vault_item(const crypto::Keychain& keychain,
                                                               std::string_view vault_id,
                                                               const crypto::VaultItemData& record);

// The record for writing `item` to `vault_id` (its version unchanged):
// "conversion from model item to core vault item failed", "conversion from
// core vault item to database blob failed", "timestampt conversion failed".
Result<EncryptedVaultItem, ItemApiError> encrypt_model_item_for_vault(
    const crypto::Keychain& keychain, const SharedString& vault_id, model_item::ModelItem item);

// The item's signed files, in order: the file fields of every section, the
// document, the custom icon. A file without an id or a signing key gives no
// reference, nor does a signing key whose id has no text form.
std::vector<FileReference> file_references_of(const model_item::ModelItem& item);

// The text a file reference signs.
std::string file_signature_text(const crypto::Kid& key_id, std::string_view file_id,
                                std::string_view item_id, std::uint64_t item_version);

}  // namespace qv::item_api
