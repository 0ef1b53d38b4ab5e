// Creating items.
#include "operations.h"

namespace qv::invocations {

namespace {

constexpr size_t kMaxItemsPerCreate = 100;

}  // namespace

OperationResult run_operation(FullClient&, sdk::ItemsCreateParams&&) {
  return Err(not_built("ItemsCreate"));
}

OperationResult run_operation(FullClient&, sdk::ItemsCreateAllParams&& p) {
  if (p.params.size() > kMaxItemsPerCreate)
    return Err(sdk::SdkError::invalid_configuration(
        {"you can't create more than " + std::to_string(kMaxItemsPerCreate) +
         " items in one batch"}));
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  for (const sdk::ItemCreateParams& record : p.params) {
    if (record.vault_id.view() != vault_id.view())
      return Err(sdk::SdkError::invalid_configuration(
          {"multiple items can be created at once only within the same vault. one of the "
           "specified items had an inconsistent vault id"}));
  }
  return Err(not_built("ItemsCreateAll"));
}

}  // namespace qv::invocations
