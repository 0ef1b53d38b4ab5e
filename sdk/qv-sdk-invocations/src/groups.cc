// Group permissions on vaults, and groups.
#include "operations.h"

namespace qv::invocations {

OperationResult run_operation(FullClient&, sdk::VaultsGrantGroupPermissionsParams&&) {
  return Err(not_built("VaultsGrantGroupPermissions"));
}

OperationResult run_operation(FullClient&, sdk::VaultsUpdateGroupPermissionsParams&&) {
  return Err(not_built("VaultsUpdateGroupPermissions"));
}

OperationResult run_operation(FullClient&, sdk::VaultsRevokeGroupPermissionsParams&&) {
  return Err(not_built("VaultsRevokeGroupPermissions"));
}

OperationResult run_operation(FullClient&, sdk::GroupsGetParams&&) {
  return Err(not_built("GroupsGet"));
}

}  // namespace qv::invocations
