/*
 * Turns a decrypted item into the encrypted records that leave the library. For a vault, the item
 * becomes a CoreVaultItem whose details are already encrypted while its overview is still plain
 * text; the next step encrypts that overview into a DatabaseBlob, and the last step maps the
 * fields into a VaultItemBlob without needing a key. For a share, one call writes the trimmed copy
 * and encrypts both documents with the share's own key. Failures come back as an ItemFormatError
 * that carries a source location.
 */
#include "qv/item_format/core_vault_item.h"

#include <string_view>
#include <utility>

#include "qv/item_format/item_format.h"
#include "qv/model_item/documents.h"
#include "qv/secret.h"

namespace qv::item_format {

using model_item::ModelItem;

namespace {

// The compact text of a document that holds secrets, in a wiping buffer.
SecretBuffer secret_text(const json::Value& doc) {
  std::string text = model_item::to_compact_text(doc);
  SecretBuffer out(std::string_view{text});
  // The wipe must come after `out` has taken its copy. Without it the secrets would stay behind in
  // the memory that the plain string frees.
  secure_wipe(text.data(), text.size());
  return out;
}

}  // namespace

// A factory fills the member its kind needs, and to_string() reads that member without a check, so
// a new kind with a payload needs both a factory and a case there.
ItemFormatError ItemFormatError::crypto(crypto::CryptoError e, std::source_location where) {
  ItemFormatError out(Kind::kCrypto, where);
  out.crypto_ = std::move(e);
  return out;
}

ItemFormatError ItemFormatError::keychain(crypto::KeychainError e, std::source_location where) {
  ItemFormatError out(Kind::kKeychain, where);
  out.keychain_ = std::move(e);
  return out;
}

ItemFormatError ItemFormatError::jweb(crypto::JweBError e, std::source_location where) {
  ItemFormatError out(Kind::kJweB, where);
  out.jweb_ = std::move(e);
  return out;
}

ItemFormatError ItemFormatError::json_encoding(std::source_location where) {
  return ItemFormatError(Kind::kJsonEncoding, where);
}

ItemFormatError ItemFormatError::logic(std::string text, std::source_location where) {
  ItemFormatError out(Kind::kLogic, where);
  out.text_ = std::move(text);
  return out;
}

std::string ItemFormatError::location() const {
  std::string_view file = where_.file_name();
  if (auto slash = file.find_last_of("/\\"); slash != std::string_view::npos)
    file.remove_prefix(slash + 1);
  return std::string(file) + ":" + std::to_string(where_.line());
}

std::string ItemFormatError::to_string() const {
  switch (kind_) {
    case Kind::kCrypto:
      return "Crypto(" + location() + ", " + crypto_->to_string() + ")";
    case Kind::kKeychain:
      return "Keychain(" + location() + ", " + keychain_->to_string() + ")";
    case Kind::kJweB:
      return "JweB(" + location() + ", " + jweb_->to_string() + ")";
    case Kind::kJsonEncoding:
      return "JsonEncoding(" + location() + ")";
    case Kind::kLogic:
      return "Logic(" + location() + ", " + text_ + ")";
  }
  return "Crypto(" + location() + ")";
}

Result<CoreVaultItem, ItemFormatError> core_vault_item_from_model_item(
    const crypto::Keychain& keychain, SharedString account, SharedString key_id,
    const ModelItem& item) {
  SharedString item_id = item.id;
  return core_vault_item_from_owned_model_item(std::move(account), std::move(key_id),
                                               std::move(item_id), keychain, vault_copy(item));
}

// Writes the item as it stands, so a caller that does not go through vault_copy() must pass an
// item without stored positions; otherwise history entries and login fields would be dropped. The
// record's id is the parameter, not item.id.
Result<CoreVaultItem, ItemFormatError> core_vault_item_from_owned_model_item(
    SharedString account, SharedString key_id, SharedString item_id,
    const crypto::Keychain& keychain, ModelItem item) {
  model_item::ItemDocuments docs = model_item::write_item_documents(item);
  std::string overview = model_item::to_compact_text(docs.overview);
  overview.shrink_to_fit();
  SecretBuffer details = secret_text(docs.details);
  Result<crypto::JweB, crypto::KeychainError> enc_details =
      keychain.encrypt_with_key(details.bytes(), key_id.view());
  // A key id the keychain does not hold ends the call here, before a record exists.
  if (!enc_details) return Err(ItemFormatError::keychain(std::move(enc_details).error()));

  CoreVaultItem core;
  core.enc_details = std::move(*enc_details);
  core.overview = std::move(overview);
  // Only 0 and 1 are produced here, but the way back takes any non-zero index as favorite.
  core.favorite_index = item.favorite ? 1 : 0;
  core.created_at = item.created_at;
  core.updated_at = item.updated_at;
  core.account = std::move(account);
  // Moved only now, because the encryption above reads the key id through a view.
  core.key_id = std::move(key_id);
  core.item_id = std::move(item_id);
  core.template_code = model_item::item_category_code_text(item.category);
  core.state = item.state;
  return core;
}

Result<DatabaseBlob, ItemFormatError> database_blob_from_core_vault_item(
    CoreVaultItem core, const crypto::Keychain& keychain) {
  // Uses the key id that the record carries, the one its details were encrypted under, so both
  // ciphertexts open with the same vault key. This has to run before core.key_id is moved into the
  // blob.
  Result<crypto::JweB, crypto::KeychainError> enc_overview =
      keychain.encrypt_with_key(crypto::as_bytes(core.overview), core.key_id.view());
  if (!enc_overview) return Err(ItemFormatError::keychain(std::move(enc_overview).error()));
  DatabaseBlob blob;
  blob.enc_overview = std::move(*enc_overview);
  blob.enc_details = std::move(core.enc_details);
  blob.favorite_index = core.favorite_index;
  blob.created_at = core.created_at;
  blob.updated_at = core.updated_at;
  blob.account = std::move(core.account);
  blob.key_id = std::move(core.key_id);
  blob.item_id = std::move(core.item_id);
  blob.template_code = std::move(core.template_code);
  blob.state = core.state;
  return blob;
}

VaultItemBlob vault_item_blob_from_database_blob(DatabaseBlob blob) {
  VaultItemBlob out;
  out.enc_overview = std::move(blob.enc_overview);
  out.enc_details = std::move(blob.enc_details);
  // The code text becomes a category again; an unknown code such as "XYZ" does not fail but yields
  // a category that keeps that text.
  out.category = model_item::parse_item_category_code(blob.template_code.view());
  out.favorite = blob.favorite_index != 0;
  out.created_at = blob.created_at;
  out.updated_at = blob.updated_at;
  out.state = blob.state;
  out.account = std::move(blob.account);
  out.key_id = std::move(blob.key_id);
  out.item_id = std::move(blob.item_id);
  return out;
}

Result<ItemShareCiphertexts, ItemFormatError> convert_item_format(const ModelItem& item,
                                                                  crypto::ItemShareKeys share,
                                                                  bool include_files) {
  // Every failure of a share conversion is reported at one place.
  const std::source_location here = std::source_location::current();
  // Only the trimmed copy reaches the writers, so what share_copy() removes cannot end up in
  // either ciphertext.
  model_item::ItemDocuments docs =
      model_item::write_item_documents(share_copy(item, include_files));
  SecretBuffer overview = secret_text(docs.overview);
  auto enc_overview = share.key.encrypt_to_jweb(overview.bytes());
  if (!enc_overview)
    return Err(
        ItemFormatError::crypto(crypto::to_crypto_error(std::move(enc_overview).error()), here));
  // The two documents are encrypted separately; if this one fails, the finished overview
  // ciphertext is discarded and the caller gets only the error.
  SecretBuffer details = secret_text(docs.details);
  auto enc_details = share.key.encrypt_to_jweb(details.bytes());
  if (!enc_details)
    return Err(
        ItemFormatError::crypto(crypto::to_crypto_error(std::move(enc_details).error()), here));
  // The share's secret bytes are wiped when `share` goes; only the token and
  // the uuid leave with the ciphertexts.
  return ItemShareCiphertexts{std::move(*enc_overview), std::move(*enc_details),
                              std::move(share.token), std::move(share.uuid)};
}

}  // namespace qv::item_format
