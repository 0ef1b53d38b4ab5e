// The files and documents of items. The host sends the whole item as it
// last read it; a change goes ahead only while that is still the stored
// item, and the only change written is the file change itself.
#include "operations.h"
#include "qv/item_conversion/file_records.h"
#include "qv/item_conversion/item_validation.h"
#include "qv/item_conversion/sdk_item.h"
#include "qv/item_ops/files.h"
#include "qv/item_ops/items.h"
#include "qv/item_ops/updates.h"
#include "qv/model_item/utilities.h"

namespace qv::invocations {

namespace {

using model_item::ModelItem;

struct StoredItem {
  ModelItem item;
  SharedString vault_id;
};

// The guard of the three writing operations: the submitted item passes its
// rules, names a valid item and vault, and equals the stored item in every
// field.
Result<StoredItem, sdk::SdkError> update_item_files_only(FullClient& client,
                                                         const sdk::Item& item) {
  if (auto messages = item_conversion::validate_item_for_write(item); !messages.empty())
    return Err(sdk::SdkError::invalid_configuration(messages));
  QV_ASSIGN_OR_RETURN(SharedString item_id, parse_object_id(item.id.view()));
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(item.vault_id.view()));
  QV_ASSIGN_OR_RETURN(ModelItem stored,
                      converted(item_ops::item_api_get_item(client.item_api(), vault_id, item_id,
                                                            /*include_archived=*/false)));
  QV_ASSIGN_OR_RETURN(sdk::Item current,
                      item_conversion::sdk_item_from_model_item(stored, vault_id));
  if (!(current == item))
    return Err(sdk::SdkError::invalid_configuration(
        {"cannot update items through other functions than Items.Put"}));
  return StoredItem{std::move(stored), std::move(vault_id)};
}

// Writes the changed copy over the stored item; the answer is the item as
// the server stored it.
OperationResult write_file_change(FullClient& client, const StoredItem& stored, ModelItem changed) {
  QV_ASSIGN_OR_RETURN(ModelItem written,
                      converted(item_ops::item_api_put_item(client.item_api(), stored.vault_id,
                                                            std::move(changed), stored.item)));
  QV_ASSIGN_OR_RETURN(sdk::Item answer,
                      item_conversion::sdk_item_from_model_item(written, stored.vault_id));
  return sdk::finish(sdk::Answer::kUpdatedItem, answer);
}

// Taken by a field of any section, or by a field outside the sections (a
// Login's "username"): a file there would make every later write of the item
// fail its unique-id rule, the file's removal included.
bool field_id_taken(const StoredItem& stored, const sdk::Item& item, std::string_view field_id) {
  for (const model_item::Section& section : stored.item.details.sections)
    for (const model_item::SectionField& field : section.fields)
      if (field.id == field_id) return true;
  for (const sdk::ItemField& field : item.fields)
    if (field.id == field_id) return true;
  return false;
}

}  // namespace

OperationResult run_operation(FullClient& client, sdk::ItemsFilesAttachParams&& p) {
  QV_ASSIGN_OR_RETURN(StoredItem stored, update_item_files_only(client, p.item));
  // A field id that is taken is refused before the upload, so that no file
  // is left on the server that no item refers to.
  if (field_id_taken(stored, p.item, p.file_params.field_id))
    return Err(sdk::SdkError::invalid_configuration(
        {"field or file with provided field/section ID already exists"}));
  QV_ASSIGN_OR_RETURN(model_item::DocumentAttributes uploaded,
                      converted(item_ops::item_api_upload_file(
                          SecretBuffer(std::span<const std::uint8_t>(p.file_params.content)),
                          client.item_api(), p.file_params.name)));
  ModelItem changed = stored.item;
  model_item::Section* section = nullptr;
  for (model_item::Section& s : changed.details.sections)
    if (s.name == p.file_params.section_id) {
      section = &s;
      break;
    }
  if (!section)
    section = &changed.details.sections.emplace_back(
        model_item::Section::make(p.file_params.section_id, ""));
  model_item::SectionFieldValue value;
  value.kind = model_item::FieldKind::kFile;
  value.file = std::move(uploaded);
  section->fields.push_back(model_item::model_item_field_new(p.file_params.field_id, "", value));
  return write_file_change(client, stored, std::move(changed));
}

OperationResult run_operation(FullClient& client, sdk::ItemsFilesReadParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString item_id, parse_object_id(p.item_id));
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  QV_ASSIGN_OR_RETURN(ModelItem stored,
                      converted(item_ops::item_api_get_item(client.item_api(), vault_id, item_id,
                                                            /*include_archived=*/false)));
  // The document first, then the file fields; only the id is compared.
  const auto files = item_conversion::model_item_file_records(stored);
  const model_item::DocumentAttributes* entry = nullptr;
  for (const model_item::DocumentAttributes& f : files)
    if (f.document_id && f.document_id->view() == p.attr.id.view()) {
      entry = &f;
      break;
    }
  if (!entry) return Err(sdk::SdkError::invalid_configuration({"document not found in item"}));
  QV_ASSIGN_OR_RETURN(auto content, converted(item_ops::item_api_download_file(
                                        client.item_api(), *entry, vault_id, item_id)));
  return file_content_answer(content.bytes());
}

OperationResult run_operation(FullClient& client, sdk::ItemsFilesDeleteParams&& p) {
  QV_ASSIGN_OR_RETURN(StoredItem stored, update_item_files_only(client, p.item));
  ModelItem changed = stored.item;
  model_item::Section* section = nullptr;
  for (model_item::Section& s : changed.details.sections)
    if (s.name == p.section_id) {
      section = &s;
      break;
    }
  if (!section)
    return Err(sdk::SdkError::invalid_configuration({"no section found with given section ID"}));
  // Only that section is searched, and only a file field is removed.
  auto& fields = section->fields;
  auto it = fields.begin();
  for (; it != fields.end(); ++it)
    if (it->id == p.field_id && it->value.kind == model_item::FieldKind::kFile) break;
  if (it == fields.end())
    return Err(sdk::SdkError::invalid_configuration(
        {"no file field found with given section and field IDs"}));
  fields.erase(it);
  return write_file_change(client, stored, std::move(changed));
}

OperationResult run_operation(FullClient& client, sdk::ItemsFilesReplaceDocumentParams&& p) {
  if (p.item.category != sdk::ItemCategory::kDocument)
    return Err(sdk::SdkError::invalid_configuration(
        {"only Document items can have their document replaced"}));
  QV_ASSIGN_OR_RETURN(StoredItem stored, update_item_files_only(client, p.item));
  QV_ASSIGN_OR_RETURN(model_item::DocumentAttributes uploaded,
                      converted(item_ops::item_api_upload_file(
                          SecretBuffer(std::span<const std::uint8_t>(p.doc_params.content)),
                          client.item_api(), p.doc_params.name)));
  // The previous document is dropped from the item; its file stays on the server.
  ModelItem changed = stored.item;
  changed.details.document_attributes = std::move(uploaded);
  return write_file_change(client, stored, std::move(changed));
}

}  // namespace qv::invocations
