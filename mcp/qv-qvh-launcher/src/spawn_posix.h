// Internal: detached process start and a zero-time-out status check.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qv::qvh_launcher {

// Starts `path` with `args` in a session of its own (no controlling
// terminal, its own process group), all three standard streams on the null
// device, no other descriptor of ours, the working directory and environment
// inherited. -1 when the
// program could not be started (exec failures included).
pid_t spawn_detached(const std::string& path, const std::vector<std::string>& args);

enum class ProcessState { kRunning, kExited, kUnknown };
struct ProcessStatus {
  ProcessState state = ProcessState::kUnknown;
  int exit_code = 0;  // kExited: the exit status; a signal as 128 + its number
};
// Looks without waiting.
ProcessStatus process_status_now(pid_t pid);

}  // namespace qv::qvh_launcher
