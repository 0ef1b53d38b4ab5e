// Cost of a log call: skipped below the maximum level, and written to a
// file, alternated with a bare write(2) of the same line to the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "qv/bench/table.h"
#include "qv/log/logger.h"

namespace {

std::filesystem::path bench_dir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qv-log-bench-XXXXXX").string();
  return ::mkdtemp(tmpl.data());
}

void BM_DisabledDebug(benchmark::State& state) {
  const auto dir = bench_dir();
  qv::log::LogConfig config;
  config.log_dir = dir;
  auto handle = qv::log::start_logger(config);  // info: debug is skipped
  int value = 7;
  for (auto _ : state) {
    QV_LOG_DEBUG("value {} of {}", value, "x");
    benchmark::DoNotOptimize(value);
  }
  handle = qv::Err(qv::log::StartFailure{});
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DisabledDebug);

// The file's last line.
std::string last_line(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  const std::streamoff from = std::max<std::streamoff>(0, size - 512);
  in.seekg(from);
  std::string tail(static_cast<std::size_t>(size - from), '\0');
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  if (!tail.empty() && tail.back() == '\n') tail.pop_back();
  return tail.substr(tail.rfind('\n') + 1);
}

// An info line to the log file, alternated with one write(2) of the same
// bytes to the same file; 20,000 lines a sample, medians of nine. After each
// sample of ours the file's last line must be the last one logged.
void BM_InfoToFile(benchmark::State& state) {
  constexpr int kLines = 20'000;
  const auto dir = bench_dir();
  qv::log::LogConfig config;
  config.log_dir = dir;
  auto handle = qv::log::start_logger(config);
  if (!handle) return state.SkipWithError("the logger did not start");
  std::int64_t i = 1000000;
  QV_LOG_INFO("request {} answered with {} bytes", i, 1234);
  const std::filesystem::path file = *handle->current_file();
  std::string line = last_line(file) + "\n";
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  auto logged = [&] {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kLines; ++k) QV_LOG_INFO("request {} answered with {} bytes", ++i, 1234);
    handle->flush();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    const std::string last = last_line(*handle->current_file());
    if (last.find("request " + std::to_string(i) + " answered with 1234 bytes") ==
        std::string::npos)
      qv::bench::fail("the last line logged is not in the file: " + last);
    return spent.count() / kLines;
  };
  auto written = [&] {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kLines; ++k)
      if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return qv::bench::fail("write failed"), 0.0;
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / kLines;
  };
  for (auto _ : state) {
    const auto m = qv::bench::alternate(9, logged, written);
    state.counters["ns"] = m.ours * 1e9;
    qv::bench::row("log line to the file (vs a bare write(2) of the line)", m.ours * 1e9,
                   m.anchor * 1e9, "ns", "<= 1.5x");
  }
  ::close(fd);
  handle = qv::Err(qv::log::StartFailure{});
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_InfoToFile)->Iterations(1)->UseRealTime();

// Batches of lines, each timed until it is in the file.
void BM_InfoToFileFlushed(benchmark::State& state) {
  const auto dir = bench_dir();
  qv::log::LogConfig config;
  config.log_dir = dir;
  auto handle = qv::log::start_logger(config);
  constexpr int kBatch = 100'000;
  std::int64_t i = 0;
  for (auto _ : state) {
    for (int k = 0; k < kBatch; ++k, ++i) QV_LOG_INFO("request {} answered with {} bytes", i, 1234);
    handle->flush();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  handle = qv::Err(qv::log::StartFailure{});
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_InfoToFileFlushed)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

QV_BENCH_MAIN();
