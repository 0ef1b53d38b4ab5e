// File: qv/item_ops/batch.h
//
// Reading several items of one vault: a batch of items by identifier in one
// request, and the overviews of every item of the vault.
//
//   QV_ASSIGN_OR_RETURN(auto items, item_api_get_items_batch(api, vault_id, ids, false));
//   // items[i] is none where the server answered null
//   QV_ASSIGN_OR_RETURN(std::vector<ItemOverviewEntry> all, item_api_list_items(api, vault_id));
//
// The request goes first; the vault's key is looked up and the vault
// unlocked only once the server has answered. Every failure ends the call
// and nothing is returned of the items read so far. Neither operation caps
// the number of identifiers or entries (their callers do).
#pragma once

#include "qv/crypto/vault_item.h"
#include "qv/item_api/item_api_error.h"
#include "qv/item_api/item_records.h"
#include "qv/item_ops/item_api_client.h"
#include "qv/json/describe.h"
#include "qv/model_item/documents.h"
#include "qv/model_item/item.h"
#include "qv/result.h"
#include "qv/shared_string.h"
#include "qv/time/rfc3339.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qv::item_ops {

// The answer of the batch fetch: a null entry is an item the server did not
// give. The content version is read and not used.
struct VaultItemsBatchResponse {
  std::uint32_t content_version = 0;
  std::vector<std::optional<crypto::VaultItemData>> items;
};

// One item of the listing: its overview document and the server's record.
struct ItemOverviewEntry {
  model_item::ItemOverview overview;
  time::OffsetDateTime created_at;
  time::OffsetDateTime updated_at;
  SharedString id;
  SharedString template_id;
  SharedString vault_id;
  model_item::ItemState state = model_item::ItemState::kActive;
};

// The entry as the listed item that conversions and lookups take.
item_api::ListedItemOverview listed_item_overview(ItemOverviewEntry&& entry);

// POST api/v3/vault/{vault}/items/batch with {"itemUuids":[...]} (sent also
// when the list is empty). Archived items are admitted only with
// `include_archived`, deleted ones never ("item is not in an active state").
// Errors: the request's or the answer's failure in the context "performing
// an item operation"; those of item_api_vault_access_cached; "unlocking
// vault when retrieving items: " + the unlock error; those of
// decrypt_vault_item.
Result<std::vector<std::optional<model_item::ModelItem>>, ItemApiError> item_api_get_items_batch(
    ItemApiClient& api, const SharedString& vault_id, const std::vector<SharedString>& item_ids,
    bool include_archived);

// GET api/v1/vault/{vault}/items/overviews, one request (an incomplete batch
// is not continued); every state is listed, deleted included. Errors: the
// request's failure in the context "performing an item operation"; those of
// item_api_vault_access_cached; "unlocking vault when listing items: " + the
// unlock error; "error decrypting item overview when listing items"; "error
// deserializing item during item listing".
Result<std::vector<ItemOverviewEntry>, ItemApiError> item_api_list_items(
    ItemApiClient& api, const SharedString& vault_id);

}  // namespace qv::item_ops

QV_JSON_DECLARE(qv::json::Record, qv::item_ops::VaultItemsBatchResponse);
