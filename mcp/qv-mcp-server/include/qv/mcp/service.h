// File: qv/mcp/service.h
//
// The MCP service of the program: server information, the two documentation
// resources and the six environment tools, each of which reaches the desktop
// application through the shared pipe client.
//
//   auto client = std::make_shared<qv::mcp::McpPipeClient>(pool, exchange, launch);
//   auto service = qv::mcp::build_tool_router(client);
//   qv::mcp::rpc::Server server(io.get_executor(), *service, 0, 1);
//
// The router is filled once and only read afterwards; any number of calls may
// run at once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qv/mcp/pipe_client.h"
#include "qv/mcp/protocol.h"
#include "qv/mcp/tool_args.h"

namespace qv::json {
class Writer;
}

namespace qv::mcp {

inline constexpr std::string_view kGettingStartedUri = "quorvane://docs/getting-started";
inline constexpr std::string_view kEnvironmentsGuideUri = "quorvane://docs/environments-guide";
std::string_view getting_started_document();
std::string_view environments_guide_document();

class DeveloperEnvironmentsMcpService;

// `arguments` is the call's checked JSON text (rpc::CallToolParams); the
// caller keeps it until the handler's operation has ended, and the handler
// reads it before its first suspension.
using ToolHandler = std::function<asio::awaitable<rpc::Outcome>(
    DeveloperEnvironmentsMcpService& service, std::optional<std::string_view> arguments)>;

struct ToolRoute {
  ToolDefinition definition;
  ToolHandler handler;
};

class DeveloperEnvironmentsMcpService final : public rpc::Service {
 public:
  explicit DeveloperEnvironmentsMcpService(std::shared_ptr<McpPipeClient> client);

  std::string get_info() override;
  rpc::Outcome list_resources() override;
  rpc::Outcome read_resource(std::string_view uri) override;
  rpc::Outcome list_tools() override;
  asio::awaitable<rpc::Outcome> call_tool(rpc::CallToolParams params) override;

  // A copy of the tool's definition, or nothing.
  std::optional<ToolDefinition> find_tool(std::string_view name) const;
  void add_route(ToolRoute route);
  const std::shared_ptr<McpPipeClient>& pipe_client() const { return client_; }

 private:
  std::shared_ptr<McpPipeClient> client_;
  std::unordered_map<std::string, ToolRoute> routes_;
};

// The service with its six tools registered.
std::unique_ptr<DeveloperEnvironmentsMcpService> build_tool_router(
    std::shared_ptr<McpPipeClient> client);

// The success result of a tool: one text item, isError false.
std::string text_tool_result(std::string_view text);
// The same for a text that `write` writes as pretty JSON: written once,
// straight into the result's text item. `size` is about as long as that item
// comes out, for the room reserved.
std::string pretty_tool_result(size_t size, const std::function<void(json::Writer&)>& write);

}  // namespace qv::mcp
