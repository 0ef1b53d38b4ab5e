// Internal: the JSON descriptions of the MCP server's records (defined in
// mcp_json.cc), and the answer as the desktop application sends it: one
// alternative a kind, turned into the flat McpResponse by records.cc.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "qv/json/describe.h"
#include "qv/mcp/records.h"
#include "qv/mcp/tool_args.h"

namespace qv::mcp::wire {

// Payload of the "authenticated" answer, the one that names the account besides the scopes.
struct Authenticated {
  std::string account_uuid;
  std::vector<McpScope> approved_scopes;
};
// Has no account, unlike Authenticated; only the approved scopes come back.
struct EnvironmentAuthenticated {
  std::vector<McpScope> approved_scopes;
};
// Belongs to the "error" tag. "appError" is a separate kind and carries no payload.
struct ErrorAnswer {
  std::string message;
};
struct ListEnvironments {
  std::vector<EnvironmentSummary> environments;
};
// Creating returns the new id, while the rename and append answers are plain Unit.
struct CreateEnvironment {
  std::string environment_id;
};
struct ListVariables {
  std::vector<std::string> variable_names;
};

// In McpResponseKind order.
using Answer = std::variant<Unit, Unit, Authenticated, EnvironmentAuthenticated, Unit, Unit, Unit,
                            Unit, Unit, ErrorAnswer, ListEnvironments, CreateEnvironment, Unit,
                            ListVariables, Unit>;

}  // namespace qv::mcp::wire

QV_JSON_DECLARE(qv::json::Record, qv::mcp::VariableInput);
QV_JSON_DECLARE(qv::json::Record, qv::mcp::ListVariablesArgs);
QV_JSON_DECLARE(qv::json::Record, qv::mcp::AppendVariablesArgs);
QV_JSON_DECLARE(qv::json::Record, qv::mcp::ListEnvironmentsArgs);
QV_JSON_DECLARE(qv::json::Record, qv::mcp::CreateEnvironmentArgs);
QV_JSON_DECLARE(qv::json::Record, qv::mcp::RenameEnvironmentArgs);

QV_JSON_DECLARE(qv::json::UnitEnum, qv::mcp::McpScope);
QV_JSON_DECLARE(qv::json::Record, qv::mcp::AuthenticateRequest);
QV_JSON_DECLARE(qv::json::Record, qv::mcp::AuthenticateEnvironmentRequest);
QV_JSON_DECLARE(qv::json::Record, qv::mcp::ListEnvironmentsRequest);
QV_JSON_DECLARE(qv::json::Record, qv::mcp::CreateEnvironmentRequest);
QV_JSON_DECLARE(qv::json::Record, qv::mcp::RenameEnvironmentRequest);
QV_JSON_DECLARE(qv::json::Record, qv::mcp::ListVariablesRequest);
QV_JSON_DECLARE(qv::json::Record, qv::mcp::AppendVariablesRequest);
QV_JSON_DECLARE(qv::json::Internal, qv::mcp::McpRequest);

QV_JSON_DECLARE(qv::json::Record, qv::mcp::EnvironmentSummary);
QV_JSON_DECLARE(qv::json::Record, qv::mcp::wire::Authenticated);
QV_JSON_DECLARE(qv::json::Record, qv::mcp::wire::EnvironmentAuthenticated);
QV_JSON_DECLARE(qv::json::Record, qv::mcp::wire::ErrorAnswer);
QV_JSON_DECLARE(qv::json::Record, qv::mcp::wire::ListEnvironments);
QV_JSON_DECLARE(qv::json::Record, qv::mcp::wire::CreateEnvironment);
QV_JSON_DECLARE(qv::json::Record, qv::mcp::wire::ListVariables);
// Unit fills nine of the fifteen places in Answer, so the type alone cannot tell those kinds
// apart; index() can. A new kind needs its alternative, its name in mcp_json.cc and its
// McpResponseKind at the same position.
QV_JSON_DECLARE(qv::json::Internal, qv::mcp::wire::Answer);
