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
#include "qv/json/value.h"
#include "qv/mcp/tool_args.h"
#include "qv/secret.h"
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

// Its texts point into the answer that holds them where they needed no
// unescaping (a list of many is then read without a copy of each string).
struct EnvironmentSummary {
  json::Text environment_id;
  json::Text name;
  friend bool operator==(const EnvironmentSummary& a, const EnvironmentSummary& b) {
    return a.environment_id.view() == b.environment_id.view() && a.name.view() == b.name.view();
  }
};

// One answer. Only the members of `kind` are filled:
//   kAuthenticated: account_uuid, approved_scopes
//   kEnvironmentAuthenticated: approved_scopes
//   kError: message
//   kListEnvironments: environments
//   kCreateEnvironment: environment_id
//   kListVariables: variable_names
// `answer` holds the bytes read, which `environments` may point into (it
// comes first, to go last).
struct McpResponse {
  SecretBuffer answer;
  McpResponseKind kind = McpResponseKind::kNothing;
  std::string account_uuid;
  std::string message;
  std::string environment_id;
  std::vector<McpScope> approved_scopes;
  std::vector<EnvironmentSummary> environments;
  std::vector<std::string> variable_names;
};

// Keeps `answer` in the response.
json::Result<McpResponse> read_mcp_response(SecretBuffer answer);
// Reads a copy of `answer`.
json::Result<McpResponse> read_mcp_response(std::string_view answer);

}  // namespace qv::mcp
