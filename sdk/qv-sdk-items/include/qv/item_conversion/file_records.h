// File: qv/item_conversion/file_records.h
//
// Placing the fields a host left outside every section, and the stored file
// records an item write matches files against.
//
//   qv::item_conversion::place_loose_fields(fields, sections, category);
//   auto records = qv::item_conversion::model_item_file_records(stored_item);
//   auto doc = qv::item_conversion::document_attributes_from_sdk(file.attributes, records);
#pragma once

#include "qv/model_item/item.h"
#include "qv/result.h"
#include "qv/sdk/records.h"
#include "qv/sdk/sdk_error.h"

#include <span>
#include <vector>

namespace qv::item_conversion {

// "password" in a Login or Password item, "username" in a Login item.
bool is_built_in_field(const sdk::ItemField& field, sdk::ItemCategory category);

// Moves every field without a section that is not built in into the section
// with the empty id, appending that section when there is none.
void place_loose_fields(std::vector<sdk::ItemField>& fields,
                        std::vector<sdk::ItemSection>& sections, sdk::ItemCategory category);

// The document's attributes first, then those of every file field, section
// by section.
std::vector<model_item::DocumentAttributes> model_item_file_records(
    const model_item::ModelItem& item);

// A copy of the first stored record with the same id, size and name, or
// SdkError Internal "the document attributes was not created correctly".
Result<model_item::DocumentAttributes, sdk::SdkError> document_attributes_from_sdk(
    const sdk::FileAttributes& attributes, std::span<const model_item::DocumentAttributes> stored);

}  // namespace qv::item_conversion
