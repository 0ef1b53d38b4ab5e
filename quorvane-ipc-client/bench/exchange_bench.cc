// One exchange over the SDK pipe against the stand-in desktop application
// (connect, verify the server, chunked frames both ways), beside a plain
// Unix-socket echo of the same bytes (connect, length-prefixed write, read
// back) in the same run. The exchange benchmarks report `vs_echo`, their time
// per exchange over the echo's.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "qv/ipc_client/pipe_exchange.h"
#include "qv/platform/pipe.h"
#include "qv/platform/setup.h"
#include "qv/stand_in/launcher.h"

namespace {

namespace fs = std::filesystem;
using Socket = asio::local::stream_protocol::socket;
constexpr std::string_view kEchoPipe = R"(\\.\pipe\qv-bench-echo)";

std::map<std::int64_t, double> g_echo_seconds;  // message size -> seconds per echo

struct Machine {
  Machine() {
    std::string tmpl = (fs::temp_directory_path() / "qv-ipc-bench-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    qv::platform::set_pipe_directory(dir / "pipes");
  }
  ~Machine() { fs::remove_all(dir); }
  fs::path dir;
};
Machine& machine() {
  static Machine m;
  return m;
}

void serve_echo(qv::platform::PipeListener& listener, const std::atomic<bool>& stop) {
  while (true) {
    asio::error_code ec;
    Socket s = listener.acceptor().accept(ec);
    if (ec || stop) return;
    std::uint8_t header[4];
    if (asio::read(s, asio::buffer(header), ec); ec) continue;
    const std::size_t n = header[0] | header[1] << 8 | header[2] << 16 | std::size_t{header[3]} << 24;
    std::vector<std::uint8_t> bytes(n);
    if (asio::read(s, asio::buffer(bytes), ec); ec) continue;
    asio::write(s, asio::buffer(bytes), ec);
  }
}

void BM_UnixSocketEcho(benchmark::State& state) {
  machine();
  asio::io_context io;
  auto listener = qv::platform::PipeListener::create(io.get_executor(), kEchoPipe);
  if (!listener) return state.SkipWithError("cannot listen");
  std::atomic<bool> stop = false;
  std::thread server(serve_echo, std::ref(*listener), std::cref(stop));
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> message(n, 0x5a);
  std::vector<std::uint8_t> back(n);
  std::uint8_t header[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                            static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Socket s(io);
    if (!qv::platform::connect_pipe(s, kEchoPipe)) return state.SkipWithError("connect failed");
    asio::write(s, asio::buffer(header));
    asio::write(s, asio::buffer(message));
    asio::read(s, asio::buffer(back));
    benchmark::DoNotOptimize(back.data());
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  g_echo_seconds[state.range(0)] = spent.count() / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n * 2));
  // Wake the accept with one last connection, which ends the thread.
  stop = true;
  Socket wake(io);
  (void)qv::platform::connect_pipe(wake, kEchoPipe);
  server.join();
}

void BM_SdkPipeExchange(benchmark::State& state) {
  auto app = qv::stand_in::StandInDesktop::start(machine().dir, R"({"sdk":{"rules":[{"answer":{"echo":true}}]}})");
  if (!app) return state.SkipWithError("stand-in did not start");
  const auto n = static_cast<std::size_t>(state.range(0));
  const qv::SecretBuffer message(std::vector<std::uint8_t>(n, 0x5a));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto answer = qv::ipc_client::pipe_exchange(qv::ipc_client::kSdkPipeName, message.clone());
    if (!answer || answer->size() != n) return state.SkipWithError("exchange failed");
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  const double per = spent.count() / static_cast<double>(state.iterations());
  if (auto echo = g_echo_seconds.find(state.range(0)); echo != g_echo_seconds.end())
    state.counters["vs_echo"] = per / echo->second;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n * 2));
}

// The echo runs first so that each exchange can be set against it.
BENCHMARK(BM_UnixSocketEcho)->Arg(1024)->Arg(1024 * 1024);
BENCHMARK(BM_SdkPipeExchange)->Arg(1024)->Arg(1024 * 1024);

}  // namespace
BENCHMARK_MAIN();
