// Vaults.
#include "operations.h"

namespace qv::invocations {

OperationResult run_operation(FullClient&, sdk::VaultsListParams&&) {
  return Err(not_built("VaultsList"));
}

OperationResult run_operation(FullClient&, sdk::VaultsGetOverviewParams&&) {
  return Err(not_built("VaultsGetOverview"));
}

OperationResult run_operation(FullClient&, sdk::VaultsGetParams&&) {
  return Err(not_built("VaultsGet"));
}

OperationResult run_operation(FullClient&, sdk::VaultsCreateParams&&) {
  return Err(not_built("VaultsCreate"));
}

OperationResult run_operation(FullClient&, sdk::VaultsUpdateParams&&) {
  return Err(not_built("VaultsUpdate"));
}

OperationResult run_operation(FullClient&, sdk::VaultsDeleteParams&&) {
  return Err(not_built("VaultsDelete"));
}

}  // namespace qv::invocations
