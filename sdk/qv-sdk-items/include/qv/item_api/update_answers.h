// File: qv/item_api/update_answers.h
//
// The account server's answer to an item patch, matched against the items
// that were sent: each written item gets its new version, a failure code
// becomes its item error, and one failed or missing item fails the batch.
//
//   QV_ASSIGN_OR_RETURN(UpdatedItemsBatch done,
//                       match_updated_items_batch(std::move(sent), std::move(answer)));
//   // done.items[i].version is the server's new version
#pragma once

#include "qv/crypto/keychain.h"
#include "qv/item_api/item_api_error.h"
#include "qv/item_api/item_records.h"
#include "qv/model_item/item.h"
#include "qv/result.h"
#include "qv/shared_string.h"

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace qv::item_api {

// The failure of one item, as the answer's code was read (ItemFailureKind).
using PatchFailureStatus = ItemFailureKind;

struct PatchVaultItemsResponse {
  std::int64_t content_version = 0;
  // Item id to new version; none when the answer had null or no object.
  std::optional<std::map<SharedString, std::int32_t, crypto::SharedStringLess>> updated_items;
  std::optional<std::map<SharedString, PatchFailureStatus, crypto::SharedStringLess>> failed_items;
};

struct UpdatedItemsBatch {
  std::vector<model_item::ModelItem> items;  // in the order sent
  std::int64_t content_version = 0;
};

// The item error of a failure status ("session expired" is a plain message,
// not the expired desktop session).
ItemApiError patch_failure_to_error(PatchFailureStatus status);

// A failure entry wins over an updated entry; without an updated-items
// object "updated items were not found in the server response"; without an
// entry "item was not found in the server response".
Result<std::int32_t, ItemApiError> match_updated_items_in_response(
    const SharedString& item_id, const PatchVaultItemsResponse& answer);

// One written item of a batch whose items are answered one by one: its new
// version, or the failure status the server listed it with; an answer
// that names it nowhere is an error, as above.
using ItemUpdateOutcome = std::variant<std::int32_t, PatchFailureStatus>;
Result<ItemUpdateOutcome, ItemApiError> collect_item_update_outcome(
    const SharedString& item_id, const PatchVaultItemsResponse& answer);

// All or nothing: the first item that fails fails the batch.
Result<UpdatedItemsBatch, ItemApiError> match_updated_items_batch(
    std::vector<model_item::ModelItem> items, PatchVaultItemsResponse answer);

}  // namespace qv::item_api
