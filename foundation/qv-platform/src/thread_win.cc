#include "qv/platform/thread.h"

#include <system_error>
#include <thread>
#include <utility>

namespace qv::platform {

// The Windows scheduler dispatches a new thread to an idle processor of
// its own choosing; nothing has to be asked for.
bool start_thread_beside_caller(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace qv::platform
