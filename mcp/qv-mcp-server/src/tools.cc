// The six environment tools: approval where needed, one request per
// exchange, and every answer mapped to the assistant's result or error.
#include <asio/awaitable.hpp>

#include "log.h"
#include "qv/json/writer.h"
#include "qv/mcp/service.h"

namespace qv::mcp {
namespace {

using rpc::Outcome;
using rpc::RpcError;
using K = McpResponseKind;

constexpr std::string_view kUnexpected = "An unexpected error occurred";
constexpr std::string_view kPolicy =
    "Quorvane Environments are disabled for this account by policy";
constexpr std::string_view kAccountNotFound = "Account not found with ID: ";
constexpr std::string_view kDeniedSession = "Authorization denied by user.";
constexpr std::string_view kDeniedEnvironment = "Environment authorization denied by user.";
constexpr std::string_view kCreateNetwork =
    "Unable to create Environment. Please check your network connection.";
constexpr std::string_view kRenameNetwork =
    "Unable to rename Environment. Please check your network connection.";
constexpr std::string_view kAppendApp = "An unexpected error occurred while updating variables";
constexpr std::string_view kRenameDone = "Environment successfully renamed.";
constexpr std::string_view kAppendDone = "Environment variables successfully updated.";

const std::vector<McpScope> kSessionScopes = {McpScope::kEnvironmentsList,
                                              McpScope::kEnvironmentsCreate};
const std::vector<McpScope> kEnvironmentScopes = {
    McpScope::kEnvironmentsRename, McpScope::kEnvironmentsListVariableNames,
    McpScope::kEnvironmentsUpdateSecrets, McpScope::kMountsCreate, McpScope::kMountsList};

// Every exchange of the tools goes through here. Calls are kept out of
// co_await expressions throughout: the compiler in use may destroy
// temporaries of such an expression twice.
asio::awaitable<Result<McpResponse, McpIpcError>> send(DeveloperEnvironmentsMcpService& s,
                                                       McpRequest request) {
  return mcp_ipc_send_request(s.pipe_client(), std::move(request));
}

Outcome fail(int code, std::string_view message) {
  return Err(RpcError{code, std::string(message)});
}

// ---- session and environment approval ----

// The approved account, a refusal (both empty), or the failed exchange.
struct SessionOutcome {
  std::optional<std::string> account_uuid;
  std::optional<McpIpcError> error;
};

asio::awaitable<SessionOutcome> authenticate_session(DeveloperEnvironmentsMcpService& s) {
  MCP_LOG_INFO("authenticating session with scopes");
  auto op = send(s, AuthenticateRequest{kSessionScopes});
  auto answer = co_await std::move(op);
  SessionOutcome out;
  if (!answer) {
    out.error = std::move(answer.error());
  } else if (answer->kind == K::kAuthenticated) {
    out.account_uuid = std::move(answer->account_uuid);
  } else if (answer->kind == K::kError) {
    out.error = McpIpcError{McpIpcErrorKind::kDesktopApp, std::move(answer->message)};
  } else if (answer->kind != K::kDenied) {
    out.error = McpIpcError{McpIpcErrorKind::kInvalidResponse, {}};
  }
  co_return out;
}

// Nothing on approval, else the error the calling tool returns.
asio::awaitable<std::optional<RpcError>> authorize_environment(DeveloperEnvironmentsMcpService& s,
                                                               const SharedString& account_id,
                                                               const SharedString& environment_id) {
  auto op = send(s, AuthenticateEnvironmentRequest{account_id, std::string(environment_id.view()),
                                                   kEnvironmentScopes});
  auto answer = co_await std::move(op);
  if (!answer) co_return RpcError{rpc::kInternalError, to_text(answer.error())};
  switch (answer->kind) {
    case K::kEnvironmentAuthenticated:
      co_return std::nullopt;
    case K::kDenied:
      co_return RpcError{rpc::kInvalidRequest, std::string(kDeniedEnvironment)};
    case K::kError:
      co_return RpcError{rpc::kInternalError,
                         to_text(McpIpcError{McpIpcErrorKind::kDesktopApp, answer->message})};
    default:
      co_return RpcError{rpc::kInternalError,
                         std::string(to_text(McpIpcErrorKind::kInvalidResponse))};
  }
}

// The answers shared by the five operation tools; `expected` is handled by
// the caller. Per tool: which texts accountNotFound, networkFailure and
// appError give.
struct Mapping {
  bool account_not_found_names_account;
  std::string_view network_failure;
  std::string_view app_error;
};

Outcome map_failure(const McpResponse& answer, const Mapping& m, const SharedString& account_id) {
  switch (answer.kind) {
    case K::kAccountNotFound:
      if (m.account_not_found_names_account)
        return fail(rpc::kInvalidParams,
                    std::string(kAccountNotFound) + std::string(account_id.view()));
      return fail(rpc::kInternalError, kUnexpected);
    case K::kDisabledByPolicy:
      return fail(rpc::kInvalidRequest, kPolicy);
    case K::kNetworkFailure:
      return fail(rpc::kInternalError, m.network_failure);
    case K::kAppError:
      return fail(rpc::kInternalError, m.app_error);
    case K::kError:
      return fail(rpc::kInvalidRequest, answer.message);
    default:
      return fail(rpc::kInternalError, kUnexpected);
  }
}

// The results of the list and create tools: their texts written as pretty
// JSON straight into the result. The room reserved is what each entry takes
// there when its strings need no escapes.
//
// The list's frame is the same for every entry, so it goes out in whole
// pieces, as they stand in the result's string; only the strings are written
// (and escaped) by the writer. The pieces are what the writer's pretty style
// puts around them.
constexpr std::string_view kNoEnvironments = R"({\n  \"environments\": []\n})";
constexpr std::string_view kFirstEnvironment =
    R"({\n  \"environments\": [\n    {\n      \"environmentId\": )";
constexpr std::string_view kNextEnvironment = R"(\n    },\n    {\n      \"environmentId\": )";
constexpr std::string_view kEnvironmentName = R"(,\n      \"name\": )";
constexpr std::string_view kEnvironmentsEnd = R"(\n    }\n  ]\n})";

std::string environments_result(const std::vector<EnvironmentSummary>& environments) {
  size_t size = kFirstEnvironment.size() + kEnvironmentsEnd.size();
  for (const EnvironmentSummary& e : environments) {
    size += kNextEnvironment.size() + kEnvironmentName.size() + 8 + e.environment_id.view().size() +
            e.name.view().size();
  }
  return pretty_tool_result(size, [&](json::Writer& w) {
    // Outside any container the writer puts out a string alone.
    std::string& out = w.out();
    if (environments.empty()) {
      out += kNoEnvironments;
      return;
    }
    out += kFirstEnvironment;
    bool first = true;
    for (const EnvironmentSummary& e : environments) {
      if (!first) out += kNextEnvironment;
      first = false;
      w.string(e.environment_id.view());
      out += kEnvironmentName;
      w.string(e.name.view());
    }
    out += kEnvironmentsEnd;
  });
}

std::string single_result(std::string_view key, std::string_view value) {
  return pretty_tool_result(16 + key.size() + value.size(), [&](json::Writer& w) {
    w.begin_object();
    w.key(key);
    w.string(value);
    w.end_object();
  });
}

std::string names_result(const std::vector<std::string>& names) {
  size_t size = 48;
  for (const std::string& n : names) size += 12 + n.size();
  return pretty_tool_result(size, [&](json::Writer& w) {
    w.begin_object();
    w.key("variableNames");
    w.begin_array();
    for (const std::string& n : names) w.string(n);
    w.end_array();
    w.end_object();
  });
}

// ---- the tool bodies ----

asio::awaitable<Outcome> authenticate(DeveloperEnvironmentsMcpService& s) {
  MCP_LOG_TRACE("authenticate tool invoked");
  auto op = authenticate_session(s);
  SessionOutcome session = co_await std::move(op);
  if (session.account_uuid) {
    MCP_LOG_INFO("authentication approved via tool");
    std::string text = R"({"account_id":)";
    json::write_escaped(text, *session.account_uuid);
    text += '}';
    co_return text_tool_result(text);
  }
  if (!session.error) {
    MCP_LOG_INFO("authentication denied via tool");
    co_return fail(rpc::kInvalidRequest, kDeniedSession);
  }
  MCP_LOG_ERROR("authentication request failed");
  co_return fail(rpc::kInternalError, to_text(*session.error));
}

// One operation tool: the request its arguments make, the answer that is its
// success and the result made of that answer, and what its failures read.
template <class Args, class Request>
struct OperationTool {
  std::string_view name;
  McpResponseKind answered;
  std::string (*result)(const McpResponse&);
  Mapping failures;
};

constexpr OperationTool<ListEnvironmentsArgs, ListEnvironmentsRequest> kListEnvironments = {
    "list_environments",
    K::kListEnvironments,
    [](const McpResponse& r) { return environments_result(r.environments); },
    {true, kUnexpected, kUnexpected}};
constexpr OperationTool<CreateEnvironmentArgs, CreateEnvironmentRequest> kCreateEnvironment = {
    "create_environment",
    K::kCreateEnvironment,
    [](const McpResponse& r) { return single_result("environmentId", r.environment_id); },
    {true, kCreateNetwork, kUnexpected}};
constexpr OperationTool<RenameEnvironmentArgs, RenameEnvironmentRequest> kRenameEnvironment = {
    "rename_environment",
    K::kRenameEnvironment,
    [](const McpResponse&) { return text_tool_result(kRenameDone); },
    {false, kRenameNetwork, kUnexpected}};
constexpr OperationTool<ListVariablesArgs, ListVariablesRequest> kListVariables = {
    "list_variables",
    K::kListVariables,
    [](const McpResponse& r) { return names_result(r.variable_names); },
    {false, kUnexpected, kUnexpected}};
constexpr OperationTool<AppendVariablesArgs, AppendVariablesRequest> kAppendVariables = {
    "append_variables",
    K::kAppendVariables,
    [](const McpResponse&) { return text_tool_result(kAppendDone); },
    {false, kUnexpected, kAppendApp}};

// The body of every operation tool. A tool on one Environment has it
// approved first.
template <class Args, class Request>
asio::awaitable<Outcome> run_operation(DeveloperEnvironmentsMcpService& s, Args a,
                                       const OperationTool<Args, Request>& tool) {
  MCP_LOG_TRACE("{} tool invoked", tool.name);
  if constexpr (requires { a.environment_id; }) {
    auto approval = authorize_environment(s, a.account_id, a.environment_id);
    if (auto refused = co_await std::move(approval)) co_return Err(std::move(*refused));
  }
  SharedString account = a.account_id;
  auto op = send(s, Request{std::move(a)});
  auto answer = co_await std::move(op);
  if (!answer) co_return fail(rpc::kInternalError, kUnexpected);
  if (answer->kind == tool.answered) co_return tool.result(*answer);
  co_return map_failure(*answer, tool.failures, account);
}

// A handler that reads the tool's record first; a failed reading answers
// before anything reaches the desktop application.
template <class Args, class Request>
ToolHandler operation_handler(const OperationTool<Args, Request>& tool) {
  return [&tool](DeveloperEnvironmentsMcpService& s,
                 std::optional<std::string_view> arguments) -> asio::awaitable<Outcome> {
    auto args = read_tool_arguments<Args>(arguments);
    if (!args)
      co_return fail(rpc::kInvalidParams,
                     "failed to deserialize parameters: " + std::string(args.error().message()));
    auto op = run_operation(s, std::move(*args), tool);
    Outcome out = co_await std::move(op);
    co_return out;
  };
}

}  // namespace

std::unique_ptr<DeveloperEnvironmentsMcpService> build_tool_router(
    std::shared_ptr<McpPipeClient> client) {
  auto service = std::make_unique<DeveloperEnvironmentsMcpService>(std::move(client));
  service->add_route(
      {ToolDefinition{"authenticate", kAuthenticateDescription, kEmptyObjectSchema, false},
       [](DeveloperEnvironmentsMcpService& s, std::optional<std::string_view>) {
         return authenticate(s);
       }});
  service->add_route({list_environments_definition(), operation_handler(kListEnvironments)});
  service->add_route({create_environment_definition(), operation_handler(kCreateEnvironment)});
  service->add_route({rename_environment_definition(), operation_handler(kRenameEnvironment)});
  service->add_route({list_variables_definition(), operation_handler(kListVariables)});
  service->add_route({append_variables_definition(), operation_handler(kAppendVariables)});
  return service;
}

}  // namespace qv::mcp
