// File: qv/item_conversion/item_validation.h
//
// The structural checks of an item a host asks to write. Every rule runs
// and each failure adds one message, in a fixed group order, so the host
// sees every problem of the item at once:
//
//   auto messages = qv::item_conversion::validate_item_for_write(item);
//   if (!messages.empty()) return Err(qv::sdk::SdkError::invalid_configuration(messages));
//
// No request is made and nothing is logged.
#pragma once

#include "qv/sdk/records.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::item_conversion {

// The three texts of one file that the rules look at.
struct FileCheckEntry {
  std::string section_id;
  std::string field_id;
  std::string file_name;
};

// One view of an Item or of ItemCreateParams; it borrows from the record.
struct ItemWriteParts {
  sdk::ItemCategory category = sdk::ItemCategory::kLogin;
  std::string_view vault_id;
  std::span<const sdk::ItemField> fields;
  std::span<const sdk::ItemSection> sections;
  std::span<const FileCheckEntry> files;
  std::span<const std::string> tags;
  std::size_t website_count = 0;
  std::optional<std::string_view> document_name;
};

// Empty when every rule passes.
std::vector<std::string> validate_item_parts(const ItemWriteParts& parts);
std::vector<std::string> validate_item_for_write(const sdk::Item& item);
std::vector<std::string> validate_item_create_params(const sdk::ItemCreateParams& params);

// The record with its loose fields placed in the empty-id section.
sdk::Item place_item_loose_fields(sdk::Item&& item);
sdk::ItemCreateParams place_create_params_loose_fields(sdk::ItemCreateParams&& params);

}  // namespace qv::item_conversion
