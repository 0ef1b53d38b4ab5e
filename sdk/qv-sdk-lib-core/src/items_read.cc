// Reading and listing items.
#include "operations.h"
#include "qv/item_conversion/field_rules.h"
#include "qv/item_conversion/list_steps.h"
#include "qv/item_conversion/sdk_item.h"
#include "qv/item_ops/batch.h"
#include "qv/item_ops/items.h"

namespace qv::invocations {

namespace {

// Exactly 50 ids pass and 51 are refused. The refusal text repeats the number as plain text, so
// change both together.
constexpr size_t kMaxItemsPerFetch = 50;

// No filter keeps the active items; otherwise an item must pass every one.
bool kept_by(const std::vector<sdk::ItemListFilter>& filters, sdk::ItemState state) {
  // Filters narrow each other: one that allows just active items, joined with one that allows just
  // archived items, keeps nothing.
  if (filters.empty()) return state == sdk::ItemState::kActive;
  for (const sdk::ItemListFilter& filter : filters) {
    // std::get throws if the filter holds another alternative, so a new kind of filter needs its
    // own branch before this line.
    const auto& by_state = std::get<sdk::ByStateFilter>(filter);
    // A state other than active is judged by the archived flag.
    const bool pass = state == sdk::ItemState::kActive ? by_state.active : by_state.archived;
    if (!pass) return false;
  }
  return true;
}

}  // namespace

OperationResult run_operation(FullClient& client, sdk::ItemsGetParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  QV_ASSIGN_OR_RETURN(SharedString item_id, parse_object_id(p.item_id));
  // Archived items are not asked for, although the listing can show them when a filter allows it.
  QV_ASSIGN_OR_RETURN(model_item::ModelItem stored,
                      converted(item_ops::item_api_get_item(client.item_api(), vault_id, item_id,
                                                            /*include_archived=*/false)));
  QV_ASSIGN_OR_RETURN(sdk::Item item, item_conversion::sdk_item_from_model_item(stored, vault_id));
  return sdk::finish(sdk::Answer::kItem, item);
}

OperationResult run_operation(FullClient& client, sdk::ItemsGetAllParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  if (p.item_ids.size() > kMaxItemsPerFetch)
    return Err(
        sdk::SdkError::invalid_configuration({"you can only retrieve up to 50 items at once"}));
  QV_ASSIGN_OR_RETURN(std::vector<SharedString> ids, item_conversion::parse_object_ids(p.item_ids));
  // A repeated id fails the whole call before the fetch, instead of being answered twice.
  QV_TRY(item_conversion::check_unique_item_ids(ids));
  QV_ASSIGN_OR_RETURN(auto entries,
                      converted(item_ops::item_api_get_items_batch(client.item_api(), vault_id, ids,
                                                                   /*include_archived=*/false)));
  sdk::ItemsGetAllResponse answer;
  answer.individual_responses.reserve(entries.size());
  // Elements follow the order of the fetched entries. A not-found element carries no id, so its
  // position is what ties it to an entry; skipping it would shift the ones after it.
  for (const std::optional<model_item::ModelItem>& entry : entries) {
    auto& out = answer.individual_responses.emplace_back();
    if (!entry) {
      out.error = sdk::ItemGetError::make(sdk::ItemGetErrorType::kItemNotFound);
      continue;
    }
    // One item that does not convert is reported in its element only.
    auto item = item_conversion::sdk_item_from_model_item(*entry, vault_id);
    if (item)
      out.content = std::move(*item);
    else
      out.error = sdk::ItemGetError::make(sdk::ItemGetErrorType::kInternal, item.error().message());
  }
  return sdk::finish(sdk::Answer::kItemsBatch, answer);
}

OperationResult run_operation(FullClient& client, sdk::ItemsListParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  QV_ASSIGN_OR_RETURN(auto listed,
                      converted(item_ops::item_api_list_items(client.item_api(), vault_id)));
  std::vector<sdk::ItemOverview> overviews;
  overviews.reserve(listed.size());
  for (item_ops::ItemOverviewEntry& entry : listed) {
    // Here one entry that does not convert ends the whole listing, whereas the batch read above
    // confines such a failure to its element.
    QV_ASSIGN_OR_RETURN(sdk::ItemOverview overview,
                        item_conversion::sdk_item_overview_from_model(
                            item_ops::listed_item_overview(std::move(entry))));
    // Filtering happens on this side, after the full list has arrived, because it needs the
    // converted state. The reserved size is therefore an upper bound.
    if (kept_by(p.filters, overview.state)) overviews.push_back(std::move(overview));
  }
  return sdk::finish(sdk::Answer::kItemOverviews, overviews);
}

}  // namespace qv::invocations
