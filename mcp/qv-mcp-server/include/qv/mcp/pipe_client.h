// File: qv/mcp/pipe_client.h
//
// The desktop bridge: one request record to the desktop application over the
// MCP pipe and its answer record back. A blocking exchange runs on the
// blocking pool; an asynchronous one runs on the caller's executor and holds
// no thread while it waits, so an application that never answers ties up no
// thread that later calls need. When an exchange fails for the first time in
// the life of the process the application is started once and the exchange
// retried.
//
//   auto client = std::make_shared<qv::mcp::McpPipeClient>(pool, exchange, launch);
//   auto answer = co_await qv::mcp::mcp_ipc_send_request(client, request);
//   if (!answer) reply(qv::mcp::to_text(answer.error()));
//
// `exchange` and `launch` are seams: the program passes the verified pipe
// exchange and the application launcher, tests pass fakes.
#pragma once

#include <asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qv/executor/blocking.h"
#include "qv/mcp/records.h"
#include "qv/result.h"
#include "qv/secret.h"

namespace qv::mcp {

inline constexpr std::string_view kMcpPipeName = R"(\\.\pipe\quorvane-mcp)";

enum class McpIpcErrorKind {
  kSerializeRequest,
  kRequestFailed,
  kInvalidResponse,
  kDesktopApp,
  kNotRunning,
};
// The fixed text of each kind ("desktop app error: " for kDesktopApp).
std::string_view to_text(McpIpcErrorKind kind);

struct McpIpcError {
  McpIpcErrorKind kind = McpIpcErrorKind::kRequestFailed;
  std::string message;  // kDesktopApp: the application's message
  friend bool operator==(const McpIpcError&, const McpIpcError&) = default;
};
// The text shown to the assistant: the kind's text, plus the message for kDesktopApp.
std::string to_text(const McpIpcError& error);

// One blocking exchange on a pipe: the answer bytes, or nullopt for any failure.
using PipeExchangeFn =
    std::function<std::optional<SecretBuffer>(std::string_view pipe_name, SecretBuffer request)>;
// The same without holding a thread while the application works.
using AsyncPipeExchangeFn = std::function<asio::awaitable<std::optional<SecretBuffer>>(
    std::string pipe_name, SecretBuffer request)>;
// Starts the desktop application; false when the start failed.
using LaunchFn = std::function<bool()>;

struct RetryPolicy {
  int retries = 30;
  std::chrono::milliseconds delay{500};
};

class McpPipeClient {
 public:
  McpPipeClient(executor::BlockingPool& pool, PipeExchangeFn exchange, LaunchFn launch,
                RetryPolicy policy = {}, std::string pipe_name = std::string(kMcpPipeName));
  McpPipeClient(AsyncPipeExchangeFn exchange, LaunchFn launch, RetryPolicy policy = {},
                std::string pipe_name = std::string(kMcpPipeName));

  std::string_view pipe_name() const { return pipe_name_; }
  bool launch_attempted() const { return launch_attempted_.load(); }

 private:
  friend asio::awaitable<Result<McpResponse, McpIpcError>> mcp_ipc_send_request(
      std::shared_ptr<McpPipeClient> client, McpRequest request);

  AsyncPipeExchangeFn exchange_;
  LaunchFn launch_;
  RetryPolicy policy_;
  std::string pipe_name_;
  std::atomic<bool> launch_attempted_{false};
};

asio::awaitable<Result<McpResponse, McpIpcError>> mcp_ipc_send_request(
    std::shared_ptr<McpPipeClient> client, McpRequest request);

}  // namespace qv::mcp
