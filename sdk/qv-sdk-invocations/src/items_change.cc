// Replacing, deleting and archiving items.
#include "operations.h"
#include "qv/item_conversion/field_rules.h"
#include "qv/item_conversion/file_records.h"
#include "qv/item_conversion/sdk_item.h"
#include "qv/item_ops/items.h"
#include "qv/item_conversion/item_validation.h"
#include "qv/item_conversion/list_steps.h"

namespace qv::invocations {

namespace {

constexpr size_t kMaxItemsPerDelete = 50;

}  // namespace

OperationResult run_operation(FullClient& client, sdk::ItemsPutParams&& p) {
  sdk::Item item = item_conversion::place_item_loose_fields(std::move(p.item));
  if (auto messages = item_conversion::validate_item_for_write(item); !messages.empty())
    return Err(sdk::SdkError::invalid_configuration(messages));
  QV_ASSIGN_OR_RETURN(SharedString item_id, parse_object_id(item.id.view()));
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(item.vault_id.view()));
  // An archived item cannot be replaced.
  QV_ASSIGN_OR_RETURN(model_item::ModelItem stored,
                      converted(item_ops::item_api_get_item(client.items(), vault_id, item_id,
                                                            /*include_archived=*/false)));

  // Every guard that fails is reported, in this order, before anything is written.
  QV_ASSIGN_OR_RETURN(sdk::Item stored_item,
                      item_conversion::sdk_item_from_model_item(stored, vault_id));
  std::vector<std::string> messages;
  if (auto files = sdk::ensure_item_files_unchanged(stored_item, item))
    messages.insert(messages.end(), files->begin(), files->end());
  if (item_conversion::item_has_unsupported_fields(stored))
    messages.push_back("cannot update item " + std::string(item.id.view()) +
                       ". Editing is not supported for unsupported fields,");
  for (std::string& m : item_conversion::ensure_item_category_unchanged(stored_item, item))
    messages.push_back(std::move(m));
  if (item.version != stored.version)
    messages.push_back(
        "The submitted item is not up to date. Refetch the item and retry the request.");
  if (!messages.empty()) return Err(sdk::SdkError::invalid_configuration(messages));

  const auto files = item_conversion::model_item_file_records(stored);
  QV_ASSIGN_OR_RETURN(model_item::ModelItem changed,
                      item_conversion::model_item_from_sdk_item(std::move(item), files));
  QV_ASSIGN_OR_RETURN(model_item::ModelItem written,
                      converted(item_ops::item_api_update_item(client.items(), vault_id,
                                                               std::move(changed), stored)));
  QV_ASSIGN_OR_RETURN(sdk::Item answer, item_conversion::sdk_item_from_model_item(written, vault_id));
  return sdk::finish(sdk::Answer::kUpdatedItem, answer);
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
