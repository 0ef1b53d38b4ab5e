// File: qv/platform/process_heap.h
//
// The process heap: the allocator through which a library hands buffers to
// its host and takes buffers from it (on Windows GetProcessHeap with HeapAlloc
// and HeapFree, flags 0; on POSIX the C library's malloc and free, so a host
// frees an answer with free()).
//
//   void* p = qv::platform::process_heap_alloc(n);   // nullptr when out of memory
//   qv::platform::process_heap_free(p);              // nullptr is a no-op
#pragma once

#include <cstddef>

namespace qv::platform {

void* process_heap_alloc(std::size_t size) noexcept;
void process_heap_free(void* block) noexcept;

// Lets the C library's allocator keep at most `count` arenas for the
// process's threads, for a program whose few threads hand buffers to one
// another: what one frees another reuses. Only where the allocator has
// arenas (glibc); elsewhere nothing changes.
void limit_heap_arenas(int count) noexcept;

// Lets the C library's allocator keep up to `bytes` of freed memory, and take
// blocks below that size from its heap, for a program that frees and
// allocates buffers of the same size over and over: returned to the system at
// each free, their pages would be faulted in and zeroed afresh each time. Only
// where the allocator trims its heap that way (glibc); elsewhere nothing
// changes.
void keep_freed_heap(std::size_t bytes) noexcept;

}  // namespace qv::platform
