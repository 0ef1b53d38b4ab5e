#include "qv/mcp/protocol.h"

#include <asio/co_spawn.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "qv/executor/inline.h"
#include "qv/json/reader.h"
#include "qv/json/writer.h"
#include "qv/secret.h"
#include "line_io.h"

namespace qv::mcp::rpc {
namespace {

using json::Value;

// One line read from the input, routed from its text: the values kept borrow
// from `line`.
struct Incoming {
  Incoming() = default;
  Incoming(const Incoming&) = delete;
  Incoming& operator=(const Incoming&) = delete;
  // The line may hold a tool argument's secret.
  ~Incoming() { secure_wipe(line.data(), line.capacity()); }

  std::string line;
  Value method_value;  // holds `method`'s text when it had escapes
  std::string_view method;
  std::string id;  // JSON text of the id; empty for a notification
  // The text of `params`, an object, when given (and not null). Only the
  // methods that read it whole get a tree of it (params_tree()): a tool call
  // passes its arguments on as text.
  std::string_view params;
  std::optional<Value> doc;
};

// `params` as a tree, built on first use; null when absent.
const Value* params_tree(Incoming& in) {
  if (in.params.empty()) return nullptr;
  if (!in.doc) {
    // Checked with the line: it reads.
    auto v = json::Reader(in.params, json::Reader::Utf8::kTrusted).read_document();
    if (!v) return nullptr;
    in.doc = std::move(*v);
  }
  return &*in.doc;
}

enum class MessageKind { kRequest, kNotification, kResponse, kUnreadable };

// The line is checked whole, as a tree of it would be read, and then only the
// members that route it are read; `params` is kept as its text, so that a
// long line costs no more than its own bytes. Each key counts at its first
// occurrence.
MessageKind classify(Incoming& in) {
  if (!json::Reader(in.line).check_document()) return MessageKind::kUnreadable;
  json::Reader r(in.line, json::Reader::Utf8::kTrusted);
  if (r.peek() != '{' || !r.begin_object()) return MessageKind::kUnreadable;
  struct Found {
    bool seen = false;
    bool container = false;  // an array or object, not read
    Value value;
  };
  Found version, id, method;
  bool params_seen = false, params_other = false;  // `params` neither object nor null
  bool result = false, error = false;
  for (;;) {
    auto key = r.next_key();
    if (!key) return MessageKind::kUnreadable;
    if (!*key) break;
    const std::string_view k = **key;
    if (k == "params" && !params_seen) {
      params_seen = true;
      auto next = r.peek_value();
      if (!next) return MessageKind::kUnreadable;
      const size_t start = r.offset();
      if (!r.skip_value()) return MessageKind::kUnreadable;
      if (*next == '{')
        in.params = std::string_view(in.line).substr(start, r.offset() - start);
      else if (*next != 'n')
        params_other = true;
      continue;
    }
    Found* slot = k == "jsonrpc" ? &version : k == "id" ? &id : k == "method" ? &method : nullptr;
    result = result || k == "result";
    error = error || k == "error";
    if (slot == nullptr || slot->seen) {
      if (!r.skip_value()) return MessageKind::kUnreadable;
      continue;
    }
    slot->seen = true;
    auto next = r.peek_value();
    if (!next) return MessageKind::kUnreadable;
    if (*next == '{' || *next == '[') {
      slot->container = true;
      if (!r.skip_value()) return MessageKind::kUnreadable;
      continue;
    }
    auto v = r.read_value();
    if (!v) return MessageKind::kUnreadable;
    slot->value = std::move(*v);
  }
  if (!version.seen || version.container || !version.value.is_string() ||
      version.value.as_string() != "2.0")
    return MessageKind::kUnreadable;
  if (id.seen) {
    if (id.container || (!id.value.is_string() && !id.value.is_integer()))
      return MessageKind::kUnreadable;
    in.id = json::to_json(id.value);
  }
  if (!method.seen) {
    if (id.seen && (result || error)) return MessageKind::kResponse;
    return MessageKind::kUnreadable;
  }
  if (method.container || !method.value.is_string()) return MessageKind::kUnreadable;
  in.method_value = std::move(method.value);
  in.method = in.method_value.as_string();
  if (params_other) return MessageKind::kUnreadable;
  return id.seen ? MessageKind::kRequest : MessageKind::kNotification;
}

// The members of a tools/call's `params` it reads, each at its first
// occurrence, straight from the text: the arguments stay text.
Result<CallToolParams, RpcError> read_tool_call(std::string_view params) {
  bool name_seen = false, arguments_seen = false, task_seen = false;
  bool has_name = false, arguments_other = false;
  CallToolParams call;
  if (!params.empty()) {
    // Checked with the line: no step fails.
    json::Reader r(params, json::Reader::Utf8::kTrusted);
    if (r.peek_value() && r.begin_object()) {
      for (;;) {
        auto key = r.next_key();
        if (!key || !*key) break;
        const std::string_view k = **key;
        auto next = r.peek_value();
        if (!next) break;
        if (k == "name" && !name_seen) {
          name_seen = true;
          if (*next == '"') {
            auto s = r.read_string();
            if (!s) break;
            call.name = std::string(*s);
            has_name = true;
            continue;
          }
        } else if (k == "arguments" && !arguments_seen) {
          arguments_seen = true;
          const size_t start = r.offset();
          if (!r.skip_value()) break;
          if (*next == '{')
            call.arguments = params.substr(start, r.offset() - start);
          else if (*next != 'n')
            arguments_other = true;
          continue;
        } else if (k == "task" && !task_seen) {
          task_seen = true;
          call.task = *next != 'n';
        }
        if (!r.skip_value()) break;
      }
    }
  }
  if (!has_name)
    return Err(RpcError{kInvalidParams, "tools/call needs the string parameter `name`"});
  if (arguments_other)
    return Err(RpcError{kInvalidParams, "tools/call `arguments` must be an object"});
  return call;
}

// A result becomes its line in its own buffer, the envelope put around it:
// a long result is moved along once rather than copied into a new one.
std::string response_line(std::string_view id, Outcome outcome) {
  static constexpr std::string_view kHead = R"({"jsonrpc":"2.0","id":)";
  static constexpr std::string_view kResult = R"(,"result":)";
  std::string out;
  if (outcome) {
    std::string head;
    head.reserve(kHead.size() + id.size() + kResult.size());
    head += kHead;
    head += id;
    head += kResult;
    out = std::move(*outcome);
    out.reserve(head.size() + out.size() + 2);
    out.insert(0, head);
  } else {
    out.reserve(64 + outcome.error().message.size());
    out += kHead;
    out += id;
    out += R"(,"error":{"code":)";
    const int code = outcome.error().code;
    if (code < 0) {
      out += '-';
      json::write_u64(out, static_cast<uint64_t>(-static_cast<int64_t>(code)));
    } else {
      json::write_u64(out, static_cast<uint64_t>(code));
    }
    out += R"(,"message":)";
    json::write_escaped(out, outcome.error().message);
    out += '}';
  }
  out += "}\n";
  return out;
}

Outcome method_not_found(std::string_view method) {
  return Err(RpcError{kMethodNotFound, std::string(method)});
}

Outcome invalid_params(std::string_view what) {
  return Err(RpcError{kInvalidParams, std::string(what)});
}

}  // namespace

std::optional<std::string> describe(const InputEnd& end) {
  switch (end.kind) {
    case InputEnd::Kind::kClosed:
      return std::nullopt;
    case InputEnd::Kind::kUnreadable:
      return "quorvane-mcp: input line " + std::to_string(end.line) +
             " is not a JSON-RPC 2.0 message; no more input is read";
    case InputEnd::Kind::kTooLong:
      return "quorvane-mcp: input line " + std::to_string(end.line) + " is longer than " +
             std::to_string(end.max_line) + " bytes; no more input is read";
  }
  return std::nullopt;
}

std::string debug_form(const InitError& e) {
  std::string out;
  switch (e.kind) {
    case InitErrorKind::kExpectedInitializeRequest:
      out = "ExpectedInitializeRequest";
      break;
    case InitErrorKind::kExpectedInitializedNotification:
      out = "ExpectedInitializedNotification";
      break;
    case InitErrorKind::kConnectionClosed:
      out = "ConnectionClosed";
      break;
    case InitErrorKind::kTransport:
      out = "TransportError";
      break;
  }
  out += '(';
  json::write_escaped(out, e.detail);
  out += ')';
  return out;
}

struct Server::State : std::enable_shared_from_this<State> {
  State(asio::any_io_executor ex, Service& svc, int in, int out, ServerLimits lim)
      : executor(std::move(ex)), service(svc), limits(lim), input(in, lim.max_line), out_fd(out) {
    writer = std::thread([this] { write_loop(); });
  }
  ~State() {
    {
      std::lock_guard lock(mu);
      stopping = true;
    }
    wake.notify_all();
    writer.join();
  }

