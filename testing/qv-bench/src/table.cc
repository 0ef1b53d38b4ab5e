/*
 * Collects benchmark results as formatted rows and prints them after the benchmarks have run.
 * row() stores text in the table behind rows(), while fail() and the Watching reporter both set
 * g_failed, which run_main turns into the exit code. Rows are printed even after a failure, so the
 * exit code tells whether they count.
 */
#include "qv/bench/table.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace qv::bench {

namespace {

struct Row {
  std::string ours, anchor, ratio, goal;
};
// order lists the measures as they first appeared, since the map sorts by name; each entry in it
// has its row in by_measure.
struct Rows {
  std::vector<std::string> order;
  std::map<std::string, Row, std::less<>> by_measure;
};
Rows& rows() {
  static Rows r;
  return r;
}
bool g_failed = false;

std::string figure(double v, std::string_view unit) {
  char buf[64];
  // The magnitude picks the decimals, keeping about three digits: 123.4 gives "123", 12.34 "12.3",
  // 1.234 "1.23" and 0.01234 "0.0123".
  const double a = v < 0 ? -v : v;
  std::snprintf(buf, sizeof buf,
                a >= 100  ? "%.0f"
                : a >= 10 ? "%.1f"
                : a >= 1  ? "%.2f"
                          : "%.3g",
                v);
  std::string s(buf);
  if (!unit.empty()) s.append(" ").append(unit);
  return s;
}

// The display reporter of --benchmark_format, noting every run that ended
// with an error.
class Watching : public benchmark::BenchmarkReporter {
 public:
  Watching() : inner_(benchmark::CreateDefaultDisplayReporter()) {}
  bool ReportContext(const Context& context) override {
    // The library sets the streams on this outer reporter, so they are handed on before the inner
    // one prints.
    inner_->SetOutputStream(&GetOutputStream());
    inner_->SetErrorStream(&GetErrorStream());
    return inner_->ReportContext(context);
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.error_occurred) g_failed = true;
    inner_->ReportRuns(runs);
  }
  void Finalize() override { inner_->Finalize(); }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> inner_;
};

}  // namespace

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  // An even count averages the middle two: 1, 3, 5, 9 gives 4.
  return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

Medians alternate(int rounds, const std::function<double()>& ours,
                  const std::function<double()>& anchor) {
  rounds = std::max(rounds, 5);
  std::vector<double> a, b;
  for (int i = 0; i < rounds; ++i) {
    // With 7 rounds, ours goes first in four of them and anchor in three.
    if (i % 2 == 0) {
      a.push_back(ours());
      b.push_back(anchor());
    } else {
      b.push_back(anchor());
      a.push_back(ours());
    }
  }
  return {median(std::move(a)), median(std::move(b))};
}

void row(std::string_view measure, double ours, double anchor, std::string_view unit,
         std::string_view goal) {
  char ratio[32];
  // A zero anchor gives "0.00x" instead of dividing by zero.
  std::snprintf(ratio, sizeof ratio, "%.2fx", anchor != 0 ? ours / anchor : 0.0);
  Rows& r = rows();
  auto [it, added] = r.by_measure.try_emplace(std::string(measure));
  // A repeated measure keeps its first place in the order and only its figures are replaced.
  if (added) r.order.push_back(it->first);
  it->second = {figure(ours, unit), figure(anchor, unit), ratio, std::string(goal)};
}

void fail(std::string_view why) {
  // A string_view need not end in a null byte, so the length is passed as the precision.
  std::fprintf(stderr, "bench check failed: %.*s\n", static_cast<int>(why.size()), why.data());
  g_failed = true;
}

int run_main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  Watching reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const char* file = std::getenv("QV_BENCH_ROWS");
  // Opened to append, so several benchmark programs can add to one file. If it cannot be opened,
  // the rows still go to standard output.
  std::FILE* out = file != nullptr && *file != '\0' ? std::fopen(file, "a") : nullptr;
  for (const std::string& m : rows().order) {
    const Row& r = rows().by_measure.find(m)->second;
    std::printf("row: %s | %s | %s | %s | goal %s\n", m.c_str(), r.ours.c_str(), r.anchor.c_str(),
                r.ratio.c_str(), r.goal.c_str());
    if (out != nullptr)
      std::fprintf(out, "%s\t%s\t%s\t%s\t%s\n", m.c_str(), r.ours.c_str(), r.anchor.c_str(),
                   r.ratio.c_str(), r.goal.c_str());
  }
  if (out != nullptr) std::fclose(out);
  if (g_failed) std::fprintf(stderr, "a benchmark's check failed: its figures measured nothing\n");
  return g_failed ? 1 : 0;
}

}  // namespace qv::bench
