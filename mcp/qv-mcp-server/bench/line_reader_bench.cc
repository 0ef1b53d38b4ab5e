// Reading one long input line: the time per byte stays flat as the line grows
// (the reader neither refills its spare room nor rescans what it has seen).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "../src/line_io.h"

namespace {

void BM_OneLongLine(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0)) << 20;
  const std::string line = std::string(size, 'x') + "\n";
  for (auto _ : state) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return state.SkipWithError("socketpair");
    std::thread writer([&] {
      (void)qv::mcp::rpc::write_all(fds[1], line);
      close(fds[1]);
    });
    std::string got;
    {
      qv::mcp::rpc::LineReader reader(fds[0], std::size_t{1} << 30);
      if (reader.next(got) != qv::mcp::rpc::LineStatus::kLine || got.size() != size)
        state.SkipWithError("line not read");
    }
    writer.join();
    close(fds[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_OneLongLine)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
