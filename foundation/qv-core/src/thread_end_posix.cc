#include <utility>
#include <vector>

#include "qv/thread_object.h"

namespace qv::internal {

namespace {

// The C library runs thread-storage destructors soundly here.
struct Ends {
  std::vector<std::pair<void*, void (*)(void*)>> list;
  ~Ends() {
    for (auto it = list.rbegin(); it != list.rend(); ++it) it->second(it->first);
  }
};

}  // namespace

void at_thread_end(void* object, void (*destroy)(void*)) {
  thread_local Ends ends;
  ends.list.emplace_back(object, destroy);
}

}  // namespace qv::internal
