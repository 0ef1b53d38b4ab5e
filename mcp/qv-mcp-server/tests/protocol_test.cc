/*
 * Drives the JSON-RPC server over Unix socket pairs with real threads and compares the exact bytes
 * it writes. Two helpers carry most cases: one writes its whole input before the server starts,
 * the other streams input and output on threads of their own. The cases that must act while
 * serving is still going on build the same setup by hand. In each setup, serve() runs on one
 * thread while an asio context on other threads runs the handlers, so answers after the first are
 * compared without regard to order. Teardown order matters throughout: serving ends, the context's
 * threads are joined, and only then is the server's output end closed, which gives the reading
 * side its end of file.
 */
#include "qv/mcp/protocol.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "qv/executor/blocking.h"
#include "qv/json/reader.h"
#include "qv/json/writer.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <set>
#include <thread>

namespace qv::mcp::rpc {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Gives fixed answers that show which method was reached. The strings are finished JSON that lands
// unquoted in the answer's `result`, so a subclass has to return valid JSON too.
class EchoService : public Service {
 public:
  std::string get_info() override { return R"({"info":true})"; }
  Outcome list_resources() override { return std::string(R"({"resources":[]})"); }
  Outcome read_resource(std::string_view uri) override {
    return Err(RpcError{kInvalidParams, "Unknown resource: " + std::string(uri)});
  }
  Outcome list_tools() override { return std::string(R"({"tools":[]})"); }
  asio::awaitable<Outcome> call_tool(CallToolParams params) override {
    // The name is pasted in without escaping, so the tests call tools by plain names without
    // quotes or backslashes.
    co_return std::string(R"({"called":")") + params.name + "\"}";
  }
};

// Runs a server over a socket pair on `input` (written whole, then closed)
// and returns what it wrote and how serving ended.
struct Served {
  std::vector<std::string> lines;
  // False when the handshake failed; init_error then holds the reason and `end` keeps its default
  // value.
  bool served = false;
  std::string init_error;
  InputEnd end;                  // when served
  // Kept apart from lines.size(), which also counts answers written after serve() returned, while
  // the worker was finishing.
  size_t lines_when_served = 0;  // lines written by the time serve() returned
};

// For small inputs only: nothing reads either socket while the other side fills it, so the input
// must fit the socket buffer before the server exists, and the answers must fit until serve()
// returns. Larger exchanges use serve_streamed(). Without a `custom` service an EchoService
// answers.
Served serve(const std::string& input, Service* custom = nullptr) {
  int in[2], out[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, in), 0);
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, out), 0);
  EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // The bytes already written stay readable; after them the server meets the end of its input,
  // which is what lets serve() return.
  close(in[1]);
  asio::io_context io;
  // Keeps run() from returning at once for lack of work, before the server has started its first
  // handler.
  auto work = asio::make_work_guard(io);
  std::thread worker([&io] { io.run(); });
  EchoService echo;
  Service& service = custom != nullptr ? *custom : echo;
  Served run;
  std::string text;
  char buf[4096];
  ssize_t n;
  {
    Server server(io.get_executor(), service, in[0], out[0]);
    auto ended = server.serve();
    run.served = ended.has_value();
    if (ended) run.end = *ended;
    if (!ended) run.init_error = debug_form(ended.error());
    // Takes only what has already arrived. The server's end is still open here, so a blocking read
    // would wait forever once the answers are used up.
    while ((n = recv(out[1], buf, sizeof buf, MSG_DONTWAIT)) > 0)
      text.append(buf, static_cast<size_t>(n));
    run.lines_when_served = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  // Without the guard, run() returns when the last handler is done. Joining before the descriptors
  // are closed lets late handlers still write to a valid output.
  work.reset();
  worker.join();
  // The final read loop below ends only at end of file, which comes once this end is closed.
  close(out[0]);
  close(in[0]);
  while ((n = read(out[1], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(out[1]);
  // Cuts the text at line feeds. A tail without one is left out, so an answer counts only when its
  // line is complete.
  size_t at = 0, nl;
  while ((nl = text.find('\n', at)) != std::string::npos) {
    run.lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return run;
}

// As serve(), for input of any size (a thread writes it) and chosen limits.
Served serve_streamed(const std::string& input, ServerLimits limits) {
  int in[2], out[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, in), 0);
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, out), 0);
  // A line of 64 MiB does not fit a socket buffer, so the writing has to go on while the server
  // reads.
  std::thread writer([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      const ssize_t n = write(in[1], rest.data(), rest.size());
      if (n <= 0) break;  // the server stopped reading and closed its end
      rest.remove_prefix(static_cast<size_t>(n));
    }
    close(in[1]);
  });
  std::string text;
  // Drains the answers during serving, so the server never waits for room. `text` belongs to this
  // thread until it is joined; the splitting below relies on that.
  std::thread reader([&] {
    char buf[65536];
    ssize_t n;
    while ((n = read(out[1], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  });
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  std::thread worker([&io] { io.run(); });
  EchoService service;
  Served run;
  {
    Server server(io.get_executor(), service, in[0], out[0], limits);
    auto ended = server.serve();
    run.served = ended.has_value();
    if (ended) run.end = *ended;
    if (!ended) run.init_error = debug_form(ended.error());
  }
  // The order from here on avoids a deadlock: handlers finish first, then the writer is freed and
  // joined, then closing out[0] ends the reader. in[0] is closed only after the writer is gone.
  work.reset();
  worker.join();
  shutdown(in[0], SHUT_RDWR);  // a writer still blocked gets its error
  writer.join();
  close(out[0]);
  reader.join();
  close(in[0]);
  close(out[1]);
  size_t at = 0, nl;
  while ((nl = text.find('\n', at)) != std::string::npos) {
    run.lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return run;
}

// A ping request of exactly `size` bytes (padded in its params).
std::string ping_of_size(size_t size, int id) {
  // With a one-digit id the fixed parts take 55 + 3 = 58 bytes, so ping_of_size(60, 3) carries two
  // padding letters and ping_of_size(200, 2) carries 142.
  std::string head =
      R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping","params":{"p":")";
  const std::string tail = "\"}}";
  // `size` has to cover the fixed parts: this check does not stop the function, and the unsigned
  // subtraction below would wrap around.
  EXPECT_GE(size, head.size() + tail.size());
  head.append(size - head.size() - tail.size(), 'x');
  return head + tail;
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
  // Nine messages go in and three get no answer: the two notifications and the client's own
  // answer. The check is fatal because the lines below index into the vector.
  ASSERT_EQ(run.lines.size(), 6u);
  // This one has a fixed place: requests are taken only after the handshake, so its answer is
  // written before the others exist.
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

// Covers broken JSON as well as valid JSON that is no acceptable message: a wrong version, a
// batch, a fractional or array id, a method or params of the wrong type, a number out of range and
// a lone surrogate. Each ends the reading, yet serving still counts as successful.
TEST(Server, AnUnreadableLineEndsTheInput) {
  for (const char* line : {"not json", R"({"jsonrpc":"1.0","id":2,"method":"ping"})",
                           R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})",
                           R"([{"jsonrpc":"2.0","id":2,"method":"ping"}])",
                           R"({"jsonrpc":"2.0","id":[2],"method":"ping"})",
                           R"({"jsonrpc":"2.0","id":2,"method":{"ping":1}})",
                           R"({"jsonrpc":"2.0","id":2,"method":"ping","params":[]})",
                           // Members that route nothing are still read for syntax.
                           R"({"jsonrpc":"2.0","id":2,"method":"ping","x":[1e400]})",
                           R"({"jsonrpc":"2.0","id":2,"method":"ping","x":"\ud800"})"}) {
    SCOPED_TRACE(line);
    // The good ping after the bad line is the probe: had the server skipped the bad line and gone
    // on, a second answer would appear.
    Served run = serve(std::string(kInit) + line + "\n" +
                       R"({"jsonrpc":"2.0","id":2,"method":"ping"})"
                       "\n");
    EXPECT_TRUE(run.served);
    EXPECT_EQ(run.lines.size(), 1u);  // the initialize answer only
    EXPECT_EQ(run.end, (InputEnd{InputEnd::Kind::kUnreadable, 3, 0}));
  }
}

// Why serving ended, as the program writes it to standard error: the line by
// its number, never its text.
TEST(Server, TheLineThatEndedTheInputIsNamedByItsNumber) {
  Served run = serve(std::string(kInit) + "\n" + R"({"jsonrpc":"2.0","id":2,"method":"ping"})" +
                     "\n" + R"({"secret":"hunter2"})" + "\n");
  EXPECT_TRUE(run.served);
  EXPECT_EQ(run.end, (InputEnd{InputEnd::Kind::kUnreadable, 5, 0}));
  const struct {
    InputEnd end;
    // Empty for an ordinary end of input, about which nothing is to be written.
    std::optional<std::string> text;
  } kCases[] = {
      {{InputEnd::Kind::kClosed, 0, 0}, std::nullopt},
      {{InputEnd::Kind::kUnreadable, 5, 0},
       "quorvane-mcp: input line 5 is not a JSON-RPC 2.0 message; no more input is read"},
      {{InputEnd::Kind::kTooLong, 3, 67108864},
       "quorvane-mcp: input line 3 is longer than 67108864 bytes; no more input is read"},
  };
  for (const auto& c : kCases) EXPECT_EQ(describe(c.end), c.text);
  // A default InputEnd equals the ordinary end, which is why other tests compare with InputEnd{}.
  EXPECT_EQ(serve(kInit).end, InputEnd{});
}

// A line is routed by the first of each key, escapes read, other members unread.
TEST(Server, LinesAreRoutedByTheFirstOfEachKey) {
  Served run =
      serve(std::string(kInit) +
            R"({"jsonrpc":"2.0","id":11,"method":"p\u0069ng","method":"nope"})"
            "\n"
            R"({"id":12,"jsonrpc":"2.0","x":[{"method":1}],"method":"nope","params":{},"params":5})"
            "\n"
            R"({"jsonrpc":"2.0","id":"\u0031","method":"ping","junk":[1,{"a":[true]}],"id":2})"
            "\n"
            R"({"jsonrpc":"2.0","id":13,"method":"tools/call","params":{"name":1,"name":"t"}})"
            "\n"
            // An answer from the client, whatever its params: dropped.
            R"({"jsonrpc":"2.0","id":14,"result":{},"params":5})"
            "\n"
            R"({"jsonrpc":"2.0","id":15,"method":"ping"})"
            "\n");
  EXPECT_TRUE(run.served);
  // The initialize answer and five more; id 14 gets none. In the third line the id is the string
  // "1" with its escape resolved, and the later `id` of 2 changes nothing. In the fourth the first
  // `name` is a number, so the call fails although a string follows.
  ASSERT_EQ(run.lines.size(), 6u);
  EXPECT_THAT(
      std::vector<std::string>(run.lines.begin() + 1, run.lines.end()),
      ::testing::UnorderedElementsAre(
          R"({"jsonrpc":"2.0","id":11,"result":{}})",
          R"({"jsonrpc":"2.0","id":12,"error":{"code":-32601,"message":"nope"}})",
          R"({"jsonrpc":"2.0","id":"1","result":{}})",
          R"({"jsonrpc":"2.0","id":13,"error":{"code":-32602,"message":"tools/call needs the string parameter `name`"}})",
          R"({"jsonrpc":"2.0","id":15,"result":{}})"));
}

// A tool gets its call's name, arguments and task flag whole: escapes read,
// the first `arguments` taken, members after it still seen.
TEST(Server, AToolGetsItsCallsArgumentsWhole) {
  class ArgumentsBack : public EchoService {
    asio::awaitable<Outcome> call_tool(CallToolParams params) override {
      // Parsing the arguments and writing them out again removes spacing, so the cases compare
      // content: `{ "s":"}{\"" , "n":[ ] }` comes back as `{"s":"}{\"","n":[]}`.
      co_return std::string(R"({"name":")") + params.name + R"(","arguments":)" +
          (params.arguments ? json::to_json(*json::Reader(*params.arguments).read_document())
                            : std::string("absent")) +
          R"(,"task":)" + (params.task ? "true" : "false") + "}";
    }
  } service;
  struct Case {
    const char* params;
    const char* result;
  };
  // A null counts as the first of its key: after `"arguments":null` a later object is not taken,
  // and the tool sees no arguments. The task flag tells presence, not truth: `{}` and even `false`
  // set it, while null or a missing key leaves it unset.
  const Case kCases[] = {
      {R"({"name":"t","arguments":{"a":"x\u0041\n","b":[1,{"c":null}],"d":{}}})",
       R"({"name":"t","arguments":{"a":"xA\n","b":[1,{"c":null}],"d":{}},"task":false})"},
      {R"({"arguments":{"first":1},"name":"t","arguments":{"second":2},"task":{}})",
       R"({"name":"t","arguments":{"first":1},"task":true})"},
      {R"({"name":"t","arguments":null,"task":null})",
       R"({"name":"t","arguments":absent,"task":false})"},
      {R"({"n\u0061me":"t","arguments":null,"arguments":{"a":1},"task":false})",
       R"({"name":"t","arguments":absent,"task":true})"},
      {R"({"name":"t","arguments": { "s":"}{\"" , "n":[ ] } ,"name":"u"})",
       R"({"name":"t","arguments":{"s":"}{\"","n":[]},"task":false})"},
  };
  std::string input = kInit;
  std::vector<std::string> expected;
  // Each case gets an id of its own, starting past the handshake's 1, so an answer stays tied to
  // its case whatever the order of finishing.
  int id = 20;
  for (const Case& c : kCases) {
    input += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
             R"(,"method":"tools/call","params":)" + c.params + "}\n";
    expected.push_back(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":)" +
                       c.result + "}");
    ++id;
  }
  Served run = serve(input, &service);
  EXPECT_TRUE(run.served);
  ASSERT_EQ(run.lines.size(), 1 + expected.size());
  EXPECT_THAT(std::vector<std::string>(run.lines.begin() + 1, run.lines.end()),
              ::testing::UnorderedElementsAreArray(expected));
}

