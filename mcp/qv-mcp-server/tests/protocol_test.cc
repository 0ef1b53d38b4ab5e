#include "qv/mcp/protocol.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace qv::mcp::rpc {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class EchoService : public Service {
 public:
  std::string get_info() override { return R"({"info":true})"; }
  Outcome list_resources() override { return std::string(R"({"resources":[]})"); }
  Outcome read_resource(std::string_view uri) override {
    return Err(RpcError{kInvalidParams, "Unknown resource: " + std::string(uri)});
  }
  Outcome list_tools() override { return std::string(R"({"tools":[]})"); }
  asio::awaitable<Outcome> call_tool(CallToolParams params) override {
    co_return std::string(R"({"called":")") + params.name + "\"}";
  }
};

// Runs a server over a socket pair on `input` (written whole, then closed)
// and returns what it wrote and how serving ended.
struct Served {
  std::vector<std::string> lines;
  bool served = false;
  std::string init_error;
};

Served serve(const std::string& input) {
  int in[2], out[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, in), 0);
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, out), 0);
  EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(in[1]);
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  std::thread worker([&io] { io.run(); });
  EchoService service;
  Served run;
  {
    Server server(io.get_executor(), service, in[0], out[0]);
    auto ended = server.serve();
    run.served = ended.has_value();
    if (!ended) run.init_error = debug_form(ended.error());
  }
  work.reset();
  worker.join();
  close(out[0]);
  close(in[0]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[1], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(out[1]);
  size_t at = 0, nl;
  while ((nl = text.find('\n', at)) != std::string::npos) {
    run.lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return run;
}

constexpr const char* kInit = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"
                              "\n"
                              R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                              "\n";

TEST(Server, HandshakeThenRequestsInLinesWithEchoedIds) {
  Served run = serve(
      std::string(kInit) +
      "\r\n\n"  // empty lines are skipped
      R"({"jsonrpc":"2.0","id":"x\"y","method":"ping"})"
      "\r\n"
      R"({"jsonrpc":"2.0","id":-7,"method":"nope","params":null})"
      "\n"
      R"({"jsonrpc":"2.0","id":9,"result":{}})"
      "\n"  // an answer from the client: dropped
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})"
      "\n"
      R"({"jsonrpc":"2.0","id":3,"method":"resources/read","params":{"uri":5}})"
      "\n"
      R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"t","arguments":[]}})"
      "\n"
      R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"t"}})");  // no final line
                                                                                   // feed
  EXPECT_TRUE(run.served);
  ASSERT_EQ(run.lines.size(), 6u);
  EXPECT_EQ(run.lines[0], R"({"jsonrpc":"2.0","id":1,"result":{"info":true}})");
  // The rest are answered in the order their handlers finish.
  EXPECT_THAT(
      std::vector<std::string>(run.lines.begin() + 1, run.lines.end()),
      ::testing::UnorderedElementsAre(
          R"({"jsonrpc":"2.0","id":"x\"y","result":{}})",
          R"({"jsonrpc":"2.0","id":-7,"error":{"code":-32601,"message":"nope"}})",
          R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"resources/read needs the string parameter `uri`"}})",
          R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"tools/call `arguments` must be an object"}})",
          R"({"jsonrpc":"2.0","id":5,"result":{"called":"t"}})"));
}

TEST(Server, AnUnreadableLineEndsTheInput) {
  for (const char* line : {"not json", R"({"jsonrpc":"1.0","id":2,"method":"ping"})",
                           R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})",
                           R"([{"jsonrpc":"2.0","id":2,"method":"ping"}])"}) {
    SCOPED_TRACE(line);
    Served run = serve(std::string(kInit) + line + "\n" +
                       R"({"jsonrpc":"2.0","id":2,"method":"ping"})"
                       "\n");
    EXPECT_TRUE(run.served);
    EXPECT_EQ(run.lines.size(), 1u);  // the initialize answer only
  }
}

TEST(Server, HandshakeFailures) {
  struct Case {
    std::string input;
    const char* error;
  };
  const Case kCases[] = {
      {"", R"(ConnectionClosed("initialize request"))"},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"
       "\n",
       R"(ExpectedInitializeRequest("tools/list"))"},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
       "\n",
       R"(ExpectedInitializeRequest("notifications/initialized"))"},
      {"garbage\n", R"(TransportError("unreadable message"))"},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"
       "\n",
       R"(ConnectionClosed("initialized notification"))"},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"
       "\n"
       R"({"jsonrpc":"2.0","id":2,"method":"ping"})"
       "\n",
       R"(ExpectedInitializedNotification("ping"))"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    Served run = serve(c.input);
    EXPECT_FALSE(run.served);
    EXPECT_EQ(run.init_error, c.error);
  }
}

}  // namespace
}  // namespace qv::mcp::rpc
