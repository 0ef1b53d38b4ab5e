// Reading and listing items.
#include "operations.h"
#include "qv/item_conversion/field_rules.h"
#include "qv/item_conversion/list_steps.h"

namespace qv::invocations {

namespace {

constexpr size_t kMaxItemsPerFetch = 50;

}  // namespace

OperationResult run_operation(FullClient&, sdk::ItemsGetParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  QV_ASSIGN_OR_RETURN(SharedString item_id, parse_object_id(p.item_id));
  return Err(not_built("ItemsGet"));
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
