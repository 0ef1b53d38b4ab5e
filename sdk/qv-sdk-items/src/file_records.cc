/*
 * Prepares item fields and file records for conversion between their SDK and model forms. Fields
 * without a section are moved into a section with an empty id, and a model item's file records are
 * gathered into one list. SDK file attributes are matched against such stored records, so the
 * whole record comes back instead of one rebuilt from the few SDK values.
 */
#include "qv/item_conversion/file_records.h"

#include <algorithm>

namespace qv::item_conversion {

bool is_built_in_field(const sdk::ItemField& field, sdk::ItemCategory category) {
  if (field.id == "password")
    return category == sdk::ItemCategory::kLogin || category == sdk::ItemCategory::kPassword;
  return field.id == "username" && category == sdk::ItemCategory::kLogin;
}

void place_loose_fields(std::vector<sdk::ItemField>& fields,
                        std::vector<sdk::ItemSection>& sections, sdk::ItemCategory category) {
  const auto is_loose = [&](const sdk::ItemField& f) {
    return !f.section_id && !is_built_in_field(f, category);
  };
  // Leaves before the section check, so no empty section is added when no field needs it.
  if (std::none_of(fields.begin(), fields.end(), is_loose)) return;
  const bool has_empty_section = std::any_of(
      sections.begin(), sections.end(), [](const sdk::ItemSection& s) { return s.id.empty(); });
  if (!has_empty_section) sections.push_back(sdk::ItemSection{});
  for (sdk::ItemField& f : fields) {
    // An empty string is not the same as no section id: it ties the field to the section whose id
    // is empty.
    if (is_loose(f)) f.section_id = std::string();
  }
}

std::vector<model_item::DocumentAttributes> model_item_file_records(
    const model_item::ModelItem& item) {
  std::vector<model_item::DocumentAttributes> out;
  if (item.details.document_attributes) out.push_back(*item.details.document_attributes);
  for (const model_item::Section& section : item.details.sections) {
    for (const model_item::SectionField& field : section.fields) {
      // The kind alone is not enough, since a kFile field may hold no file record; such a field is
      // skipped.
      if (field.value.kind == model_item::FieldKind::kFile && field.value.file)
        out.push_back(*field.value.file);
    }
  }
  return out;
}

Result<model_item::DocumentAttributes, sdk::SdkError> document_attributes_from_sdk(
    const sdk::FileAttributes& attributes, std::span<const model_item::DocumentAttributes> stored) {
  for (const model_item::DocumentAttributes& record : stored) {
    // Id, size and name must all agree, and a record without a document id never matches.
    if (record.document_id && record.document_id->view() == attributes.id.view() &&
        record.unencrypted_size == attributes.size && record.file_name == attributes.name)
      return record;
  }
  return Err(sdk::SdkError::internal("the document attributes was not created correctly"));
}

}  // namespace qv::item_conversion
