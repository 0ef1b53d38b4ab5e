// File: qv/mcp/protocol.h
//
// Our Model Context Protocol layer: JSON-RPC 2.0 messages as newline-delimited
// JSON over two file descriptors, the initialization handshake, the default
// answers of every method, and one task per request on an Asio executor. It
// holds no project logic: a `Service` supplies the server information, the
// resources and the tools.
//
//   MyService service;                          // implements qv::mcp::rpc::Service
//   asio::io_context io;  ... run it on a few threads ...
//   qv::mcp::rpc::Server server(io.get_executor(), service, /*in*/ 0, /*out*/ 1);
//   auto ended = server.serve();   // handshake, then requests until input ends
//   if (!ended) fmt::print(stderr, "Error: {}\n", debug_form(ended.error()));
//   else if (auto why = describe(*ended)) fmt::print(stderr, "{}\n", *why);
//
// Threading: serve() reads input on the calling thread (blocking reads of the
// descriptor). Each request is a task of its own, started on that thread and
// going on wherever the step it awaited completed (a pool thread, the
// executor's threads): handlers must suspend instead of blocking. The
// executor's context serves their sockets and timers. Answers are written one
// whole line at a time, in the order handlers finish, by the thread that has
// one when the output takes it at once, else by one writer thread. Ids are
// echoed exactly (string or integer).
//
// Limits: an input line longer than `ServerLimits::max_line` is unreadable
// (it ends the input); input is not read while more than
// `max_waiting_answers` bytes of answers wait for the client to take them;
// after the input ends, handlers get `end_grace` to answer.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qv/json/value.h"
#include "qv/result.h"

namespace qv::mcp::rpc {

// The layer's own name and version, announced as the server implementation.
inline constexpr std::string_view kLayerName = "qv-mcp-rpc";
inline constexpr std::string_view kLayerVersion = "0.1.0";
inline constexpr std::string_view kProtocolVersion = "2025-06-18";

inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;

// A JSON-RPC error object: code and message, never data.
struct RpcError {
  int code = kInternalError;
  std::string message;
  friend bool operator==(const RpcError&, const RpcError&) = default;
};

// A handler's answer: the JSON text of `result`, or an error object.
using Outcome = Result<std::string, RpcError>;

struct CallToolParams {
  std::string name;
  // The JSON text of `arguments`, an object, when given (and not null): cut
  // out of the request line, which outlives the call and was checked whole.
  // A tool builds what it reads of it, so that a long line of arguments is
  // never held as a tree by the layer.
  std::optional<std::string_view> arguments;
  bool task = false;  // a `task` object was given
};

class Service {
 public:
  virtual ~Service() = default;
  // The `initialize` result.
  virtual std::string get_info() = 0;
  virtual Outcome list_resources() = 0;
  virtual Outcome read_resource(std::string_view uri) = 0;
  virtual Outcome list_tools() = 0;
  virtual asio::awaitable<Outcome> call_tool(CallToolParams params) = 0;
};

enum class InitErrorKind {
  kExpectedInitializeRequest,
  kExpectedInitializedNotification,
  kConnectionClosed,
  kTransport,
};
struct InitError {
  InitErrorKind kind;
  std::string detail;  // what came instead, or what the read was waiting for
};
// "ExpectedInitializeRequest(\"tools/list\")" and the like.
std::string debug_form(const InitError& e);

// How serving ended once the handshake had passed: the client closed the
// input, or a line ended it. `line` counts every input line, the handshake's
// included, from 1.
struct InputEnd {
  enum class Kind { kClosed, kUnreadable, kTooLong };
  Kind kind = Kind::kClosed;
  std::size_t line = 0;      // the line that ended the input
  std::size_t max_line = 0;  // kTooLong: the limit it exceeded
  friend bool operator==(const InputEnd&, const InputEnd&) = default;
};
// One line saying why a line ended the input; nothing when the client closed
// it. It names the line by its number only: a line may hold a secret.
std::optional<std::string> describe(const InputEnd& end);

struct ServerLimits {
  std::size_t max_line = std::size_t{64} << 20;
  std::size_t max_waiting_answers = std::size_t{4} << 20;
  // Once the input has ended, how long answers still on their way are waited
  // for; a request whose handler waits longer (on a peer that never answers)
  // is left unanswered.
  std::chrono::milliseconds end_grace{1000};
};

class Server {
 public:
  Server(asio::any_io_executor executor, Service& service, int in_fd, int out_fd,
         ServerLimits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Performs the handshake and serves until the input ends or a line cannot
  // be read as a message, and says which. Returns once every request read
  // before then has been answered and the answers written (or the output has
  // failed), or once `end_grace` has passed with handlers still waiting:
  // those stay suspended, unanswered, for the caller to end the process or
  // the executor's context.
  Result<InputEnd, InitError> serve();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace qv::mcp::rpc