// Before the handshake is complete, a wrong message, an unreadable line or an early end makes
// serve() fail. This differs from an unreadable line later on, which only ends the input. The
// error names the method that came instead, or the step still awaited when the input closed.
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

TEST(Server, ALineLongerThanTheLimitIsUnreadable) {
  // The limit counts the line without its terminator: 200 bytes plus `\r\n` pass although 202
  // bytes arrive, while 201 bytes fail even with no terminator. A lone `\r` at the end of the
  // input is not counted either.
  constexpr size_t kMax = 200;
  struct Case {
    std::string line;  // terminator included
    bool answered;
  };
  const Case kCases[] = {
      {ping_of_size(kMax, 2) + "\n", true},
      {ping_of_size(kMax, 2) + "\r\n", true},
      {ping_of_size(kMax, 2), true},  // the last line, without a line feed
      {ping_of_size(kMax, 2) + "\r", true},
      {ping_of_size(kMax + 1, 2) + "\n", false},
      {ping_of_size(kMax + 1, 2) + "\r\n", false},
      {ping_of_size(kMax + 1, 2), false},
      {ping_of_size(kMax + 1, 2) + "\r", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // Nothing after an overlong line is read.
    const std::string after = c.line.back() == '\n' ? ping_of_size(60, 3) + "\n" : "";
    Served run = serve_streamed(kInit + c.line + after, {.max_line = kMax});
    EXPECT_TRUE(run.served);
    const InputEnd too_long{InputEnd::Kind::kTooLong, 3, kMax};
    // A line that is too long is reported with its number and the limit in force, here 200, not
    // with the length it had.
    EXPECT_EQ(run.end, c.answered ? InputEnd{} : too_long);
    // An accepted line gives two answers with the handshake's, or three when the follow-up ping
    // was sent; a refused line leaves the handshake's alone.
    ASSERT_EQ(run.lines.size(), c.answered ? 2u + !after.empty() : 1u);
  }
}

TEST(Server, LinesUpTo64MiBAreRead) {
  // 64 * 1,048,576 = 67,108,864 bytes. The check below pins the default limit, and the empty
  // limits passed further down rely on it.
  constexpr size_t kMax = size_t{64} << 20;
  EXPECT_EQ(ServerLimits{}.max_line, kMax);
  Served whole = serve_streamed(kInit + ping_of_size(kMax, 2) + "\n", {});
  EXPECT_TRUE(whole.served);
  EXPECT_EQ(whole.lines.size(), 2u);
  // One byte over the limit: neither this line nor the short ping after it may be answered, which
  // leaves the initialize answer alone.
  Served over =
      serve_streamed(kInit + ping_of_size(kMax + 1, 2) + "\n" + ping_of_size(60, 3) + "\n", {});
  EXPECT_TRUE(over.served);
  EXPECT_EQ(over.lines.size(), 1u);
}

// A line that fills most of the grown buffer is handed out in it; what was
// read with it is read on.
TEST(Server, LinesReadWithALongLineFollowIt) {
  // About 50 kB in all, which serve() writes before anything reads, so these sizes cannot grow
  // freely. The last line has no line feed and must still be answered.
  Served run = serve(std::string(kInit) + ping_of_size(20000, 2) + "\r\n" + ping_of_size(60, 3) +
                     "\n" + ping_of_size(30000, 4) + "\n" + ping_of_size(100, 5));
  EXPECT_TRUE(run.served);
  EXPECT_THAT(std::vector<std::string>(run.lines.begin() + 1, run.lines.end()),
              ::testing::UnorderedElementsAre(R"({"jsonrpc":"2.0","id":2,"result":{}})",
                                              R"({"jsonrpc":"2.0","id":3,"result":{}})",
                                              R"({"jsonrpc":"2.0","id":4,"result":{}})",
                                              R"({"jsonrpc":"2.0","id":5,"result":{}})"));
}

// A tool that answers only after serve() has seen the end of its input.
class SlowService : public EchoService {
 public:
  asio::awaitable<Outcome> call_tool(CallToolParams params) override {
    // Waiting on a timer suspends the call without holding the single worker thread, so the ping
    // and the other call go on meanwhile.
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(200));
    co_await timer.async_wait(asio::use_awaitable);
    co_return std::string(R"({"called":")") + params.name + "\"}";
  }
};

