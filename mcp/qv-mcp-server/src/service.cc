#include "qv/mcp/service.h"

#include <algorithm>

#include "log.h"
#include "qv/json/writer.h"

namespace qv::mcp {

namespace {

constexpr std::string_view kInstructions =
    "This MCP server exposes tools for managing Quorvane Environments. You can list, create, and "
    "rename Environments, and read and update environment variables (secrets). Note: Features "
    "like local .env file destinations (locally mounted .env files) are only supported on macOS "
    "and Linux. Read the getting-started and environments-guide resources first.";
constexpr std::string_view kDocumentationLinks =
    " Documentation: Environments \xe2\x80\x94 https://docs.quorvane.com/environments Local .env "
    "files \xe2\x80\x94 https://docs.quorvane.com/environments/local-env-files";

}  // namespace

DeveloperEnvironmentsMcpService::DeveloperEnvironmentsMcpService(
    std::shared_ptr<McpPipeClient> client)
    : client_(std::move(client)) {}

std::string DeveloperEnvironmentsMcpService::get_info() {
  MCP_LOG_TRACE("DeveloperEnvironmentsMcpService get_info invoked");
  std::string instructions(kInstructions);
  instructions += kDocumentationLinks;
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("protocolVersion");
  w.string(rpc::kProtocolVersion);
  w.key("capabilities");
  w.raw(R"({"resources":{},"tools":{}})");
  w.key("serverInfo");
  w.begin_object();
  w.key("name");
  w.string(rpc::kLayerName);
  w.key("version");
  w.string(rpc::kLayerVersion);
  w.end_object();
  w.key("instructions");
  w.string(instructions);
  w.end_object();
  return out;
}

rpc::Outcome DeveloperEnvironmentsMcpService::list_resources() {
  struct Record {
    std::string_view uri, name, title, description;
  };
  static constexpr Record kResources[] = {
      {kGettingStartedUri, "getting-started", "Getting Started",
       "How to authenticate and use the Quorvane Environments MCP tools"},
      {kEnvironmentsGuideUri, "environments-guide", "Environments Guide",
       "Working with Quorvane Environments: variables, local .env files, and tool parameters"},
  };
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("resources");
  w.begin_array();
  for (const Record& r : kResources) {
    w.begin_object();
    w.key("uri");
    w.string(r.uri);
    w.key("name");
    w.string(r.name);
    w.key("title");
    w.string(r.title);
    w.key("description");
    w.string(r.description);
    w.key("mimeType");
    w.string("text/markdown");
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return out;
}

rpc::Outcome DeveloperEnvironmentsMcpService::read_resource(std::string_view uri) {
  std::string_view document;
  if (uri == kEnvironmentsGuideUri) {
    document = environments_guide_document();
  } else if (uri == kGettingStartedUri) {
    document = getting_started_document();
  } else {
    return Err(rpc::RpcError{rpc::kInvalidParams, "Unknown resource: " + std::string(uri)});
  }
  std::string out;
  out.reserve(document.size() + 128);
  json::Writer w(out);
  w.begin_object();
  w.key("contents");
  w.begin_array();
  w.begin_object();
  w.key("uri");
  w.string(uri);
  w.key("mimeType");
  w.string("text");
  w.key("text");
  w.string(document);
  w.end_object();
  w.end_array();
  w.end_object();
  return out;
}

rpc::Outcome DeveloperEnvironmentsMcpService::list_tools() {
  std::vector<const ToolDefinition*> defs;
  defs.reserve(routes_.size());
  for (const auto& [name, route] : routes_) defs.push_back(&route.definition);
  std::sort(defs.begin(), defs.end(),
            [](const ToolDefinition* a, const ToolDefinition* b) { return a->name < b->name; });
  std::string out = R"({"tools":[)";
  for (size_t i = 0; i < defs.size(); ++i) {
    if (i > 0) out += ',';
    write_tool_definition(out, *defs[i]);
  }
  out += "]}";
  return out;
}

std::optional<ToolDefinition> DeveloperEnvironmentsMcpService::find_tool(
    std::string_view name) const {
  auto it = routes_.find(std::string(name));
  if (it == routes_.end()) return std::nullopt;
  return it->second.definition;
}

void DeveloperEnvironmentsMcpService::add_route(ToolRoute route) {
  std::string name(route.definition.name);
  routes_.insert_or_assign(std::move(name), std::move(route));
}

asio::awaitable<rpc::Outcome> DeveloperEnvironmentsMcpService::call_tool(
    rpc::CallToolParams params) {
  // None of the tools runs as a task.
  if (find_tool(params.name) && params.task)
    co_return Err(
        rpc::RpcError{rpc::kInvalidParams, "Tool does not support task-based invocation"});
  if (params.task)
    co_return Err(rpc::RpcError{rpc::kInternalError, "Task processing not implemented"});
  auto it = routes_.find(params.name);
  if (it == routes_.end()) co_return Err(rpc::RpcError{rpc::kInvalidParams, "tool not found"});
  auto op = it->second.handler(*this, params.arguments);
  rpc::Outcome out = co_await std::move(op);
  co_return out;
}

namespace {
constexpr std::string_view kTextResultHead = R"({"content":[{"type":"text","text":)";
constexpr std::string_view kTextResultTail = R"(}],"isError":false})";
// Room for the envelope of the answer line the result becomes (rpc::Server
// writes it around the result, in the result's buffer), with a short id.
constexpr size_t kLineRoom = 64;
}  // namespace

std::string text_tool_result(std::string_view text) {
  std::string out;
  out.reserve(kTextResultHead.size() + text.size() + 2 + kTextResultTail.size() + kLineRoom);
  out += kTextResultHead;
  json::write_escaped(out, text);
  out += kTextResultTail;
  return out;
}

std::string pretty_tool_result(size_t size, const std::function<void(json::Writer&)>& write) {
  std::string out;
  out.reserve(kTextResultHead.size() + size + 2 + kTextResultTail.size() + kLineRoom);
  out += kTextResultHead;
  out += '"';
  json::Writer w(out, json::Style::kPretty, json::Target::kInString);
  write(w);
  out += '"';
  out += kTextResultTail;
  return out;
}

}  // namespace qv::mcp
