// File: qv/bench/table.h
//
// What a benchmark reports to scripts/bench: rows of measure, ours, anchor,
// ratio (ours over anchor) and goal. A benchmark checks the work it times;
// when a check fails it calls fail() (or State::SkipWithError), and the
// program ends nonzero, so a benchmark that measured nothing fails the run.
//
//   void BM_Exchange(benchmark::State& state) {
//     auto [ours, echo] = qv::bench::alternate(7, exchange_once, echo_once);
//     qv::bench::row("1 KB exchange, median", ours * 1e6, echo * 1e6, "us", "<= 1.5x");
//     for (auto _ : state) ...
//   }
//   QV_BENCH_MAIN();
//
// Rows are kept by measure (a benchmark function that runs several times
// leaves its last row) and printed when the benchmarks are done, to standard
// output and, when QV_BENCH_ROWS names a file, appended to it as
// tab-separated lines: measure, ours, anchor, ratio, goal.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace qv::bench {

// The median of `samples` (not empty).
double median(std::vector<double> samples);

struct Medians {
  double ours;
  double anchor;
};
// Runs `ours` and `anchor` in turn, `rounds` times each (at least five; the
// order swaps every round so neither always runs warm), each returning one
// sample (seconds, bytes, ...); returns the median of each.
Medians alternate(int rounds, const std::function<double()>& ours,
                  const std::function<double()>& anchor);

// One row of the table; `ours` and `anchor` in `unit`, the ratio is
// ours / anchor.
void row(std::string_view measure, double ours, double anchor, std::string_view unit,
         std::string_view goal);

// A check of the timed work failed: says why on standard error and makes the
// program end nonzero.
void fail(std::string_view why);

// Runs the registered benchmarks, then prints the rows. Nonzero when a
// benchmark skipped with an error or fail() was called.
int run_main(int argc, char** argv);

}  // namespace qv::bench

#define QV_BENCH_MAIN() \
  int main(int argc, char** argv) { return qv::bench::run_main(argc, argv); }
