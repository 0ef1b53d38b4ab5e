// Sharing items.
#include "operations.h"

namespace qv::invocations {

OperationResult run_operation(FullClient&, sdk::ItemsSharesGetAccountPolicyParams&&) {
  return Err(not_built("ItemsSharesGetAccountPolicy"));
}

OperationResult run_operation(FullClient&, sdk::ItemsSharesValidateRecipientsParams&&) {
  return Err(not_built("ItemsSharesValidateRecipients"));
}

OperationResult run_operation(FullClient&, sdk::ItemsSharesCreateParams&&) {
  return Err(not_built("ItemsSharesCreate"));
}

}  // namespace qv::invocations
