// File: qv/item_conversion/conversion_helpers.h
//
// The small steps shared by the conversions between the SDK's records, the
// internal item model and the account server's records.
//
//   auto section = qv::item_conversion::sdk_section_to_model_section(
//       sdk_item.sections[0], sdk_item.fields, sdk_item.files, stored_files);
//   qv::item_conversion::id_has_only_allowed_characters("mot-clé.x");  // true
//   auto access = qv::item_conversion::vault_access_from_record(record);
#pragma once

#include "qv/model_item/item.h"
#include "qv/result.h"
#include "qv/sdk/answers.h"
#include "qv/sdk/records.h"
#include "qv/sdk/sdk_error.h"
#include "qv/sdk/server_values.h"
#include "qv/item_api/item_records.h"
#include "qv/shared_string.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::item_conversion {

// One SDK field as a model field when it belongs to the section
// `section_id`; none when it does not; the value rule's error otherwise.
Result<std::optional<model_item::SectionField>, sdk::SdkError> sdk_field_to_model_field(
    const sdk::ItemField& field, std::string_view section_id);

// One SDK section with its fields, then its files (each matched against the
// stored file records), as a model section. The first failing field ends it.
Result<model_item::Section, sdk::SdkError> sdk_section_to_model_section(
    const sdk::ItemSection& section, const std::vector<sdk::ItemField>& fields,
    const std::vector<sdk::ItemFile>& files,
    std::span<const model_item::DocumentAttributes> stored_files);

using sdk::AccessorType;
using sdk::VaultAccessRecord;

// Permission bits that do not fit 32 bits are refused with SdkError Internal
// "u64 value exceeds u32::MAX" rather than cut.
Result<sdk::VaultAccess, sdk::SdkError> vault_access_from_record(const VaultAccessRecord& record);

// The per-item failure of a batch item operation as the host sees it.
using item_api::ItemFailureKind;
sdk::ItemBatchError item_batch_error_to_sdk(ItemFailureKind kind);

// Every character alphanumeric in the Unicode sense (Alphabetic, or a
// number: Nd, Nl, No), the space, "-", "." or "_". Text that is not UTF-8
// fails.
bool id_has_only_allowed_characters(std::string_view text);

// One file of an item, as compared when the files of an update are checked.
struct ItemFileEntry {
  std::string file_name;
  SharedString file_id;
  std::uint32_t size = 0;
  std::string section_id;
  std::string field_id;
  friend bool operator==(const ItemFileEntry& a, const ItemFileEntry& b) {
    return a.file_name == b.file_name && a.file_id.view() == b.file_id.view() && a.size == b.size &&
           a.section_id == b.section_id && a.field_id == b.field_id;
  }
};
ItemFileEntry item_file_entry(const sdk::ItemFile& file);
// By file id alone, plain byte order.
bool file_entry_less(const ItemFileEntry& a, const ItemFileEntry& b);
// Stable ascending sort by file_entry_less.
void sort_file_entries(std::vector<ItemFileEntry>& entries);

}  // namespace qv::item_conversion
