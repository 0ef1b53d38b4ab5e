// Resolving secret references.
#include "operations.h"

namespace qv::invocations {

// Both secret-resolving operations are answered with a not-built error naming the operation;
// client and parameters go unused.
OperationResult run_operation(FullClient&, sdk::SecretsResolveParams&&) {
  return Err(not_built("SecretsResolve"));
}

OperationResult run_operation(FullClient&, sdk::SecretsResolveAllParams&&) {
  return Err(not_built("SecretsResolveAll"));
}

}  // namespace qv::invocations
