// File: qv/item_ops/items.h
//
// Reading one stored item: the vault's key first (a vault the account cannot
// open fails before the item is asked for), then the item record, its state,
// and its decryption into the item model.
//
//   QV_ASSIGN_OR_RETURN(model_item::ModelItem item,
//                       item_api_get_item(api, vault_id, item_id, /*include_archived=*/false));
//
// Deleted items are never returned; archived ones only when asked for
// (replacing, deleting or archiving an item reads it with archived items
// included).
#pragma once

#include "qv/item_api/item_api_error.h"
#include "qv/item_ops/item_api_client.h"
#include "qv/model_item/item.h"
#include "qv/result.h"
#include "qv/shared_string.h"

namespace qv::item_ops {

// Errors: those of item_api_vault_access_cached; "unlocking vault when
// retrieving item: " + the unlock error; the item request's failure in the
// context "performing an item operation" ("item couldn't be found");
// "item is not in an active state"; those of decrypt_vault_item.
Result<model_item::ModelItem, ItemApiError> item_api_get_item(ItemApiClient& api,
                                                              const SharedString& vault_id,
                                                              const SharedString& item_id,
                                                              bool include_archived);

}  // namespace qv::item_ops
