// The variables of an Environment.
#include "operations.h"

namespace qv::invocations {

OperationResult run_operation(FullClient&, sdk::EnvironmentsGetVariablesParams&&) {
  return Err(not_built("EnvironmentsGetVariables"));
}

}  // namespace qv::invocations
