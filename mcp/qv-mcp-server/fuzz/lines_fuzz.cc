// MCP input lines through the real server, router and tools, after the
// handshake, with the desktop application's exchange faked (it answers by
// request kind; the input's first byte picks how). Invariants: every line
// written is one JSON-RPC 2.0 answer object with an id and exactly one of
// result and error; no more answers than requests; serving ends when the
// input does, or at the first line that is no message, whatever follows it
// (the harness ends with the server, as the program does).
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "qv/executor/blocking.h"
#include "qv/json/json.h"
#include "qv/mcp/pipe_client.h"
#include "qv/mcp/protocol.h"
#include "qv/mcp/service.h"

namespace {

[[noreturn]] void broken(const char* what, std::string_view line) {
  std::fprintf(stderr, "mcp fuzz invariant broken: %s: %.*s\n", what, static_cast<int>(line.size()),
               line.data());
  std::abort();
}

constexpr std::string_view kHandshake =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"fuzz","version":"1"}}})"
    "\n"
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
    "\n";

// What the fake application answers to each kind of request, by mode.
std::string_view answer_for(std::string_view request, int mode) {
  if (mode == 1) return R"({"type":"error","message":"no \"way\""})";
  if (mode == 2) return R"({"type":"not json)";
  if (request.find(R"("type":"authenticateEnvironment")") != std::string_view::npos)
    return R"({"type":"environmentAuthenticated","approved_scopes":["environments:list","environments:create"]})";
  if (request.find(R"("type":"authenticate")") != std::string_view::npos)
    return R"({"type":"authenticated","account_uuid":"acc-1","approved_scopes":["environments:list"]})";
  if (request.find(R"("type":"listEnvironments")") != std::string_view::npos)
    return R"({"type":"listEnvironments","environments":[{"environmentId":"env-1","name":"Production"}]})";
  return R"({"type":"accountNotFound"})";
}

struct World {
  qv::executor::BlockingPool pool{4};
  int mode = 0;
  std::shared_ptr<qv::mcp::McpPipeClient> client = std::make_shared<qv::mcp::McpPipeClient>(
      pool,
      [this](std::string_view, qv::SecretBuffer request) -> std::optional<qv::SecretBuffer> {
        if (mode == 3) return std::nullopt;  // unreachable
        const std::string_view text(reinterpret_cast<const char*>(request.bytes().data()),
                                    request.bytes().size());
        const std::string_view a = answer_for(text, mode);
        return qv::SecretBuffer(
            std::span(reinterpret_cast<const std::uint8_t*>(a.data()), a.size()));
      },
      [] { return false; }, qv::mcp::RetryPolicy{0, std::chrono::milliseconds(0)});
  std::unique_ptr<qv::mcp::DeveloperEnvironmentsMcpService> service =
      qv::mcp::build_tool_router(client);
};

void check_answer(std::string_view line) {
  auto v = qv::json::Reader(line).read_document();
  if (!v || !v->is_object()) broken("an answer that is not a JSON object", line);
  const auto* version = v->find("jsonrpc");
  if (version == nullptr || !version->is_string() || version->as_string() != "2.0")
    broken("not JSON-RPC 2.0", line);
  if (v->find("id") == nullptr) broken("an answer without an id", line);
  if ((v->find("result") != nullptr) == (v->find("error") != nullptr))
    broken("not one of result and error", line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  if (size == 0) return 0;
  world.mode = data[0] % 4;
  const std::string input =
      std::string(kHandshake) + std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t lines_in = 1;
  for (char c : input) lines_in += c == '\n';

  int in[2], out[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 ||
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) != 0)
    std::abort();
  // Once the server stops reading, what it left unread fails to go: the
  // feeder ends when the server's end closes instead of waiting for room.
  std::thread feeder([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      const ssize_t n = ::send(in[1], rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(in[1]);
  });
  std::string written;
  std::thread drainer([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(out[1], buf, sizeof buf)) > 0;)
      written.append(buf, static_cast<std::size_t>(n));
  });
  {
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::thread worker([&io] { io.run(); });
    {
      qv::mcp::rpc::Server server(io.get_executor(), *world.service, in[0], out[0]);
      (void)server.serve();
    }
    work.reset();
    worker.join();
  }
  ::close(in[0]);
  ::close(out[0]);
  feeder.join();
  drainer.join();
  ::close(out[1]);

  std::size_t answers = 0;
  std::string_view rest = written;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    if (end == std::string_view::npos) broken("an answer without its line feed", rest);
    check_answer(rest.substr(0, end));
    rest.remove_prefix(end + 1);
    ++answers;
  }
  if (answers > lines_in) broken("more answers than lines", written);
  return 0;
}

// Far more input than the socket holds after a line that is no message: the
// server stops reading there with most of it unsent.
extern "C" void QvFuzzGeneratedInputs(void (*add)(const std::uint8_t*, std::size_t)) {
  std::string input(1, '\0');
  input += "not a message\n";
  const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"
                              "\n";
  while (input.size() < (std::size_t{4} << 20)) input += request;
  add(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}
