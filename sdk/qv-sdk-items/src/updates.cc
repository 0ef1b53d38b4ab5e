/*
 * Sends changed items to the server and reads back their new versions. item_api_update_items does
 * the shared work: it fetches and unlocks the vault, encrypts the items, sends them in one PATCH
 * and parses the answer through PatchAnswerWire. The functions after it prepare the items and
 * differ in how they treat a failed one: item_api_set_items_state and item_api_put_item return an
 * error, while item_api_set_items_state_each reports an outcome per item.
 */
#include "qv/item_ops/updates.h"

#include "qv/item_api/item_crypto.h"
#include "qv/item_api/item_edits.h"
#include "qv/item_conversion/list_steps.h"
#include "qv/json/json.h"
#include "qv/json/writer.h"
#include "qv/k7_routes/sender.h"
#include "qv/sdk/server_values.h"
#include "qv/timer/wall_clock.h"

#include <map>
#include <string>
#include <utility>

namespace qv::item_ops {
namespace {

// The answer as the server writes it; the failure codes become their kinds
// afterwards.
struct PatchAnswerWire {
  std::int64_t content_version = 0;
  // Optional, so that a map the server left out stays distinct from an empty one; the lookup of
  // updated items gives each case its own message.
  std::optional<std::map<std::string, std::int32_t>> updated_items;
  std::optional<sdk::FailedItems> failed_items;
};

}  // namespace
}  // namespace qv::item_ops

// Must come before read_patch_answer, which parses this type, and outside the namespace of the
// type it describes.
QV_JSON_DECLARE(qv::json::Record, qv::item_ops::PatchAnswerWire);
QV_JSON_DEFINE(qv::item_ops::PatchAnswerWire) {
  using P = qv::item_ops::PatchAnswerWire;
  return qv::json::Record<P>("PatchVaultItemsResponse")
      .field("contentVersion", &P::content_version)
      .field("updatedItems", &P::updated_items)
      .field<qv::sdk::OptionalFailedItems>("failedItems", &P::failed_items);
}