  // ---- the one writer ----
  // An answer goes out from the thread that has it, as far as the output
  // takes it without waiting, when no other answer waits or is being
  // written: no hand-off to the writer, and no handler ever waits on the
  // client. What is left goes to the writer, ahead of any answer after it.
  void send(std::string line) {
    std::unique_lock lock(mu);
    if (stopping) return;
    waiting_bytes += line.size();
    if (writing || !queue.empty() || output_broken) {
      queue.push_back(std::move(line));
      lock.unlock();
      wake.notify_all();
      return;
    }
    writing = true;
    lock.unlock();
    const std::size_t sent = write_now(out_fd, line);
    lock.lock();
    writing = false;
    waiting_bytes -= sent;
    if (sent < line.size()) queue.push_front(line.substr(sent));
    secure_wipe(line.data(), line.size());
    const bool for_writer = !queue.empty() || stopping;
    lock.unlock();
    drained.notify_all();
    if (for_writer) wake.notify_all();
  }
  void flush() {
    std::unique_lock lock(mu);
    drained.wait(lock, [this] { return (queue.empty() && !writing) || output_broken; });
  }
  // Holds the reader back while the client leaves too many answers untaken.
  void wait_for_room() {
    std::unique_lock lock(mu);
    drained.wait(lock,
                 [this] { return waiting_bytes <= limits.max_waiting_answers || output_broken; });
  }
  // Until every dispatched request has its answer queued, or the grace has
  // passed: a handler may wait on a peer that never answers.
  void wait_for_handlers() {
    std::unique_lock lock(mu);
    answered.wait_for(lock, limits.end_grace, [this] { return in_flight == 0; });
  }
  void write_loop() {
    std::unique_lock lock(mu);
    while (true) {
      // A line being written from a handler's thread comes first.
      wake.wait(lock, [this] { return (!queue.empty() && !writing) || (stopping && !writing); });
      if (queue.empty()) break;
      std::string line = std::move(queue.front());
      queue.pop_front();
      writing = true;
      lock.unlock();
      const bool ok = output_broken || write_all(out_fd, line);
      lock.lock();
      writing = false;
      waiting_bytes -= line.size();
      if (!ok) output_broken = true;
      drained.notify_all();
    }
  }

