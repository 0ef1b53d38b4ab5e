// Cost of a log call: skipped below the maximum level, and written to a
// file, set against a bare write(2) of the same line to the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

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

double g_bare_write_seconds = 0;

// One write(2) per line of the bytes a log call writes, to the current log file.
void BM_BareWrite(benchmark::State& state) {
  const auto dir = bench_dir();
  qv::log::LogConfig config;
  config.log_dir = dir;
  std::string line;
  std::filesystem::path file;
  {
    auto handle = qv::log::start_logger(config);
    QV_LOG_INFO("request {} answered with {} bytes", 1000000, 1234);
    file = *handle->current_file();
    std::ifstream in(file);
    std::getline(in, line);
    line.push_back('\n');
  }
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      return state.SkipWithError("write failed");
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  g_bare_write_seconds = spent.count() / static_cast<double>(state.iterations());
  ::close(fd);
  state.SetItemsProcessed(state.iterations());
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BareWrite);

void BM_InfoToFile(benchmark::State& state) {
  const auto dir = bench_dir();
  qv::log::LogConfig config;
  config.log_dir = dir;
  auto handle = qv::log::start_logger(config);
  std::int64_t i = 1000000;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    QV_LOG_INFO("request {} answered with {} bytes", i, 1234);
    ++i;
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  if (g_bare_write_seconds > 0)
    state.counters["vs_bare_write"] =
        spent.count() / static_cast<double>(state.iterations()) / g_bare_write_seconds;
  state.SetItemsProcessed(state.iterations());
  handle = qv::Err(qv::log::StartFailure{});
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_InfoToFile);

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

BENCHMARK_MAIN();
