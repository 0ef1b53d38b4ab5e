// Tree building of a browser page-details message against nlohmann::json.
// Prints throughput ratios and tree memory per input byte at the end.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "qv/json/reader.h"
#include "qv/json/writer.h"

// Live heap bytes, to measure what a tree holds.
namespace {
std::atomic<long long> g_live{0};
}  // namespace

// The counting allocator pairs malloc with free behind operator new/delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  g_live += static_cast<long long>(n);
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  char* b = static_cast<char*>(p) - 16;
  g_live -= static_cast<long long>(*reinterpret_cast<size_t*>(b));
  std::free(b);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

// A page-details message as the browser extension sends it: many form
// fields with their attributes, some texts with escapes.
std::string page_message(size_t target) {
  std::mt19937 rng(42);
  auto word = [&](int len) {
    std::string s;
    for (int i = 0; i < len; ++i) s += static_cast<char>('a' + rng() % 26);
    return s;
  };
  qv::json::Value fields = qv::json::Value::array();
  std::string out;
  size_t i = 0;
  auto build = [&]() {
    qv::json::Value details = qv::json::Value::object();
    details.append("documentUUID", qv::json::Value::string("9f1c7a2e-55b1-4f7e-a2c4-1b2c3d4e5f60"));
    details.append("title", qv::json::Value::string("Sign in \xe2\x80\x93 Example \"Bank\""));
    details.append("url",
                   qv::json::Value::string("https://login.example.com/auth/signin?next=%2Fhome"));
    details.append("documentUrl", qv::json::Value::string("https://login.example.com/auth/signin"));
    details.append("fields", fields);
    details.append("collectedTimestamp", qv::json::Value::u64(1734567890123));
    qv::json::Value content = qv::json::Value::object();
    content.append("pageDetails", std::move(details));
    content.append("frameId", qv::json::Value::u64(0));
    qv::json::Value inv = qv::json::Value::object();
    inv.append("type", qv::json::Value::string("NmCollectedPageDetails"));
    inv.append("content", std::move(content));
    qv::json::Value msg = qv::json::Value::object();
    msg.append("callbackId", qv::json::Value::u64(17));
    msg.append("invocation", std::move(inv));
    return qv::json::to_json(msg);
  };
  while (out.size() < target) {
    qv::json::Value f = qv::json::Value::object();
    f.append("opid", qv::json::Value::string("__" + std::to_string(i)));
    f.append("elementNumber", qv::json::Value::u64(i));
    f.append("htmlID", qv::json::Value::string(word(8)));
    f.append("htmlName", qv::json::Value::string(word(10)));
    f.append("htmlClass", qv::json::Value::string("form-control " + word(6)));
    f.append("tabindex", rng() % 2 ? qv::json::Value::i64(-1) : qv::json::Value::u64(rng() % 20));
    f.append("title", qv::json::Value::string(i % 7 == 0 ? "Caf\xc3\xa9 \"menu\"\n" : word(12)));
    f.append("label-tag", qv::json::Value::string(word(9)));
    f.append("label-left", qv::json::Value::string(word(7)));
    f.append("placeholder", qv::json::Value::string("Enter your " + word(8)));
    f.append("type", qv::json::Value::string(i % 3 ? "text" : "password"));
    f.append("value", qv::json::Value::string(""));
    f.append("visible", qv::json::Value::boolean(true));
    f.append("viewable", qv::json::Value::boolean(rng() % 2));
    f.append("autoCompleteType", qv::json::Value::string(i % 3 ? "username" : "current-password"));
    qv::json::Value rect = qv::json::Value::object();
    rect.append("x", qv::json::Value::f64(12.5 + static_cast<double>(rng() % 400)));
    rect.append("y", qv::json::Value::f64(static_cast<double>(rng() % 900) / 3.0));
    rect.append("width", qv::json::Value::u64(240));
    rect.append("height", qv::json::Value::u64(32));
    f.append("rect", std::move(rect));
    qv::json::Value data = qv::json::Value::object();
    data.append("data-testid", qv::json::Value::string(word(6)));
    data.append("data-qa", qv::json::Value::string(word(5)));
    f.append("dataAttributes", std::move(data));
    qv::json::Value opts = qv::json::Value::array();
    for (int k = 0; k < 3; ++k) opts.push_back(qv::json::Value::string(word(5)));
    f.append("selectInfo", std::move(opts));
    fields.push_back(std::move(f));
    ++i;
    if (i % 16 == 0) out = build();
  }
  return build();
}

const std::string& message(size_t target) {
  static std::map<size_t, std::string> cache;
  auto& s = cache[target];
  if (s.empty()) s = page_message(target);
  return s;
}

void BM_QvTree(benchmark::State& state) {
  const std::string& text = message(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    qv::json::Reader r(text);
    auto v = r.read_document();
    if (!v) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  long long before = g_live;
  qv::json::Value tree;
  {
    qv::json::Reader r(text);
    tree = r.read_document().value();
  }
  state.counters["tree_bytes_per_input_byte"] =
      static_cast<double>(g_live - before) / static_cast<double>(text.size());
  state.counters["input_bytes"] = static_cast<double>(text.size());
}

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& text = message(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  long long before = g_live;
  nlohmann::json tree = nlohmann::json::parse(text);
  state.counters["tree_bytes_per_input_byte"] =
      static_cast<double>(g_live - before) / static_cast<double>(text.size());
  state.counters["input_bytes"] = static_cast<double>(text.size());
}

BENCHMARK(BM_QvTree)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NlohmannParse)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond);

// Tree of one object with n distinct keys, repeated keys merged: grows
// linearly (per-key time stays flat from 1k to 100k keys).
void BM_ObjectWithManyKeys(benchmark::State& state) {
  std::string text = "{";
  for (int64_t i = 0; i < state.range(0); ++i) text += "\"key" + std::to_string(i) + "\":1,";
  text.back() = '}';
  for (auto _ : state) {
    qv::json::Reader r(text);
    auto v = r.read_document();
    if (!v) return state.SkipWithError("parse failed");
    v->merge_repeated_keys();
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObjectWithManyKeys)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond);

// Remembers each run's time to print the ratio against the baseline.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* arg : {"102400", "1048576"}) {
      auto q = times_.find(std::string("BM_QvTree/") + arg);
      auto n = times_.find(std::string("BM_NlohmannParse/") + arg);
      if (q != times_.end() && n != times_.end() && q->second > 0) {
        std::printf("tree building %s bytes: %.2fx the throughput of nlohmann::json::parse\n", arg,
                    n->second / q->second);
      }
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
