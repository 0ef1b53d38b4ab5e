// Cost of a log call: skipped below the maximum level, and written to a file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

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

void BM_InfoToFile(benchmark::State& state) {
  const auto dir = bench_dir();
  qv::log::LogConfig config;
  config.log_dir = dir;
  auto handle = qv::log::start_logger(config);
  std::int64_t i = 0;
  for (auto _ : state) {
    QV_LOG_INFO("request {} answered with {} bytes", i, 1234);
    ++i;
  }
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