namespace qv::item_ops {
namespace {

using item_api::ItemApiErrorKind;
using item_api::vault_request_error;

}  // namespace

// Copies the parsed maps into the form that the lookup functions take. A map is created only if
// the server sent one, so absence survives the copy.
json::Result<item_api::PatchVaultItemsResponse> read_patch_answer(std::string_view body) {
  QV_ASSIGN_OR_RETURN(PatchAnswerWire wire, json::from_json<PatchAnswerWire>(body));
  item_api::PatchVaultItemsResponse out;
  out.content_version = wire.content_version;
  if (wire.updated_items) {
    auto& updated = out.updated_items.emplace();
    for (auto& [id, version] : *wire.updated_items)
      updated.emplace(shared_str_from_str(id), version);
  }
  if (wire.failed_items) {
    auto& failed = out.failed_items.emplace();
    for (auto& [id, failure] : *wire.failed_items) failed.emplace(id, failure.kind);
  }
  return out;
}

// Every item is encrypted before anything is sent, so a failure on the last one leaves the server
// untouched. The result holds the server's verdicts per item, and success here means only that the
// answer could be read; callers must still look up each id. An empty item list still sends a
// request, with [] as its body.
Result<item_api::PatchVaultItemsResponse, ItemApiError> item_api_update_items(
    ItemApiClient& api, const SharedString& vault_id,
    const std::vector<model_item::ModelItem>& items) {
  // Fetched anew for each call, as it supplies both the encrypted vault key and the content
  // version used in the request path.
  QV_ASSIGN_OR_RETURN(FetchedVaultAccess vault, item_api_fetch_vault_access(api, vault_id));
  auto chain = item_api_unlock_vault(vault.combined_access.enc_vault_key, vault_id, api);
  if (!chain) {
    return Err(ItemApiError::of(
        ItemApiErrorKind::kMessage,
        "unlocking vault when updating items: " + item_api::to_text(chain.error())));
  }
  // Captures chain and vault_id by reference, so it must not be kept beyond this call.
  const std::function<Result<item_api::EncryptedVaultItem, ItemApiError>(model_item::ModelItem)>
      encrypt = [&](model_item::ModelItem item) {
        return item_api::encrypt_model_item_for_vault(chain->keychain, vault_id, std::move(item));
      };
  std::vector<item_api::EncryptedVaultItem> records;
  records.reserve(items.size());
  for (const model_item::ModelItem& item : items) {
    QV_ASSIGN_OR_RETURN(item_api::EncryptedVaultItem record,
                        item_conversion::encrypt_items_for_update_next(item, encrypt));
    records.push_back(std::move(record));
  }

  std::string body;
  body.reserve(128);
  json::Writer w(body);
  w.begin_array();
  for (const item_api::EncryptedVaultItem& record : records) record.write_json(w);
  w.end_array();
  // The writer records a failure instead of stopping, so it is checked once after the array is
  // closed and before the body can be sent.
  if (w.failed()) {
    return Err(vault_request_error(
        k7::with_context("when serializing request body", "an item record could not be written")));
  }

  // The content version is part of the path: at version 12 it ends in "/12/items".
  k7::K7Request request("PATCH", {"api", "v3", "vault", std::string(vault_id.view()),
                                  std::to_string(vault.metadata.content_version), "items"});
  auto answer = api.sender().send(std::move(request).with_body(k7::bytes_of(body)));
  if (!answer) return Err(vault_request_error(answer.error()));
  auto read = read_patch_answer(k7_routes::text_of(*answer));
  if (!read) {
    return Err(
        vault_request_error(k7::with_context(k7::K7AuthenticatedClient::kAuthenticatedDecodeContext,
                                             log::redacted_json_error(read.error()))));
  }
  return std::move(*read);
}

Result<item_api::UpdatedItemsBatch, ItemApiError> item_api_set_items_state(
    ItemApiClient& api, const SharedString& vault_id, std::vector<model_item::ModelItem> items,
    model_item::ItemState state) {
  // Changes this function's own copy, which is then both sent and returned with the new versions.
  for (model_item::ModelItem& item : items) item.state = state;
  QV_ASSIGN_OR_RETURN(item_api::PatchVaultItemsResponse answer,
                      item_api_update_items(api, vault_id, items));
  return item_api::match_updated_items_batch(std::move(items), std::move(answer));
}

// Outcomes stand in the order of the input items. A failure the server lists becomes that item's
// outcome; an item missing from the answer, or a failed request, still turns the whole call into
// an error.
Result<std::vector<item_api::ItemUpdateOutcome>, ItemApiError> item_api_set_items_state_each(
    ItemApiClient& api, const SharedString& vault_id, std::vector<model_item::ModelItem> items,
    model_item::ItemState state) {
  for (model_item::ModelItem& item : items) item.state = state;
  QV_ASSIGN_OR_RETURN(item_api::PatchVaultItemsResponse answer,
                      item_api_update_items(api, vault_id, items));
  std::vector<item_api::ItemUpdateOutcome> out;
  out.reserve(items.size());
  for (const model_item::ModelItem& item : items) {
    QV_ASSIGN_OR_RETURN(item_api::ItemUpdateOutcome outcome,
                        item_api::collect_item_update_outcome(item.id, answer));
    out.push_back(outcome);
  }
  return out;
}

Result<model_item::ModelItem, ItemApiError> item_api_put_item(ItemApiClient& api,
                                                              const SharedString& vault_id,
                                                              model_item::ModelItem edited,
                                                              model_item::ModelItem stored) {
  const auto now = static_cast<std::int64_t>(timer::unix_time_now_secs());
  // The edits are applied to the stored item, and that item, not edited, is what gets encrypted,
  // sent and returned.
  item_api::apply_item_changes(std::move(edited), stored, now);
  // Sends a copy, because stored is still needed for the lookup and as the result.
  const std::vector<model_item::ModelItem> one = {model_item::ModelItem(stored)};
  QV_ASSIGN_OR_RETURN(item_api::PatchVaultItemsResponse answer,
                      item_api_update_items(api, vault_id, one));
  QV_ASSIGN_OR_RETURN(std::int32_t version,
                      item_api::match_updated_items_in_response(stored.id, answer));
  // Widened through a signed type, as in match_updated_items_batch: 7 stays 7, and -1 would become
  // the largest 64-bit value.
  stored.version = static_cast<std::uint64_t>(static_cast<std::int64_t>(version));
  return stored;
}

}  // namespace qv::item_ops