  // ---- handling ----
  asio::awaitable<Outcome> handle(std::shared_ptr<Incoming> in) {
    const std::string_view m = in->method;
    if (m == "initialize") {
      store_peer(*in);
      co_return service.get_info();
    }
    if (m == "ping") co_return std::string("{}");
    if (m == "completion/complete") co_return std::string(R"({"completion":{"values":[]}})");
    if (m == "prompts/list") co_return std::string(R"({"prompts":[]})");
    if (m == "resources/templates/list") co_return std::string(R"({"resourceTemplates":[]})");
    if (m == "resources/list") co_return service.list_resources();
    if (m == "resources/read") {
      const Value* params = params_tree(*in);
      const Value* uri = params ? params->find("uri") : nullptr;
      if (uri == nullptr || !uri->is_string())
        co_return invalid_params("resources/read needs the string parameter `uri`");
      co_return service.read_resource(uri->as_string());
    }
    if (m == "tools/list") co_return service.list_tools();
    if (m == "tools/call") {
      auto call = read_tool_call(in->params);
      if (!call) co_return Err(std::move(call).error());
      // The arguments borrow from the line: `in` keeps it alive while the
      // tool runs. The call is kept out of the co_await expression: the
      // compiler in use may destroy temporaries of such an expression twice.
      auto op = service.call_tool(std::move(*call));
      Outcome out = co_await std::move(op);
      co_return out;
    }
    // logging/setLevel, prompts/get, resources/(un)subscribe, tasks/* and
    // every method nobody offers.
    co_return method_not_found(m);
  }

  void store_peer(Incoming& in) {
    std::lock_guard lock(mu);
    if (peer_info) return;
    const Value* params = params_tree(in);
    peer_info = params ? json::to_json(*params) : std::string("{}");
  }

