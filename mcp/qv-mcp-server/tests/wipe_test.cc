// A tool argument's secret does not outlive the request in freed memory: every
// heap block freed while a session runs is searched for it, in the raw line
// and in the unescaped copy the JSON engine makes of a value with escapes. A
// test binary of its own, since it replaces the process's operator new and
// delete.
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "qv/mcp/protocol.h"
#include "qv/mcp/tool_args.h"

namespace {

// Spelled out at run time only, so that no literal of the binary holds it.
char g_secret[24];
std::atomic<bool> g_watch{false};
std::atomic<int> g_found{0};

void check_freed(void* p) {
  if (!g_watch.load() || p == nullptr) return;
  const std::size_t n = malloc_usable_size(p);
  const std::size_t len = std::strlen(g_secret);
  if (memmem(p, n, g_secret, len) != nullptr) ++g_found;
}

}  // namespace

void* operator new(std::size_t n) {
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
  check_freed(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace qv::mcp::rpc {
namespace {

class ArgumentService : public Service {
 public:
  std::string get_info() override { return "{}"; }
  Outcome list_resources() override { return std::string("{}"); }
  Outcome read_resource(std::string_view) override { return std::string("{}"); }
  Outcome list_tools() override { return std::string("{}"); }
  asio::awaitable<Outcome> call_tool(CallToolParams params) override {
    // As a tool does: read from the text, then (the account is missing)
    // from a tree of it; each unescapes the second value into a copy.
    auto args = qv::mcp::read_tool_arguments<qv::mcp::AppendVariablesArgs>(params.arguments);
    seen = params.arguments.has_value() && !args;
    co_return std::string("{}");
  }
  std::atomic<bool> seen{false};
};

TEST(Wipe, ToolArgumentsLeaveNoCopyInFreedMemory) {
  for (int i = 0; i < 16; ++i) g_secret[i] = static_cast<char>('a' + (i * 7) % 26);
  g_secret[16] = '\0';
  // The request is built on the stack, never on the heap.
  char input[512];
  const int n =
      std::snprintf(input, sizeof input,
                    "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}\n"
                    "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
                    "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/"
                    "call\",\"params\":{\"name\":\"append_variables\","
                    "\"arguments\":{\"variables\":[{\"name\":\"K\",\"value\":\"%s\"},"
                    "{\"name\":\"L\",\"value\":\"\\u0041%s\\n\"}]}}}\n"
                    "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\"}\n",
                    g_secret, g_secret);
  ASSERT_GT(n, 0);
  int in[2], out[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, in), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, out), 0);
  ASSERT_EQ(write(in[1], input, static_cast<size_t>(n)), n);
  close(in[1]);
  std::memset(input, 0, sizeof input);

  ArgumentService service;
  g_watch = true;
  {
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::thread worker([&io] { io.run(); });
    {
      Server server(io.get_executor(), service, in[0], out[0]);
      EXPECT_TRUE(server.serve().has_value());
    }
    work.reset();
    worker.join();
  }
  g_watch = false;
  close(in[0]);
  close(out[0]);
  close(out[1]);
  EXPECT_TRUE(service.seen.load());
  EXPECT_EQ(g_found.load(), 0);
}

}  // namespace
}  // namespace qv::mcp::rpc
