/*
 * Sends one request to the desktop application over a pipe and decodes the answer, launching the
 * application when it does not respond. The request is serialized once and offered to the client's
 * exchange; if nothing comes back, the launch function runs and the exchange is retried as the
 * policy says. A blocking exchange is wrapped as a pool job at construction, so sending knows only
 * the asynchronous form. Requests on one client share its launch flag, which lets just the first
 * failure launch.
 */
#include "qv/mcp/pipe_client.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <span>

#include "log.h"

namespace qv::mcp {

std::string_view to_text(McpIpcErrorKind kind) {
  switch (kind) {
    case McpIpcErrorKind::kSerializeRequest:
      return "failed to serialize request";
    case McpIpcErrorKind::kRequestFailed:
      return "IPC request failed";
    case McpIpcErrorKind::kInvalidResponse:
      return "invalid response from desktop app";
    case McpIpcErrorKind::kDesktopApp:
      // Ends in a colon and a space because the overload below appends the message to it.
      return "desktop app error: ";
    case McpIpcErrorKind::kNotRunning:
      return "Quorvane desktop app is not running. Please open Quorvane and try again.";
  }
  return "";
}

// The message counts for kDesktopApp alone: "x" gives "desktop app error: x". For other kinds it
// is dropped.
std::string to_text(const McpIpcError& error) {
  std::string out(to_text(error.kind));
  if (error.kind == McpIpcErrorKind::kDesktopApp) out += error.message;
  return out;
}

namespace {

using Attempt = std::optional<SecretBuffer>;

// A blocking exchange as a job of the pool.
asio::awaitable<Attempt> blocking_attempt(executor::BlockingPool& pool,
                                          const PipeExchangeFn& exchange, std::string pipe_name,
                                          SecretBuffer request) {
  // The job owns the name and the bytes but only refers to the exchange, which must outlive it. It
  // is mutable so that the bytes can be moved out.
  auto job = [&exchange, name = std::move(pipe_name), bytes = std::move(request)]() mutable {
    return exchange(name, std::move(bytes));
  };
  // Calls are kept out of co_await expressions: the compiler in use may
  // destroy temporaries of such an expression twice.
  auto op = executor::run_blocking_named<Attempt>(pool, "mcp-ipc-send", std::move(job));
  Attempt answer = co_await std::move(op);
  co_return answer;
}

asio::awaitable<Attempt> attempt(const AsyncPipeExchangeFn& exchange, const std::string& pipe_name,
                                 const SecretBuffer& request) {
  // Each attempt gets its own copy: the caller keeps the bytes for a retry.
  auto op = exchange(pipe_name, request.clone());
  Attempt answer = co_await std::move(op);
  co_return answer;
}

}  // namespace

McpPipeClient::McpPipeClient(executor::BlockingPool& pool, PipeExchangeFn exchange, LaunchFn launch,
                             RetryPolicy policy, std::string pipe_name)
    : McpPipeClient(
          [&pool, exchange = std::move(exchange)](std::string name, SecretBuffer request) {
            // The coroutine refers to the pool and to the exchange held in this closure, so both
            // must live until it ends.
            return blocking_attempt(pool, exchange, std::move(name), std::move(request));
          },
          std::move(launch), policy, std::move(pipe_name)) {}

McpPipeClient::McpPipeClient(AsyncPipeExchangeFn exchange, LaunchFn launch, RetryPolicy policy,
                             std::string pipe_name)
    : exchange_(std::move(exchange)),
      launch_(std::move(launch)),
      policy_(policy),
      pipe_name_(std::move(pipe_name)) {}

// Taking the client by value keeps it alive across every suspension; the attempts hold references
// to its members.
asio::awaitable<Result<McpResponse, McpIpcError>> mcp_ipc_send_request(
    std::shared_ptr<McpPipeClient> client, McpRequest request) {
  SecretBuffer bytes;
  {
    std::string text = write_mcp_request(request);
    bytes = SecretBuffer(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    // Wiped before the string is freed, since its memory would otherwise keep the request's text.
    secure_wipe(text.data(), text.size());
  }
  request = McpRequest{};  // the request's values live on only in `bytes`

  auto first = attempt(client->exchange_, client->pipe_name_, bytes);
  Attempt answer = co_await std::move(first);
  if (!answer) {
    // Whatever failed, the application is taken to be unavailable.
    if (client->launch_attempted_.exchange(true)) {
      // The flag was already set, so an earlier request had its turn at launching. This one fails
      // at once, without a launch or retries.
      MCP_LOG_ERROR("IPC request failed");
      co_return Err(McpIpcError{McpIpcErrorKind::kRequestFailed, {}});
    }
    MCP_LOG_INFO("IPC unavailable, attempting to launch Quorvane");
    // A failed launch is only logged; the retries still run.
    if (!client->launch_()) MCP_LOG_ERROR("could not launch Quorvane");
    asio::steady_timer timer(co_await asio::this_coro::executor);
    // Waits before each try: 3 retries with a delay of 1 s try after about 1, 2 and 3 s, stopping
    // at the first answer. With 0 retries the result is kNotRunning straight away.
    for (int i = 0; i < client->policy_.retries && !answer; ++i) {
      timer.expires_after(client->policy_.delay);
      co_await timer.async_wait(asio::use_awaitable);
      auto retry = attempt(client->exchange_, client->pipe_name_, bytes);
      answer = co_await std::move(retry);
    }
    if (!answer) {
      MCP_LOG_ERROR("IPC still unavailable after launching Quorvane");
      co_return Err(McpIpcError{McpIpcErrorKind::kNotRunning, {}});
    }
    MCP_LOG_INFO("IPC connected after launching Quorvane");
  }
  // No retry can follow now, so the request is let go before the answer is decoded.
  bytes = SecretBuffer();
  auto response = read_mcp_response(std::move(*answer));
  if (!response) co_return Err(McpIpcError{McpIpcErrorKind::kInvalidResponse, {}});
  co_return std::move(*response);
}

}  // namespace qv::mcp
