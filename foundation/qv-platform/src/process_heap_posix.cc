#include "qv/platform/process_heap.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdlib>

namespace qv::platform {

void* process_heap_alloc(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }

void process_heap_free(void* block) noexcept { std::free(block); }

void limit_heap_arenas(int count) noexcept {
#ifdef __GLIBC__
  mallopt(M_ARENA_MAX, count);
#else
  (void)count;
#endif
}

void keep_freed_heap(std::size_t bytes) noexcept {
#ifdef __GLIBC__
  // Fixing the trim threshold also fixes the mapping threshold, which would
  // otherwise rise with the blocks freed: both are set.
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes));
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(bytes));
#else
  (void)bytes;
#endif
}

}  // namespace qv::platform
