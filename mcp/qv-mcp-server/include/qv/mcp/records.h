// File: qv/mcp/records.h
//
// The records exchanged with the desktop application over the MCP pipe: the
// server writes `McpRequest` and reads `McpResponse`. Both travel as JSON
// objects whose member `type` names the variant.
//
//   std::string bytes = qv::mcp::write_mcp_request(qv::mcp::AuthenticateRequest{
//       {qv::mcp::McpScope::kEnvironmentsList, qv::mcp::McpScope::kEnvironmentsCreate}});
//   // {"type":"authenticate","requested_scopes":["environments:list","environments:create"]}
//   auto answer = qv::mcp::read_mcp_response(R"({"type":"denied"})");
//   // answer->kind == McpResponseKind::kDenied
//
// Reading accepts the object form (tag anywhere, unknown members ignored, a
// repeated tag or member refused) and the array form (tag first, then the
// members in declaration order, exact count). Any violation fails the whole
// answer; the error text is for diagnostics only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qv/json/error.h"
#include "qv/mcp/tool_args.h"
#include "qv/shared_string.h"

namespace qv::mcp {

enum class McpScope : uint8_t {
  kEnvironmentsList,
  kEnvironmentsCreate,
  kEnvironmentsListVariableNames,
  kEnvironmentsRename,
  kEnvironmentsUpdateSecrets,
  kMountsCreate,
  kMountsList,
};
// "environments:list", ...
std::string_view scope_name(McpScope scope);

struct AuthenticateRequest {
  std::vector<McpScope> requested_scopes;
};
struct AuthenticateEnvironmentRequest {
  SharedString account_uuid;
  std::string environment_uuid;
  std::vector<McpScope> requested_scopes;
};
struct ListEnvironmentsRequest {
  ListEnvironmentsArgs request;
};
struct CreateEnvironmentRequest {
  CreateEnvironmentArgs request;
};
struct RenameEnvironmentRequest {
  RenameEnvironmentArgs request;
};
struct ListVariablesRequest {
  ListVariablesArgs request;
};
struct AppendVariablesRequest {
  AppendVariablesArgs request;
};

using McpRequest =
    std::variant<AuthenticateRequest, AuthenticateEnvironmentRequest, ListEnvironmentsRequest,
                 CreateEnvironmentRequest, RenameEnvironmentRequest, ListVariablesRequest,
                 AppendVariablesRequest>;

// Compact JSON, members in wire order, no trailing line end.
std::string write_mcp_request(const McpRequest& request);

enum class McpResponseKind : uint8_t {
  kAccountNotFound,
  kAppError,
  kAuthenticated,
  kEnvironmentAuthenticated,
  kDenied,
  kDisabledByPolicy,
  kFeatureFlagDisabled,
  kNetworkFailure,
  kNothing,
  kError,
  kListEnvironments,
  kCreateEnvironment,
  kRenameEnvironment,
  kListVariables,
  kAppendVariables,
};
// The value of `type`: "accountNotFound", ...
std::string_view response_tag(McpResponseKind kind);

struct EnvironmentSummary {
  std::string environment_id;
  std::string name;
  friend bool operator==(const EnvironmentSummary&, const EnvironmentSummary&) = default;
};

// One answer. Only the members of `kind` are filled:
//   kAuthenticated: account_uuid, approved_scopes
//   kEnvironmentAuthenticated: approved_scopes
//   kError: message
//   kListEnvironments: environments
//   kCreateEnvironment: environment_id
//   kListVariables: variable_names
struct McpResponse {
  McpResponseKind kind = McpResponseKind::kNothing;
  std::string account_uuid;
  std::string message;
  std::string environment_id;
  std::vector<McpScope> approved_scopes;
  std::vector<EnvironmentSummary> environments;
  std::vector<std::string> variable_names;
};

json::Result<McpResponse> read_mcp_response(std::string_view answer);

}  // namespace qv::mcp
