// File: qv/bench/heap.h
//
// The peak of live heap over a stretch of work, for memory rows. Linking
// qv-bench-heap interposes malloc and its kin for the whole process (the
// program's own code, its libraries and any shared library it loads), so a
// bench that counts is a binary of its own, and counts nothing in sanitizer
// builds (counting() is false there).
//
//   qv::bench::HeapPeak peak;
//   work();
//   double per_byte = static_cast<double>(peak.bytes()) / input.size();
#pragma once

#include <cstddef>

namespace qv::bench {

// Whether this build counts the heap at all.
bool counting();

// Counts from its construction: bytes() is the highest live heap reached
// since then, above what was live at the start (malloc_usable_size of each
// block). One at a time, any thread.
class HeapPeak {
 public:
  HeapPeak();
  ~HeapPeak();
  HeapPeak(const HeapPeak&) = delete;
  HeapPeak& operator=(const HeapPeak&) = delete;
  long long bytes() const;
};

}  // namespace qv::bench
