/*
 * Fetches a single item and decrypts it with the keys of its vault. The vault is unlocked first,
 * so a failure there ends the call before the item is requested, and the keychain gained from it
 * is used only in the last step.
 */
#include "qv/item_ops/items.h"

#include "qv/item_api/item_crypto.h"
#include "qv/item_conversion/list_steps.h"
#include "qv/k7_routes/routes.h"

namespace qv::item_ops {

using item_api::ItemApiErrorKind;

Result<model_item::ModelItem, ItemApiError> item_api_get_item(ItemApiClient& api,
                                                              const SharedString& vault_id,
                                                              const SharedString& item_id,
                                                              bool include_archived) {
  QV_ASSIGN_OR_RETURN(crypto::JweB enc_vault_key, item_api_vault_access_cached(api, vault_id));
  auto chain = item_api_unlock_vault(enc_vault_key, vault_id, api);
  if (!chain)
    return Err(ItemApiError::of(
        ItemApiErrorKind::kMessage,
        "unlocking vault when retrieving item: " + item_api::to_text(chain.error())));
  QV_ASSIGN_OR_RETURN_MAP(
      k7_routes::VaultItemDetailsResponse details,
      k7_routes::k7_get_vault_item_details(api.sender(), vault_id.view(), item_id.view()),
      [](const k7::K7ClientError& e) {
        return item_api::item_api_error_of(e, item_api::ErrorContext::kItem);
      });
  // The state is judged before decrypting, so a refused item is never decrypted. An archived item
  // passes only with include_archived, and a deleted one is refused either way with
  // kItemNotActive.
  const model_item::ItemState state = item_conversion::item_state_of(details.item.trashed);
  const bool allowed = state == model_item::ItemState::kActive ||
                       (include_archived && state == model_item::ItemState::kArchived);
  if (!allowed) return Err(ItemApiError::of(ItemApiErrorKind::kItemNotActive));
  return item_api::decrypt_vault_item(chain->keychain, vault_id.view(), details.item);
}

}  // namespace qv::item_ops
