#include "qv/platform/process_heap.h"

#include <windows.h>

namespace qv::platform {

void* process_heap_alloc(std::size_t size) noexcept {
  return HeapAlloc(GetProcessHeap(), 0, size == 0 ? 1 : size);
}

void process_heap_free(void* block) noexcept {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

// The process heap has no arenas to limit.
void limit_heap_arenas(int) noexcept {}

// The process heap keeps what is freed by its own rules.
void keep_freed_heap(std::size_t) noexcept {}

}  // namespace qv::platform