TEST(Server, EveryRequestReadIsAnsweredBeforeServingEnds) {
  SlowService slow;
  Served run = serve(std::string(kInit) +
                         R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"a"}})"
                         "\n"
                         R"({"jsonrpc":"2.0","id":3,"method":"ping"})"
                         "\n"
                         R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"b"}})",
                     &slow);
  EXPECT_TRUE(run.served);
  // Counts what was there when serve() returned: the handshake's answer and three more. Checking
  // run.lines alone would also pass if serve() returned early and the worker wrote the rest
  // afterwards.
  EXPECT_EQ(run.lines_when_served, 4u);
  EXPECT_THAT(
      std::vector<std::string>(run.lines.begin() + 1, run.lines.end()),
      ::testing::UnorderedElementsAre(R"({"jsonrpc":"2.0","id":2,"result":{"called":"a"}})",
                                      R"({"jsonrpc":"2.0","id":3,"result":{}})",
                                      R"({"jsonrpc":"2.0","id":4,"result":{"called":"b"}})"));
}

// The end of the input ends serving also while a call waits for a peer that
// never answers: after the grace, without its answer.
TEST(Server, EndOfInputEndsServingAfterAGraceWhileACallStillWaits) {
  class NeverAnswers : public EchoService {
   public:
    asio::awaitable<Outcome> call_tool(CallToolParams params) override {
      if (params.name == "never") {
        // Far longer than the grace, so the call is certain to be still suspended when serving
        // ends.
        asio::steady_timer never(co_await asio::this_coro::executor, std::chrono::hours(24));
        co_await never.async_wait(asio::use_awaitable);
      }
      co_return std::string(R"({"called":")") + params.name + "\"}";
    }
  };
  int in[2], out[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, in), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, out), 0);
  const std::string input =
      std::string(kInit) +
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"never"}})"
      "\n"
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"quick"}})"
      "\n";
  ASSERT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(in[1]);
  NeverAnswers service;
  // Held in an optional so that the context can be destroyed at a chosen moment, before the
  // descriptors are closed. The service is declared earlier and so outlives the suspended call
  // that uses it.
  std::optional<asio::io_context> io(std::in_place);
  auto work = asio::make_work_guard(*io);
  std::thread worker([&io] { io->run(); });
  {
    Server server(io->get_executor(), service, in[0], out[0],
                  ServerLimits{.end_grace = std::chrono::milliseconds(50)});
    // Serving ends as a success even though an answer is still owed. The 50 ms grace keeps the
    // test short but leaves the quick call time to answer.
    EXPECT_TRUE(server.serve().has_value());
  }
  // The waiting call goes with the context, and the server's state with it.
  work.reset();
  // Dropping the guard is not enough here: the pending 24-hour timer is work as well and would
  // keep run() from returning, so the join would hang.
  io->stop();
  worker.join();
  // Destroys the suspended coroutine and what it still holds, so nothing can use the descriptors
  // closed next.
  io.reset();
  close(out[0]);
  close(in[0]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[1], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(out[1]);
  // The initialize answer and the quick call's; none for the call still waiting.
  EXPECT_EQ(text, R"({"jsonrpc":"2.0","id":1,"result":{"info":true}})"
                  "\n"
                  R"({"jsonrpc":"2.0","id":3,"result":{"called":"quick"}})"
                  "\n");
}

