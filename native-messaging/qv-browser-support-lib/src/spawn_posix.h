// Internal: a detached start and a look at the started process without waiting.
#pragma once

#include <string>
#include <vector>

#include "qv/io_error.h"
#include "qv/result.h"

namespace qv::browser_support::internal {

// Starts `path` with `args` in a session of its own, the three standard
// streams on the null device; the child's process id or the start's error.
Result<int, IoError> spawn_detached(const std::string& path, const std::vector<std::string>& args);

enum class ChildState { kRunning, kExited, kUnknown };
struct ChildStatus {
  ChildState state = ChildState::kUnknown;
  int exit_code = 0;  // kExited: the exit status, a signal as 128 + its number
};
ChildStatus child_status_now(int pid);

}  // namespace qv::browser_support::internal
