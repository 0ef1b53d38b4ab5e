// Replacing, deleting and archiving items.
#include "operations.h"
#include "qv/item_conversion/field_rules.h"
#include "qv/item_conversion/item_validation.h"
#include "qv/item_conversion/list_steps.h"

namespace qv::invocations {

namespace {

constexpr size_t kMaxItemsPerDelete = 50;

}  // namespace

OperationResult run_operation(FullClient&, sdk::ItemsPutParams&& p) {
  sdk::Item item = item_conversion::place_item_loose_fields(std::move(p.item));
  if (auto messages = item_conversion::validate_item_for_write(item); !messages.empty())
    return Err(sdk::SdkError::invalid_configuration(messages));
  QV_ASSIGN_OR_RETURN(SharedString item_id, parse_object_id(item.id.view()));
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(item.vault_id.view()));
  return Err(not_built("ItemsPut"));
}

OperationResult run_operation(FullClient&, sdk::ItemsDeleteParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  QV_ASSIGN_OR_RETURN(SharedString item_id, parse_object_id(p.item_id));
  return Err(not_built("ItemsDelete"));
}

OperationResult run_operation(FullClient&, sdk::ItemsDeleteAllParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  if (p.item_ids.size() > kMaxItemsPerDelete)
    return Err(sdk::SdkError::invalid_configuration({"you can only delete up to 50 items at once"}));
  QV_ASSIGN_OR_RETURN(std::vector<SharedString> ids, item_conversion::parse_object_ids(p.item_ids));
  QV_TRY(item_conversion::check_unique_item_ids(ids));
  return Err(not_built("ItemsDeleteAll"));
}

OperationResult run_operation(FullClient&, sdk::ItemsArchiveParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  QV_ASSIGN_OR_RETURN(SharedString item_id, parse_object_id(p.item_id));
  return Err(not_built("ItemsArchive"));
}

}  // namespace qv::invocations