  void dispatch(std::shared_ptr<Incoming> in) {
    auto self = shared_from_this();
    std::string id = in->id;
    {
      std::lock_guard lock(mu);
      ++in_flight;
    }
    // Each step of a handler runs where its input is: the first on this
    // thread, up to the hand-off of its exchange to the blocking pool; the
    // rest on the pool thread that has the answer (or on the reactor's, for
    // one that took long), which also writes the answer. Handlers never
    // block, so no thread is held; each hand-off to a worker would only add
    // a wake-up.
    asio::co_spawn(executor::InlineExecutor(executor), handle(std::move(in)),
                   [self, id = std::move(id)](std::exception_ptr e, Outcome outcome) {
                     if (e) outcome = Err(RpcError{kInternalError, "internal error"});
                     self->send(response_line(id, std::move(outcome)));
                     {
                       std::lock_guard lock(self->mu);
                       --self->in_flight;
                     }
                     self->answered.notify_all();
                   });
  }

  asio::any_io_executor executor;
  Service& service;
  const ServerLimits limits;
  LineReader input;
  int out_fd;

  std::mutex mu;
  std::condition_variable wake;
  std::condition_variable drained;
  std::condition_variable answered;
  std::deque<std::string> queue;
  std::size_t waiting_bytes = 0;  // queued answers and the one being written
  std::size_t in_flight = 0;      // dispatched requests not yet answered
  bool writing = false;
  bool stopping = false;
  bool output_broken = false;
  std::optional<std::string> peer_info;
  std::thread writer;
};

Server::Server(asio::any_io_executor executor, Service& service, int in_fd, int out_fd,
               ServerLimits limits)
    : state_(std::make_shared<State>(std::move(executor), service, in_fd, out_fd, limits)) {}

Server::~Server() = default;

Result<InputEnd, InitError> Server::serve() {
  State& s = *state_;
  InputEnd end;
  end.line = 2;  // the handshake's
  // Handshake: initialize, its answer, then notifications/initialized.
  {
    auto in = std::make_shared<Incoming>();
    const LineStatus read = s.input.next(in->line);
    if (read == LineStatus::kEnd)
      return Err(InitError{InitErrorKind::kConnectionClosed, "initialize request"});
    const MessageKind kind = read == LineStatus::kLine ? classify(*in) : MessageKind::kUnreadable;
    if (kind == MessageKind::kUnreadable)
      return Err(InitError{InitErrorKind::kTransport, "unreadable message"});
    if (kind != MessageKind::kRequest || in->method != "initialize")
      return Err(InitError{InitErrorKind::kExpectedInitializeRequest, std::string(in->method)});
    s.store_peer(*in);
    s.send(response_line(in->id, s.service.get_info()));
  }
  {
    auto in = std::make_shared<Incoming>();
    const LineStatus read = s.input.next(in->line);
    if (read == LineStatus::kEnd)
      return Err(InitError{InitErrorKind::kConnectionClosed, "initialized notification"});
    const MessageKind kind = read == LineStatus::kLine ? classify(*in) : MessageKind::kUnreadable;
    if (kind == MessageKind::kUnreadable)
      return Err(InitError{InitErrorKind::kTransport, "unreadable message"});
    if (kind != MessageKind::kNotification || in->method != "notifications/initialized")
      return Err(
          InitError{InitErrorKind::kExpectedInitializedNotification, std::string(in->method)});
  }
  while (true) {
    s.wait_for_room();
    auto in = std::make_shared<Incoming>();
    const LineStatus read = s.input.next(in->line);
    if (read == LineStatus::kEnd) break;
    ++end.line;
    if (read == LineStatus::kTooLong) {  // unreadable: nothing after it is read
      end.kind = InputEnd::Kind::kTooLong;
      end.max_line = s.limits.max_line;
      break;
    }
    if (in->line.empty()) continue;
    const MessageKind kind = classify(*in);
    if (kind == MessageKind::kUnreadable) {
      end.kind = InputEnd::Kind::kUnreadable;
      break;
    }
    if (kind == MessageKind::kRequest) s.dispatch(std::move(in));
    // Notifications need no answer and no handler does anything with them;
    // the server sends no requests, so answers from the client are dropped.
  }
  // Every request read so far is answered that its handler answers in time.
  s.wait_for_handlers();
  s.flush();
  if (end.kind == InputEnd::Kind::kClosed) end.line = 0;
  return end;
}

}  // namespace qv::mcp::rpc
