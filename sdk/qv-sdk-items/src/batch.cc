/*
 * Fetches a vault's items from the account server and decrypts them, either as whole items for a
 * list of ids or as overviews of the full vault. Both roads keep one order: the request, the vault
 * key from the cached access, the unlocking that gives a keychain, then the records under that
 * keychain. Failed requests and undecodable answers share one error mapping, while a failed unlock
 * becomes a message naming the operation. The batch road filters items by state; the listing keeps
 * them all and reports each one's state.
 */
#include "qv/item_ops/batch.h"

#include "qv/item_api/item_crypto.h"
#include "qv/item_conversion/list_steps.h"
#include "qv/json/writer.h"
#include "qv/k7_routes/routes.h"
#include "qv/model_item/utilities.h"

#include <utility>

QV_JSON_DEFINE(qv::item_ops::VaultItemsBatchResponse) {
  using B = qv::item_ops::VaultItemsBatchResponse;
  return qv::json::Record<B>("VaultItemsBatchResponse")
      .field("contentVersion", &B::content_version)
      .field("items", &B::items);
}

namespace qv::item_ops {

namespace {

using item_api::ErrorContext;
using item_api::ItemApiErrorKind;

// Serves as the mapper for sending and decoding alike, so both kinds of failure are read in the
// context of an item.
ItemApiError item_request_error(const k7::K7ClientError& e) {
  return item_api::item_api_error_of(e, ErrorContext::kItem);
}

// Ids "a" and "b" give {"itemUuids":["a","b"]}; an empty list still gives a valid body with an
// empty array.
std::string batch_body(const std::vector<SharedString>& item_ids) {
  std::string body;
  body.reserve(128);
  json::Writer w(body);
  w.begin_object();
  w.key("itemUuids");
  w.begin_array();
  for (const SharedString& id : item_ids) w.string(id.view());
  w.end_array();
  w.end_object();
  return body;
}

}  // namespace

// The ids go out in a single request, without splitting or counting; ItemSource sets the limit of
// 50 per call.
Result<std::vector<std::optional<model_item::ModelItem>>, ItemApiError> item_api_get_items_batch(
    ItemApiClient& api, const SharedString& vault_id, const std::vector<SharedString>& item_ids,
    bool include_archived) {
  const auto accepted = include_archived ? item_conversion::AcceptedItemStates::kActiveAndArchived
                                         : item_conversion::AcceptedItemStates::kActiveOnly;
  // For a vault id "v1" the path is api/v3/vault/v1/items/batch.
  k7::K7Request request("POST",
                        {"api", "v3", "vault", std::string(vault_id.view()), "items", "batch"});
  auto body = api.sender().send(std::move(request).with_body(k7::bytes_of(batch_body(item_ids))));
  if (!body) return Err(item_request_error(body.error()));
  QV_ASSIGN_OR_RETURN_MAP(VaultItemsBatchResponse answer,
                          k7_routes::decode_answer<VaultItemsBatchResponse>(*body),
                          item_request_error);

  // Asked for only after the answer has been decoded, so a failed request ends the call before any
  // unlocking.
  QV_ASSIGN_OR_RETURN(crypto::JweB enc_vault_key, item_api_vault_access_cached(api, vault_id));
  auto chain = item_api_unlock_vault(enc_vault_key, vault_id, api);
  if (!chain) {
    return Err(ItemApiError::of(
        ItemApiErrorKind::kMessage,
        "unlocking vault when retrieving items: " + item_api::to_text(chain.error())));
  }
  // The callback borrows the keychain and the vault id by reference, so it may run only while this
  // call lasts. The accepted states decide which records count as items.
  return item_conversion::decrypt_items_batch(
      answer.items, accepted, [&](const crypto::VaultItemData& record) {
        return item_api::decrypt_vault_item(chain->keychain, vault_id.view(), record);
      });
}

// Consumes the entry: its texts and tags are moved out, and it should not be read afterwards.
item_api::ListedItemOverview listed_item_overview(ItemOverviewEntry&& entry) {
  item_api::ListedItemOverview out;
  out.category_code = std::move(entry.template_id);
  // Has to come before the title and tags are moved, because it is given the whole overview.
  out.websites = model_item::item_websites(entry.overview);
  out.title = std::move(entry.overview.title);
  out.tags = std::move(entry.overview.tags);
  out.created_at = entry.created_at;
  out.updated_at = entry.updated_at;
  out.id = std::move(entry.id);
  out.vault_id = std::move(entry.vault_id);
  out.state = entry.state;
  return out;
}

Result<std::vector<ItemOverviewEntry>, ItemApiError> item_api_list_items(
    ItemApiClient& api, const SharedString& vault_id) {
  QV_ASSIGN_OR_RETURN_MAP(k7_routes::VaultItemsOverviewsResponse answer,
                          k7_routes::k7_get_vault_items_overviews(api.sender(), vault_id.view()),
                          item_request_error);
  QV_ASSIGN_OR_RETURN(crypto::JweB enc_vault_key, item_api_vault_access_cached(api, vault_id));
  auto chain = item_api_unlock_vault(enc_vault_key, vault_id, api);
  if (!chain) {
    return Err(ItemApiError::of(ItemApiErrorKind::kMessage, "unlocking vault when listing items: " +
                                                                item_api::to_text(chain.error())));
  }
  std::vector<ItemOverviewEntry> out;
  // An answer without items gives an empty list, not an error. The vault has been unlocked by now,
  // so an unlock failure is reported even when there is nothing to list.
  if (!answer.items) return out;
  out.reserve(answer.items->size());
  for (const crypto::VaultItemData& record : *answer.items) {
    // Only the overview is decrypted; this answer's records come without readable details. One
    // record that fails ends the listing, and the entries gathered so far are dropped.
    auto plain = chain->keychain.decrypt_jweb(record.enc_overview, vault_id.view());
    if (!plain) {
      return Err(ItemApiError::of(ItemApiErrorKind::kMessage,
                                  "error decrypting item overview when listing items"));
    }
    auto doc = model_item::parse_document(plain->view());
    // Valid JSON is not enough: an array or a bare number parses too, but the mapping below works
    // on an object's keys.
    if (!doc || !doc->is_object()) {
      return Err(ItemApiError::of(ItemApiErrorKind::kMessage,
                                  "error deserializing item during item listing"));
    }
    ItemOverviewEntry entry;
    entry.overview = model_item::item_overview_from_json_map(*doc, record.uuid.view());
    entry.created_at = record.created_at;
    entry.updated_at = record.updated_at;
    entry.id = record.uuid;
    entry.template_id = record.template_uuid;
    entry.vault_id = vault_id;
    // Archived and deleted items stay in the list, told apart only by this state, so a caller
    // wanting active ones must filter.
    entry.state = item_conversion::item_state_of(record.trashed);
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace qv::item_ops
