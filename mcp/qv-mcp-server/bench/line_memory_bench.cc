// Peak heap while the server serves one 64 MiB tools/call line whose
// arguments are small records, as a multiple of the line's size: the line
// as read, its routing, the call and its answer. The service counts the
// records it was handed, walking their text as a tool reading them from it
// would, and the answer carries the count: any other answer fails the bench.
// A binary of its own, since it counts every allocation of the process
// (qv/bench/heap.h).
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "qv/bench/heap.h"
#include "qv/bench/table.h"
#include "qv/json/reader.h"
#include "qv/mcp/protocol.h"

namespace {

using namespace qv::mcp::rpc;

// Answers a call with the number of records its arguments hold.
class CountingService : public Service {
 public:
  std::string get_info() override { return R"({"info":true})"; }
  Outcome list_resources() override { return std::string(R"({"resources":[]})"); }
  Outcome read_resource(std::string_view) override { return std::string("{}"); }
  Outcome list_tools() override { return std::string(R"({"tools":[]})"); }
  asio::awaitable<Outcome> call_tool(CallToolParams params) override {
    co_return R"({"records":)" + std::to_string(params.arguments ? count(*params.arguments) : -1) +
        "}";
  }

 private:
  // The elements of the member `records`, each skipped whole; -1 without one.
  static long long count(std::string_view arguments) {
    qv::json::Reader r(arguments);
    if (r.peek() != '{' || !r.begin_object()) return -1;
    for (;;) {
      auto key = r.next_key();
      if (!key || !*key) return -1;
      if (**key != "records") {
        if (!r.skip_value()) return -1;
        continue;
      }
      if (r.peek_value() != '[' || !r.begin_array()) return -1;
      long long n = 0;
      for (;;) {
        auto more = r.next_element();
        if (!more) return -1;
        if (!*more) return n;
        if (!r.skip_value()) return -1;
        ++n;
      }
    }
  }
};

constexpr size_t kLine = (size_t{64} << 20) - 1;  // with its newline, the longest line taken

// The line and the number of records it holds.
std::pair<std::string, size_t> call_line() {
  const std::string head =
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"count","arguments":{"records":[)";
  const std::string tail = "]}}}";
  std::string s = head;
  s.reserve(kLine + 1);
  size_t n = 0;
  for (;; ++n) {
    std::string r = R"({"a":)" + std::to_string(n % 10) + "}";
    if (s.size() + r.size() + 1 + tail.size() > kLine) break;
    if (n > 0) s += ',';
    s += r;
  }
  return {s + tail, n};
}

constexpr const char* kInit = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"
                              "\n"
                              R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                              "\n";

// A check of the timed work failed: no row, and the run fails.
void failed(benchmark::State& state, const std::string& why) {
  qv::bench::fail(why);
  state.SkipWithError("a check of the timed work failed");
}

// Serves the handshake and `line`; returns the answers written and the peak
// heap of serving (bytes).
std::pair<std::string, long long> serve_once(const std::string& line) {
  int in[2], out[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, in) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, out) != 0)
    return {"", 0};
  const std::string input = std::string(kInit) + line + "\n";
  std::thread writer([&] {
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
    char buf[65536];
    ssize_t n;
    while ((n = read(out[1], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  });
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  std::thread worker([&io] { io.run(); });
  CountingService service;
  long long peak = 0;
  {
    Server server(io.get_executor(), service, in[0], out[0]);
    qv::bench::HeapPeak counter;
    (void)server.serve();
    peak = counter.bytes();
  }
  work.reset();
  worker.join();
  writer.join();
  close(out[0]);
  reader.join();
  close(in[0]);
  close(out[1]);
  return {text, peak};
}

void BM_OneLineOfSmallRecordsPeakHeapRow(benchmark::State& state) {
  if (!qv::bench::counting()) {
    // Sanitizer builds: nothing is counted, so no row.
    state.SetLabel("heap not counted");
    for (auto _ : state) {
    }
    return;
  }
  const auto [line, records] = call_line();
  const std::string answer =
      R"({"jsonrpc":"2.0","id":2,"result":{"records":)" + std::to_string(records) + "}}\n";
  for (auto _ : state) {
    std::vector<double> peaks;
    for (int round = 0; round < 5; ++round) {
      auto [text, peak] = serve_once(line);
      // The handshake's answer, then the call's.
      const size_t nl = text.find('\n');
      if (nl == std::string::npos || text.substr(nl + 1) != answer)
        return failed(state, "the call was answered " + text.substr(0, 300));
      peaks.push_back(static_cast<double>(peak) / static_cast<double>(line.size()));
    }
    qv::bench::row("MCP 64 MiB line of small records, peak heap (vs its size)",
                   qv::bench::median(peaks), 1.0, "B/B", "<= 4x");
  }
}
BENCHMARK(BM_OneLineOfSmallRecordsPeakHeapRow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

QV_BENCH_MAIN();
