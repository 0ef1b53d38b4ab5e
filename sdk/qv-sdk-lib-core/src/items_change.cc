// Replacing, deleting and archiving items.
#include "operations.h"
#include "qv/item_api/update_answers.h"
#include "qv/item_conversion/batch_results.h"
#include "qv/item_conversion/field_rules.h"
#include "qv/item_conversion/file_records.h"
#include "qv/item_conversion/sdk_item.h"
#include "qv/item_ops/batch.h"
#include "qv/item_ops/items.h"
#include "qv/item_ops/updates.h"
#include "qv/item_conversion/item_validation.h"
#include "qv/item_conversion/list_steps.h"

namespace qv::invocations {

namespace {

// Exactly 50 ids pass and 51 are refused. The refusal text in the batch delete spells the number
// out itself, so the two must be changed together.
constexpr size_t kMaxItemsPerDelete = 50;

// Deleting and archiving write the stored item back with its new state. The
// server may still refuse the item in its answer: that refusal is reported,
// not answered as done.
OperationResult set_item_state(FullClient& client, std::string_view vault, std::string_view item,
                               model_item::ItemState state) {
  // Both ids are parsed before the first service call, so a malformed one ends the operation
  // without a request.
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(vault));
  QV_ASSIGN_OR_RETURN(SharedString item_id, parse_object_id(item));
  // Archived items are asked for here, so an item archived earlier can still be deleted. The
  // replace and the batch delete below pass false instead.
  QV_ASSIGN_OR_RETURN(model_item::ModelItem stored,
                      converted(item_ops::item_api_get_item(client.item_api(), vault_id, item_id,
                                                            /*include_archived=*/true)));
  std::vector<model_item::ModelItem> items;
  items.push_back(std::move(stored));
  QV_TRY_MAP(
      item_ops::item_api_set_items_state(client.item_api(), vault_id, std::move(items), state),
      item_api::to_sdk_error);
  return SecretString();
}

}  // namespace

OperationResult run_operation(FullClient& client, sdk::ItemsPutParams&& p) {
  // Loose fields are placed first, so that the rules judge the item in the shape that is later
  // compared and written. Creating an item keeps the same order.
  sdk::Item item = item_conversion::place_item_loose_fields(std::move(p.item));
  if (auto messages = item_conversion::validate_item_for_write(item); !messages.empty())
    return Err(sdk::SdkError::invalid_configuration(messages));
  QV_ASSIGN_OR_RETURN(SharedString item_id, parse_object_id(item.id.view()));
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(item.vault_id.view()));
  // An archived item cannot be replaced.
  QV_ASSIGN_OR_RETURN(model_item::ModelItem stored,
                      converted(item_ops::item_api_get_item(client.item_api(), vault_id, item_id,
                                                            /*include_archived=*/false)));

  // Every guard that fails is reported, in this order, before anything is written.
  QV_ASSIGN_OR_RETURN(sdk::Item stored_item,
                      item_conversion::sdk_item_from_model_item(stored, vault_id));
  // The guards compare SDK items with SDK items, which is why the stored item was converted above.
  // From here failures are collected rather than returned one at a time.
  std::vector<std::string> messages;
  if (auto files = sdk::ensure_item_files_unchanged(stored_item, item))
    messages.insert(messages.end(), files->begin(), files->end());
  if (item_conversion::item_has_unsupported_fields(stored))
    messages.push_back("cannot update item " + std::string(item.id.view()) +
                       ". Editing is not supported for unsupported fields,");
  for (std::string& m : item_conversion::ensure_item_category_unchanged(stored_item, item))
    messages.push_back(std::move(m));
  // Any difference counts, not just an older number: with version 7 stored, both 6 and 8 are
  // refused. This keeps a host from overwriting a change it has not seen.
  if (item.version != stored.version)
    messages.push_back(
        "The submitted item is not up to date. Refetch the item and retry the request.");
  // A host that sent a stale version and also changed the files gets both complaints in one error.
  if (!messages.empty()) return Err(sdk::SdkError::invalid_configuration(messages));

  // The file records come from the stored item, which is sound because the guard above has already
  // refused an item whose files differ. The conversion below moves the submitted item away, so it
  // must not be read after that.
  const auto files = item_conversion::model_item_file_records(stored);
  QV_ASSIGN_OR_RETURN(model_item::ModelItem changed,
                      item_conversion::model_item_from_sdk_item(std::move(item), files));
  QV_ASSIGN_OR_RETURN(model_item::ModelItem written,
                      converted(item_ops::item_api_put_item(client.item_api(), vault_id,
                                                            std::move(changed), stored)));
  // The answer is built from what the write returned, not from the item the host submitted.
  QV_ASSIGN_OR_RETURN(sdk::Item answer,
                      item_conversion::sdk_item_from_model_item(written, vault_id));
  return sdk::finish(sdk::Answer::kUpdatedItem, answer);
}

