// File: qv/item_ops/updates.h
//
// Writing items of one vault: every change (new, edited, archived, deleted
// items) is one PATCH of the vault's items naming the vault's current
// content version.
//
//   QV_ASSIGN_OR_RETURN(model_item::ModelItem written,
//                       item_api_put_item(api, vault_id, std::move(edited), std::move(stored)));
//   // written.version is the server's new version
//
// The vault's record is fetched fresh for every write (the access cache is
// neither read nor filled): it gives the content version and the vault key.
// Nothing is sent when an item cannot be encrypted. Two writes naming the
// same content version are not serialised here; the server refuses one.
#pragma once

#include "qv/item_api/item_api_error.h"
#include "qv/item_api/update_answers.h"
#include "qv/item_ops/item_api_client.h"
#include "qv/json/describe.h"
#include "qv/model_item/item.h"
#include "qv/result.h"
#include "qv/shared_string.h"

#include <vector>

namespace qv::item_ops {

// PATCH api/v3/vault/{vault}/{content version}/items with the items'
// records as a JSON array (sent also when the list is empty: "[]").
// Errors: those of item_api_fetch_vault_access; "unlocking vault when
// updating items: " + the unlock error; those of encrypt_model_item_for_vault;
// the request's or the answer's failure in the context "performing a vault
// operation".
Result<item_api::PatchVaultItemsResponse, ItemApiError> item_api_update_items(
    ItemApiClient& api, const SharedString& vault_id,
    const std::vector<model_item::ModelItem>& items);

// Sets every item's state (kArchived or kDeleted) and writes them; the
// answer matched item by item (match_updated_items_batch).
Result<item_api::UpdatedItemsBatch, ItemApiError> item_api_set_items_state(
    ItemApiClient& api, const SharedString& vault_id, std::vector<model_item::ModelItem> items,
    model_item::ItemState state);
// The same write answered item by item, in the order sent: each item's new
// version or the failure the server listed it with
// (collect_item_update_outcome). An item the answer names nowhere fails the
// call.
Result<std::vector<item_api::ItemUpdateOutcome>, ItemApiError> item_api_set_items_state_each(
    ItemApiClient& api, const SharedString& vault_id, std::vector<model_item::ModelItem> items,
    model_item::ItemState state);

// Applies `edited` to `stored` (apply_item_changes at the current second),
// writes it and gives it back with the version the server reports.
Result<model_item::ModelItem, ItemApiError> item_api_put_item(ItemApiClient& api,
                                                              const SharedString& vault_id,
                                                              model_item::ModelItem edited,
                                                              model_item::ModelItem stored);

// The answer's reader: contentVersion required; updatedItems and
// failedItems absent or null give none.
json::Result<item_api::PatchVaultItemsResponse> read_patch_answer(std::string_view body);

}  // namespace qv::item_ops
