// File: qv/item_conversion/sdk_item.h
//
// Decrypted items of the internal model as the SDK's public items and item
// overviews, and back.
//
//   auto item = qv::item_conversion::sdk_item_from_model_item(model, vault_id);
//   if (!item) return Err(std::move(item.error()));  // SdkError Internal
//   if (qv::item_conversion::item_has_unsupported_fields(stored)) refuse_edit();
//
// Whatever the SDK item cannot express (further login fields, the parts of
// a website beyond address, label and mode) is dropped on the way out; the
// values of unsupported fields are not carried.
#pragma once

#include "qv/item_api/item_records.h"
#include "qv/model_item/item.h"
#include "qv/result.h"
#include "qv/sdk/answers.h"
#include "qv/sdk/records.h"
#include "qv/sdk/sdk_error.h"
#include "qv/shared_string.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::item_conversion {

// Table of the model's category codes to the SDK's categories; codes the
// SDK does not know give kUnsupported.
sdk::ItemCategory sdk_category_from_model(const model_item::ModelItemCategory& category);
// The exact inverse; kUnsupported gives the unknown code "unsupported".
model_item::ModelItemCategory model_category_from_sdk(sdk::ItemCategory category);

// Unix seconds as a UTC date-time; SdkError Internal "failed to convert to
// UTC" outside the years -9999 to 9999.
Result<time::OffsetDateTime, sdk::SdkError> utc_date_time_from_unix_secs(std::int64_t secs);

// Name, shared id and 32-bit size of a file's or document's attributes, or
// the error text "missing document ID" / "failed to convert to u32".
Result<sdk::FileAttributes, std::string> sdk_file_attributes_from_model(
    const model_item::DocumentAttributes& a);

// "Ed25519", or "RSA, <bits>-bit".
std::string ssh_key_type_text(const model_item::SshKeyType& type);

Result<sdk::Item, sdk::SdkError> sdk_item_from_model_item(const model_item::ModelItem& item,
                                                          const SharedString& vault_id);

using item_api::ListedItemOverview;
// A deleted item fails with Internal "Cannot convert from Deleted item
// state".
Result<sdk::ItemOverview, sdk::SdkError> sdk_item_overview_from_model(
    ListedItemOverview&& overview);

// True when the item holds content the SDK item would drop or show as
// Unsupported, so that writing it back through the SDK would lose it.
bool item_has_unsupported_fields(const model_item::ModelItem& item);

// A host's item as a model item to encrypt and write: loose fields placed,
// the item validated (InvalidConfiguration with every message), files and
// the document matched against the stored file records (Internal when one
// matches none).
Result<model_item::ModelItem, sdk::SdkError> model_item_from_sdk_item(
    sdk::Item&& item, std::span<const model_item::DocumentAttributes> stored_files);

// {"can't update the item's category"} when the categories differ.
std::vector<std::string> ensure_item_category_unchanged(const sdk::Item& stored,
                                                        const sdk::Item& submitted);

}  // namespace qv::item_conversion
