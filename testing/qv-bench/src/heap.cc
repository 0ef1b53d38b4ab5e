/*
 * Replaces the process's malloc family with wrappers that forward to glibc and keep a running
 * total of live bytes and its peak. A HeapPeak resets those totals and switches counting on, and
 * its destructor switches it off. The totals are global, so two overlapping HeapPeak objects would
 * disturb each other.
 */
#include "qv/bench/heap.h"

#include <malloc.h>

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#define QV_BENCH_COUNT_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_BENCH_COUNT_HEAP 0
#endif
#endif
#ifndef QV_BENCH_COUNT_HEAP
#define QV_BENCH_COUNT_HEAP 1
#endif

namespace {
// Live bytes since counting began; a block allocated before and freed while
// counting makes it dip below zero, which is why the peak is taken of it.
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};
std::atomic<bool> g_count{false};
}  // namespace

#if QV_BENCH_COUNT_HEAP
// glibc's own entry points: calling malloc from the wrappers would recurse.
extern "C" void* __libc_malloc(size_t);
extern "C" void __libc_free(void*);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
namespace {
inline void add(void* p) {
  if (p == nullptr || !g_count.load(std::memory_order_relaxed)) return;
  const long long live = g_live += static_cast<long long>(malloc_usable_size(p));
  long long peak = g_peak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends once this thread stores its value or another
  // has stored one at least as high.
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
}
inline void sub(void* p) {
  if (p == nullptr || !g_count.load(std::memory_order_relaxed)) return;
  g_live -= static_cast<long long>(malloc_usable_size(p));
}
}  // namespace
extern "C" {
void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  add(p);
  return p;
}
void free(void* p) {
  // The size must be read while the block is still allocated.
  sub(p);
  __libc_free(p);
}
void* calloc(size_t a, size_t b) {
  void* p = __libc_calloc(a, b);
  add(p);
  return p;
}
void* realloc(void* q, size_t n) {
  // Taken off first, since a successful realloc may free q. Growing 100 bytes to 200 thus peaks at
  // 200, not 300.
  sub(q);
  void* p = __libc_realloc(q, n);
  if (p != nullptr) {
    add(p);
  } else if (n != 0) {
    // A failed realloc leaves q allocated, so it counts again; with n zero, glibc has freed it.
    add(q);
  }
  return p;
}
void* memalign(size_t a, size_t n) {
  void* p = __libc_memalign(a, n);
  add(p);
  return p;
}
void* aligned_alloc(size_t a, size_t n) {
  void* p = __libc_memalign(a, n);
  add(p);
  return p;
}
int posix_memalign(void** r, size_t a, size_t n) {
  void* p = __libc_memalign(a, n);
  if (p == nullptr) return 12;  // ENOMEM
  add(p);
  *r = p;
  return 0;
}
}
#endif

namespace qv::bench {

bool counting() { return QV_BENCH_COUNT_HEAP != 0; }

HeapPeak::HeapPeak() {
  g_live = 0;
  g_peak = 0;
  g_count = true;
}
HeapPeak::~HeapPeak() { g_count = false; }
long long HeapPeak::bytes() const { return g_peak.load(); }

}  // namespace qv::bench