// Deleting and archiving share one path and differ just in the state they pass.
OperationResult run_operation(FullClient& client, sdk::ItemsDeleteParams&& p) {
  return set_item_state(client, p.vault_id, p.item_id, model_item::ItemState::kDeleted);
}

OperationResult run_operation(FullClient& client, sdk::ItemsDeleteAllParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  // The count is taken from the raw list, before the ids are parsed or compared.
  if (p.item_ids.size() > kMaxItemsPerDelete)
    return Err(
        sdk::SdkError::invalid_configuration({"you can only delete up to 50 items at once"}));
  QV_ASSIGN_OR_RETURN(std::vector<SharedString> ids, item_conversion::parse_object_ids(p.item_ids));
  // Duplicates must be refused because the answer is keyed by item id: two equal ids would end up
  // in one entry.
  QV_TRY(item_conversion::check_unique_item_ids(ids));
  // One archived or deleted item fails the whole call before anything is written.
  QV_ASSIGN_OR_RETURN(auto entries,
                      converted(item_ops::item_api_get_items_batch(client.item_api(), vault_id, ids,
                                                                   /*include_archived=*/false)));
  std::vector<model_item::ModelItem> found;
  std::vector<SharedString> sent;
  for (auto& entry : entries)
    if (entry) {
      // The id is taken before the next line moves the item out of its entry. Both lists grow
      // together, so for ids A, B, C with B not found, each holds A and C in that order.
      sent.push_back(entry->id);
      found.push_back(std::move(*entry));
    }
  // One request for all of them, also when none was found; each item is
  // answered on its own.
  QV_ASSIGN_OR_RETURN(
      std::vector<item_api::ItemUpdateOutcome> written,
      converted(item_ops::item_api_set_items_state_each(
          client.item_api(), vault_id, std::move(found), model_item::ItemState::kDeleted)));
  std::vector<item_api::ItemDeleteOutcome> outcomes;
  outcomes.reserve(written.size());
  for (const item_api::ItemUpdateOutcome& outcome : written) {
    // The first member says whether the delete was accepted. A success has no failure status to
    // copy, so kOther takes its place.
    if (auto* failure = std::get_if<item_api::PatchFailureStatus>(&outcome))
      outcomes.push_back({false, *failure});
    else
      outcomes.push_back({true, item_api::ItemFailureKind::kOther});
  }
  // The requested ids go in beside the ids really sent, since the outcomes cover the sent items
  // and not those that were not found.
  auto results = item_conversion::delete_all_results_to_sdk(ids, sent, std::move(outcomes));
  sdk::ItemsDeleteAllResponse answer;
  // Indexing creates the entry, so an id in the results appears in the answer whatever its
  // outcome.
  for (auto& [id, error] : results) answer.individual_responses[id].error = std::move(error);
  return sdk::finish(sdk::Answer::kDeleteAll, answer);
}

OperationResult run_operation(FullClient& client, sdk::ItemsArchiveParams&& p) {
  return set_item_state(client, p.vault_id, p.item_id, model_item::ItemState::kArchived);
}

}  // namespace qv::invocations
