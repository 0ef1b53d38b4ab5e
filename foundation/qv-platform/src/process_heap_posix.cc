#include "qv/platform/process_heap.h"

#include <cstdlib>

namespace qv::platform {

void* process_heap_alloc(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }

void process_heap_free(void* block) noexcept { std::free(block); }

}  // namespace qv::platform
