#include "qv/item_api/item_crypto.h"

#include "qv/encoding/encoding.h"
#include "qv/time/rfc3339_json.h"
#include "qv/item_format/core_vault_item.h"
#include "qv/model_item/category.h"
#include "qv/model_item/documents.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace qv::item_api {

namespace {

ItemApiError fail(std::string_view text) {
  return ItemApiError::of(ItemApiErrorKind::kMessage, std::string(text));
}

// The account server's state letter: exactly "D" or "Y", anything else active.
model_item::ItemState state_of(std::string_view trashed) {
  if (trashed == "D") return model_item::ItemState::kDeleted;
  if (trashed == "Y") return model_item::ItemState::kArchived;
  return model_item::ItemState::kActive;
}

std::string_view letter_of(model_item::ItemState s) {
  switch (s) {
    case model_item::ItemState::kActive:
      return "N";
    case model_item::ItemState::kArchived:
      return "Y";
    case model_item::ItemState::kDeleted:
      return "D";
  }
  return "N";
}

// One decrypted document: a JSON object and nothing after it. The tree
// borrows from `text`, which the item's records keep spans of.
std::optional<json::Value> document_of(const model_item::DocumentText& text) {
  auto doc = model_item::parse_document_borrowing(text->view());
  if (!doc || !doc->is_object()) return std::nullopt;
  return std::move(*doc);
}

void add_reference(std::vector<FileReference>& out, const std::optional<SharedString>& file_id,
                   const std::optional<model_item::SigningKey>& key,
                   const model_item::ModelItem& item) {
  if (!file_id || !key) return;
  // The content-key marker has no text to sign with; such a key signs nothing.
  if (key->kid.kind() == crypto::Kid::Kind::kCek) return;
  const std::string text =
      file_signature_text(key->kid, file_id->view(), item.id.view(), item.version);
  const crypto::HmacKey hmac = crypto::HmacKey::from_key_bytes(key->kid, key->key.bytes());
  const auto tag = hmac.sign(crypto::as_bytes(text));
  out.push_back({*file_id, encoding::base64url_encode_nopad(tag)});
}

}  // namespace

std::string file_signature_text(const crypto::Kid& key_id, std::string_view file_id,
                                std::string_view item_id, std::uint64_t item_version) {
  std::string out(key_id.as_str());
  out += file_id;
  out += item_id;
  out += std::to_string(item_version);
  return out;
}

std::vector<FileReference> file_references_of(const model_item::ModelItem& item) {
  std::vector<FileReference> out;
  for (const model_item::Section& section : item.details.sections) {
    for (const model_item::SectionField& field : section.fields) {
      if (field.value.kind != model_item::FieldKind::kFile || !field.value.file) continue;
      add_reference(out, field.value.file->document_id, field.value.file->signing_key, item);
    }
  }
  if (const auto& doc = item.details.document_attributes)
    add_reference(out, doc->document_id, doc->signing_key, item);
  if (const auto& icon = item.overview.custom_icon)
    add_reference(out, icon->file_id, icon->signing_key, item);
  return out;
}

namespace {

// Reads the record's two documents into `item`, as it is default-constructed;
// the text of the failure, if one came.
std::optional<std::string_view> read_vault_item(const crypto::Keychain& keychain,
                                                std::string_view vault_id,
                                                const crypto::VaultItemData& record,
                                                model_item::ModelItem& item) {
  // The vault's key is looked up once for both blobs; without one, the
  // details are what fails to open. It is used where the keychain holds it.
  auto key = keychain.find_vault_key(vault_id);
  if (!key) return "error decrypting item details";
  auto details_plain = (*key)->decrypt_jweb(record.enc_details);
  if (!details_plain) return "error decrypting item details";
  // The records keep spans of the decrypted texts for what they preserve,
  // instead of a copy of every element; the texts are wiped with the last.
  const auto details_text = std::make_shared<const SecretBuffer>(std::move(*details_plain));
  // Most documents read straight from their text; any other goes through a
  // tree, which gives the verdict.
  if (!model_item::read_item_details_text(details_text, item.details)) {
    item.details = model_item::ItemDetails();
    auto details = document_of(details_text);
    if (!details) return "error deserializing retrieved item details";
    model_item::read_item_details_into(*details, item.details, details_text);
  }

  auto overview_plain = (*key)->decrypt_jweb(record.enc_overview);
  if (!overview_plain) return "error decrypting retrieved item overview";
  const auto overview_text = std::make_shared<const SecretBuffer>(std::move(*overview_plain));
  if (!model_item::read_item_overview_text(overview_text, item.overview)) {
    item.overview = model_item::ItemOverview();
    auto overview = document_of(overview_text);
    if (!overview) return "error deserializing retrieved item overview";
    model_item::read_item_overview_into(*overview, record.uuid.view(), item.overview,
                                        overview_text);
  }

  item.category = model_item::parse_item_category_code(record.template_uuid.view());
  item.id = record.uuid;
  item.created_at = time::unix_secs_of(record.created_at);
  item.updated_at = time::unix_secs_of(record.updated_at);
  item.version = static_cast<std::uint64_t>(record.item_version);
  item.favorite = record.fave_index.value_or(0) != 0;
  item.state = state_of(record.trashed);
  return std::nullopt;
}

}  // namespace

