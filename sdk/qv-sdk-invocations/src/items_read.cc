// Reading and listing items.
#include "operations.h"
#include "qv/item_conversion/field_rules.h"
#include "qv/item_conversion/list_steps.h"
#include "qv/item_conversion/sdk_item.h"
#include "qv/item_ops/items.h"

namespace qv::invocations {

namespace {

constexpr size_t kMaxItemsPerFetch = 50;

}  // namespace

OperationResult run_operation(FullClient& client, sdk::ItemsGetParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  QV_ASSIGN_OR_RETURN(SharedString item_id, parse_object_id(p.item_id));
  QV_ASSIGN_OR_RETURN(model_item::ModelItem stored,
                      converted(item_ops::item_api_get_item(client.item_api(), vault_id, item_id,
                                                            /*include_archived=*/false)));
  QV_ASSIGN_OR_RETURN(sdk::Item item, item_conversion::sdk_item_from_model_item(stored, vault_id));
  return sdk::finish(sdk::Answer::kItem, item);
}

OperationResult run_operation(FullClient&, sdk::ItemsGetAllParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  if (p.item_ids.size() > kMaxItemsPerFetch)
    return Err(sdk::SdkError::invalid_configuration({"you can only retrieve up to 50 items at once"}));
  QV_ASSIGN_OR_RETURN(std::vector<SharedString> ids, item_conversion::parse_object_ids(p.item_ids));
  QV_TRY(item_conversion::check_unique_item_ids(ids));
  return Err(not_built("ItemsGetAll"));
}

OperationResult run_operation(FullClient&, sdk::ItemsListParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  return Err(not_built("ItemsList"));
}

}  // namespace qv::invocations
