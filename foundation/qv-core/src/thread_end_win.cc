#include <windows.h>

#include <utility>
#include <vector>

#include "qv/thread_object.h"

namespace qv::internal {

namespace {

// A fiber-local slot's callback gets the slot's value itself when the thread
// ends, so nothing is read from the emulated thread storage then.
struct Ends {
  std::vector<std::pair<void*, void (*)(void*)>> list;
};

void WINAPI run_ends(void* p) {
  auto* ends = static_cast<Ends*>(p);
  if (ends == nullptr) return;
  for (auto it = ends->list.rbegin(); it != ends->list.rend(); ++it) it->second(it->first);
  delete ends;
}

// The slot is freed when this module is unloaded (a library may be): the
// system then runs the callback for each thread's objects, and never calls
// into the unloaded code afterwards.
struct Slot {
  DWORD index = FlsAlloc(run_ends);
  ~Slot() {
    if (index != FLS_OUT_OF_INDEXES) FlsFree(index);
  }
};

DWORD slot() {
  static const Slot s;
  return s.index;
}

}  // namespace

void at_thread_end(void* object, void (*destroy)(void*)) {
  const DWORD s = slot();
  // Without a slot the object lives as long as the process.
  if (s == FLS_OUT_OF_INDEXES) return;
  auto* ends = static_cast<Ends*>(FlsGetValue(s));
  if (ends == nullptr) {
    ends = new Ends;
    if (!FlsSetValue(s, ends)) {
      delete ends;
      return;
    }
  }
  ends->list.emplace_back(object, destroy);
}

}  // namespace qv::internal