// A tool whose start blocks (a job of a blocking pool) holds up neither the
// reading nor the answers of the requests after it.
TEST(Server, ACallThatBlocksHoldsUpNoLaterRequest) {
  class BlockingStart : public EchoService {
   public:
    asio::awaitable<Outcome> call_tool(CallToolParams params) override {
      if (params.name == "block") {
        // The wait sits on a pool thread and the coroutine only awaits the job, which leaves the
        // context's one thread to the other requests. A promise gives out its future once, so a
        // service object can take just one "block" call.
        auto job = executor::run_blocking_named<int>(pool, "test", [this] {
          release.get_future().wait();
          return 0;
        });
        co_await std::move(job);
      }
      co_return std::string(R"({"called":")") + params.name + "\"}";
    }
    executor::BlockingPool pool;
    std::promise<void> release;
  };
  int in[2], out[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, in), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, out), 0);
  const std::string input =
      std::string(kInit) +
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"block"}})"
      "\n"
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"free"}})"
      "\n"
      R"({"jsonrpc":"2.0","id":4,"method":"ping"})"
      "\n";
  // The input's write end stays open for now. Closing it here would start the grace for owed
  // answers while the first call is still held.
  ASSERT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  std::thread worker([&io] { io.run(); });
  BlockingStart service;
  bool served = false;
  // serve() needs a thread of its own because the test reads answers and releases the call while
  // it runs. `served` is read only after the join.
  std::thread serving([&] {
    Server server(io.get_executor(), service, in[0], out[0]);
    served = server.serve().has_value();
  });
  // The answers to the initialize request, the free call and the ping come
  // while the first call still blocks.
  std::string text;
  char buf[4096];
  while (std::count(text.begin(), text.end(), '\n') < 3) {
    pollfd p{out[1], POLLIN, 0};
    // Ten seconds without output fail the test, so a server that is held up shows as a failure and
    // not as a hang.
    ASSERT_EQ(poll(&p, 1, 10'000), 1) << text;
    const ssize_t n = read(out[1], buf, sizeof buf);
    ASSERT_GT(n, 0);
    text.append(buf, static_cast<size_t>(n));
  }
  // The free call and the ping run side by side: their answers come in either order.
  const std::string init = R"({"jsonrpc":"2.0","id":1,"result":{"info":true}})"
                           "\n";
  const std::string free_call = R"({"jsonrpc":"2.0","id":3,"result":{"called":"free"}})"
                                "\n";
  const std::string ping = R"({"jsonrpc":"2.0","id":4,"result":{}})"
                           "\n";
  // Comparing the whole text also proves that the answer to id 2 has not come yet.
  EXPECT_THAT(text, ::testing::AnyOf(init + free_call + ping, init + ping + free_call));
  const std::string early = text;
  // The release has to come before the join: serve() waits for the owed answer within its grace,
  // and the blocked call could not finish otherwise.
  service.release.set_value();
  close(in[1]);
  serving.join();
  work.reset();
  worker.join();
  close(out[0]);
  ssize_t n;
  while ((n = read(out[1], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(in[0]);
  close(out[1]);
  EXPECT_TRUE(served);
  // After the release exactly one more line may follow, so the earlier answers were neither
  // repeated nor lost.
  EXPECT_EQ(text, early + R"({"jsonrpc":"2.0","id":2,"result":{"called":"block"}})"
                          "\n");
}

// A client that sends requests but does not read the answers makes the server
// stop reading, instead of queueing answers without bound.
TEST(Server, InputWaitsWhileTooManyAnswersWait) {
  int in[2], out[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, in), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, out), 0);
  // Small send buffers on both paths hold little, so the stall comes after a small part of the
  // input.
  const int small = 4096;
  setsockopt(out[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(in[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  std::thread worker([&io] { io.run(); });
  EchoService service;
  bool served = false;
  std::thread serving([&] {
    Server server(io.get_executor(), service, in[0], out[0], {.max_waiting_answers = 1024});
    served = server.serve().has_value();
  });

  // Each request takes 41 to 46 bytes, over 4 MB in all, far more than the buffers and the waiting
  // answers can hold. Taking all of it would mean reading without bound.
  constexpr int kRequests = 100'000;
  std::string input = kInit;
  for (int i = 0; i < kRequests; ++i)
    input += R"({"jsonrpc":"2.0","id":)" + std::to_string(i + 2) +
             R"(,"method":"ping"})"
             "\n";
  // With a non-blocking end a full buffer shows as EAGAIN; a blocking write would hang this
  // thread, since no one reads the answers yet.
  ASSERT_EQ(fcntl(in[1], F_SETFL, O_NONBLOCK), 0);
  std::string_view rest = input;
  bool stalled = false;
  while (!rest.empty()) {
    const ssize_t n = write(in[1], rest.data(), rest.size());
    if (n > 0) {
      // A write may stop in the middle of a request. `rest` keeps the exact position, so the
      // stream goes on unbroken after the stall.
      rest.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    ASSERT_TRUE(n < 0 && errno == EAGAIN);
    // A server that still reads makes room again soon; one that waits for the
    // client to take its answers never does.
    pollfd p{in[1], POLLOUT, 0};
    if (poll(&p, 1, 1000) == 0) {
      stalled = true;
      break;
    }
  }
  EXPECT_TRUE(stalled) << "all " << kRequests << " requests were taken while no answer was read";

  // Once the client reads, the rest goes through and every request is answered.
  std::string text;
  // Started only now, as the stall depends on no answer being read before.
  std::thread reader([&] {
    char buf[65536];
    ssize_t n;
    while ((n = read(out[1], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  });
  // Clears the non-blocking flag, so the writes below wait for room and any result of zero or less
  // is a real failure.
  ASSERT_EQ(fcntl(in[1], F_SETFL, 0), 0);
  while (!rest.empty()) {
    const ssize_t n = write(in[1], rest.data(), rest.size());
    ASSERT_GT(n, 0);
    rest.remove_prefix(static_cast<size_t>(n));
  }
  close(in[1]);
  serving.join();
  work.reset();
  worker.join();
  close(out[0]);
  reader.join();
  close(in[0]);
  close(out[1]);
  EXPECT_TRUE(served);
  // One answer for each ping and one for initialize: the stall delayed requests but dropped none.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kRequests + 1);
}

// Answers larger than the output takes at once, from several handler
// threads: each goes out whole, never interleaved with another.
TEST(Server, AnswersTheOutputTakesInPartsStayWhole) {
  class BigAnswers : public EchoService {
   public:
    asio::awaitable<Outcome> call_tool(CallToolParams params) override {
      // The padding repeats the last letter of the name, so a piece of another answer inside it
      // shows up as a different letter.
      co_return std::string(R"({"called":")") + params.name + R"(","pad":")" +
          std::string(50'000, params.name.back()) + "\"}";
    }
  };
  int in[2], out[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, in), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, out), 0);
  const int small = 4096;
  setsockopt(out[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  constexpr int kCalls = 300;
  std::string input = kInit;
  for (int i = 0; i < kCalls; ++i)
    input += R"({"jsonrpc":"2.0","id":)" + std::to_string(i + 2) +
             R"(,"method":"tools/call","params":{"name":"t)" + std::string(1, 'a' + i % 26) +
             "\"}}\n";
  std::thread feeding([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      const ssize_t n = write(in[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    close(in[1]);
  });
  std::string text;
  std::thread reader([&] {
    char buf[1000];  // less than an answer: every answer is taken in parts
    ssize_t n;
    while ((n = read(out[1], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  });
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  std::vector<std::thread> workers;
  // Four threads run the handlers side by side, so several finished answers compete for the output
  // at once.
  for (int i = 0; i < 4; ++i) workers.emplace_back([&io] { io.run(); });
  BigAnswers service;
  {
    Server server(io.get_executor(), service, in[0], out[0]);
    EXPECT_TRUE(server.serve().has_value());
  }
  work.reset();
  for (auto& w : workers) w.join();
  feeding.join();
  close(out[0]);
  reader.join();
  close(in[0]);
  close(out[1]);

  std::set<std::string> ids;
  size_t at = 0, nl;
  while ((nl = text.find('\n', at)) != std::string::npos) {
    const std::string line = text.substr(at, nl - at);
    at = nl + 1;
    const auto id_at = line.find(R"("id":)");
    ASSERT_NE(id_at, std::string::npos);
    // Skips the five characters of `"id":` and takes all up to the next comma: `"id":17,` gives
    // 17.
    const std::string id = line.substr(id_at + 5, line.find(',', id_at) - id_at - 5);
    ids.insert(id);
    if (id == "1") continue;
    // `"called":"t` is 11 characters long, so this is the letter after the `t`, the one the
    // padding must consist of.
    const char name = line[line.find(R"("called":"t)") + 11];
    // The padding starts 7 characters after the start of `"pad":"`. The first character that
    // differs from the letter must be the quote of the closing `"}}`, three from the end of the
    // line.
    EXPECT_EQ(line.find_first_not_of(name, line.find(R"("pad":")") + 7),
              line.size() - std::string_view(R"("}})").size())
        << "answer " << id << " is not whole";
  }
  // Nothing may follow the last line feed, so no answer was cut off at the end.
  EXPECT_EQ(at, text.size());
  // 300 calls and the initialize request make 301 different ids, so no answer is missing.
  EXPECT_EQ(ids.size(), static_cast<size_t>(kCalls + 1));
}

}  // namespace
}  // namespace qv::mcp::rpc
