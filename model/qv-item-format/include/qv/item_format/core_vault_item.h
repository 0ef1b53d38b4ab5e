// File: qv/item_format/core_vault_item.h
//
// An item on its way to the account server: its documents written and
// encrypted with the vault's key (for a vault) or with an item share's key.
//
//   QV_ASSIGN_OR_RETURN(CoreVaultItem core,
//       core_vault_item_from_model_item(keychain, account_id, vault_id, item));
//   QV_ASSIGN_OR_RETURN(DatabaseBlob blob, database_blob_from_core_vault_item(std::move(core),
//   keychain)); VaultItemBlob record = vault_item_blob_from_database_blob(std::move(blob));
//
//   QV_ASSIGN_OR_RETURN(ItemShareCiphertexts share,
//       convert_item_format(item, std::move(share_keys), /*include_files=*/true));
//
// The caller's item is never changed: the conversions write a copy (the
// vault copy or the share copy of item_format.h). Every failure records the
// place in this component that raised it.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>

#include "qv/crypto/error.h"
#include "qv/crypto/jweb.h"
#include "qv/crypto/keychain.h"
#include "qv/crypto/purpose_keys.h"
#include "qv/model_item/item.h"
#include "qv/result.h"
#include "qv/shared_string.h"

namespace qv::item_format {

// Why an item could not be converted: the key layer refused (kCrypto, with
// the crypto error), the keychain could not encrypt under the vault key
// (kKeychain: no such key, or the encryption failed), an encrypted record
// could not be read or written (kJweB), a document could not be written as
// JSON (kJsonEncoding; the JSON failure is not kept) or a step found the
// item inconsistent (kLogic, with a text).
class ItemFormatError {
 public:
  enum class Kind : std::uint8_t { kCrypto, kKeychain, kJweB, kJsonEncoding, kLogic };
  static ItemFormatError crypto(crypto::CryptoError e,
                                std::source_location where = std::source_location::current());
  static ItemFormatError keychain(crypto::KeychainError e,
                                  std::source_location where = std::source_location::current());
  static ItemFormatError jweb(crypto::JweBError e,
                              std::source_location where = std::source_location::current());
  static ItemFormatError json_encoding(
      std::source_location where = std::source_location::current());
  static ItemFormatError logic(std::string text,
                               std::source_location where = std::source_location::current());

  Kind kind() const noexcept { return kind_; }
  const crypto::CryptoError* crypto_error() const noexcept { return crypto_ ? &*crypto_ : nullptr; }
  const crypto::KeychainError* keychain_error() const noexcept {
    return keychain_ ? &*keychain_ : nullptr;
  }
  // The file (its last component) and line of the step that failed.
  std::string location() const;
  // "Crypto(core_vault_item.cc:88, GcmFailedToEncrypt)", "Keychain(..., UnknownVault(v))",
  // "JweB(..., BadEncoding(...))", "JsonEncoding(core_vault_item.cc:88)", "Logic(..., text)".
  std::string to_string() const;

 private:
  ItemFormatError(Kind kind, std::source_location where) : kind_(kind), where_(where) {}
  Kind kind_;
  std::source_location where_;
  std::optional<crypto::CryptoError> crypto_;
  std::optional<crypto::KeychainError> keychain_;
  std::optional<crypto::JweBError> jweb_;
  std::string text_;  // kLogic
};

// The item prepared for a vault: the details encrypted, the overview still
// plain text.
struct CoreVaultItem {
  crypto::JweB enc_details;
  std::string overview;              // compact JSON, in a buffer of exactly its length
  std::uint64_t favorite_index = 0;  // 1 for a favourite
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  SharedString account;
  SharedString key_id;  // the vault whose key encrypts both documents
  SharedString item_id;
  SharedString template_code;  // the category code text
  model_item::ItemState state = model_item::ItemState::kActive;
};

// Both documents encrypted.
struct DatabaseBlob {
  crypto::JweB enc_overview;
  crypto::JweB enc_details;
  std::uint64_t favorite_index = 0;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  SharedString account;
  SharedString key_id;
  SharedString item_id;
  SharedString template_code;
  model_item::ItemState state = model_item::ItemState::kActive;
};

// The blob as the vault write takes it.
struct VaultItemBlob {
  crypto::JweB enc_overview;
  crypto::JweB enc_details;
  model_item::ModelItemCategory category;
  bool favorite = false;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  model_item::ItemState state = model_item::ItemState::kActive;
  SharedString account;
  SharedString key_id;
  SharedString item_id;
};

// An item share's two documents, encrypted with the share's key, with the
// share's token and uuid.
struct ItemShareCiphertexts {
  crypto::JweB enc_overview;
  crypto::JweB enc_details;
  std::string token;
  SharedString uuid;
};

// The vault copy of `item` written and its details encrypted under `key_id`.
Result<CoreVaultItem, ItemFormatError> core_vault_item_from_model_item(
    const crypto::Keychain& keychain, SharedString account, SharedString key_id,
    const model_item::ModelItem& item);
// The same for an item that is already the copy to write (consumed).
Result<CoreVaultItem, ItemFormatError> core_vault_item_from_owned_model_item(
    SharedString account, SharedString key_id, SharedString item_id,
    const crypto::Keychain& keychain, model_item::ModelItem item);

// The overview encrypted under the core item's key id.
Result<DatabaseBlob, ItemFormatError> database_blob_from_core_vault_item(
    CoreVaultItem core, const crypto::Keychain& keychain);

// The category read back from its code text, the favourite as a flag.
VaultItemBlob vault_item_blob_from_database_blob(DatabaseBlob blob);

// The share copy of `item` (see share_copy) written and encrypted with the
// share's key. The share keys are consumed; their secret is wiped with them.
Result<ItemShareCiphertexts, ItemFormatError> convert_item_format(const model_item::ModelItem& item,
                                                                  crypto::ItemShareKeys share,
                                                                  bool include_files);

}  // namespace qv::item_format