Result<model_item::ModelItem, ItemApiError> decrypt_vault_item(
    const crypto::Keychain& keychain, std::string_view vault_id,
    const crypto::VaultItemData& record) {
  // The item is read where the result holds it, and that result is the one
  // returned: an item is large, and moving it out cost a good part of
  // reading a small one.
  Result<model_item::ModelItem, ItemApiError> out(tl::in_place);
  if (std::optional<std::string_view> failed = read_vault_item(keychain, vault_id, record, *out))
    out = Err(fail(*failed));
  return out;
}

Result<EncryptedVaultItem, ItemApiError> encrypt_model_item_for_vault(
    const crypto::Keychain& keychain, const SharedString& vault_id, model_item::ModelItem item) {
  static const SharedString kAccount = shared_str_from_str("invalid-account");
  const std::vector<FileReference> references = file_references_of(item);
  EncryptedVaultItem out;
  out.uuid = item.id;
  out.item_version = static_cast<std::int64_t>(item.version);
  out.fave_index = item.favorite ? 1000 : 0;
  out.trashed = std::string(letter_of(item.state));
  out.template_uuid = model_item::item_category_code_text(item.category);
  const std::int64_t created = item.created_at;
  const std::int64_t updated = item.updated_at;

  auto core = item_format::core_vault_item_from_model_item(keychain, kAccount, vault_id, item);
  if (!core) return Err(fail("conversion from model item to core vault item failed"));
  auto blob = item_format::database_blob_from_core_vault_item(std::move(*core), keychain);
  if (!blob) return Err(fail("conversion from core vault item to database blob failed"));

  auto created_at = time::utc_date_time_from_unix_secs(created);
  auto updated_at = created_at ? time::utc_date_time_from_unix_secs(updated) : std::nullopt;
  if (!created_at || !updated_at) return Err(fail("timestampt conversion failed"));

  out.encrypted_by = blob->enc_overview.kid;
  out.enc_overview = std::move(blob->enc_overview);
  out.enc_details = std::move(blob->enc_details);
  out.created_at = *created_at;
  out.updated_at = *updated_at;
  out.file_references = references;
  return out;
}

void EncryptedVaultItem::write_json(json::Writer& w) const {
  w.begin_object();
  w.key("uuid");
  w.string(uuid.view());
  w.key("itemVersion");
  w.i64(item_version);
  w.key("encOverview");
  enc_overview.write_json(w);
  w.key("encDetails");
  enc_details.write_json(w);
  // The server reads a missing faveIndex as 0, a missing trashed as active
  // and a missing fileReferences as none.
  if (fave_index != 0) {
    w.key("faveIndex");
    w.u64(fave_index);
  }
  if (!trashed.empty()) {
    w.key("trashed");
    w.string(trashed);
  }
  w.key("templateUuid");
  w.string(template_uuid.view());
  w.key("createdAt");
  time::write_rfc3339(w, created_at);
  w.key("updatedAt");
  time::write_rfc3339(w, updated_at);
  w.key("encryptedBy");
  json::Codec<crypto::Kid>::write(w, encrypted_by);
  if (!file_references.empty()) {
    w.key("fileReferences");
    w.begin_array();
    for (const FileReference& f : file_references) {
      w.begin_object();
      w.key("fileId");
      w.string(f.file_id.view());
      w.key("signature");
      w.string(f.signature);
      w.end_object();
    }
    w.end_array();
  }
  w.end_object();
}

}  // namespace qv::item_api
