// File: qv/thread_object.h
//
// One object of a type per thread, made on the thread's first use and
// destroyed when the thread ends: use it instead of a `thread_local` object
// whose type has a destructor. With the Windows toolchain's emulated thread
// storage, such an object's storage can be freed before its destructor runs
// at thread exit, which then works on freed memory; here the thread's end
// hands the object itself to its destructor.
//
//   struct LineBuffer { fmt::memory_buffer text; };   // a type of its own
//   fmt::memory_buffer& line = qv::thread_object<LineBuffer>().text;
//
// Each use names a type of its own: two uses of one type share the object.
#pragma once

namespace qv {

namespace internal {
// Calls destroy(object) when the calling thread ends, after the objects
// registered later on that thread.
void at_thread_end(void* object, void (*destroy)(void*));
}  // namespace internal

template <class T>
T& thread_object() {
  thread_local T* object = nullptr;  // a plain pointer: nothing to destroy
  if (object == nullptr) {
    object = new T();
    internal::at_thread_end(object, [](void* p) { delete static_cast<T*>(p); });
  }
  return *object;
}

}  // namespace qv
