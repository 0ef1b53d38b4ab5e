// The files and documents of items.
#include "operations.h"
#include "qv/item_conversion/item_validation.h"

namespace qv::invocations {

namespace {

// The first checks of the three writing operations, before anything is
// fetched: the item's own rules, then its identifiers.
Status<sdk::SdkError> check_submitted_item(const sdk::Item& item) {
  if (auto messages = item_conversion::validate_item_for_write(item); !messages.empty())
    return Err(sdk::SdkError::invalid_configuration(messages));
  QV_TRY(parse_object_id(item.id.view()));
  QV_TRY(parse_object_id(item.vault_id.view()));
  return {};
}

}  // namespace

OperationResult run_operation(FullClient&, sdk::ItemsFilesAttachParams&& p) {
  QV_TRY(check_submitted_item(p.item));
  return Err(not_built("ItemsFilesAttach"));
}

OperationResult run_operation(FullClient&, sdk::ItemsFilesReadParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString item_id, parse_object_id(p.item_id));
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  return Err(not_built("ItemsFilesRead"));
}

OperationResult run_operation(FullClient&, sdk::ItemsFilesDeleteParams&& p) {
  QV_TRY(check_submitted_item(p.item));
  return Err(not_built("ItemsFilesDelete"));
}

OperationResult run_operation(FullClient&, sdk::ItemsFilesReplaceDocumentParams&& p) {
  if (p.item.category != sdk::ItemCategory::kDocument)
    return Err(sdk::SdkError::invalid_configuration(
        {"only Document items can have their document replaced"}));
  QV_TRY(check_submitted_item(p.item));
  return Err(not_built("ItemsFilesReplaceDocument"));
}

}  // namespace qv::invocations
