#include "spawn_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qv::browser_support::internal {

Result<int, IoError> spawn_detached(const std::string& path, const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0)
    return Err(IoError::from_errno(rc));
  if (int rc = posix_spawnattr_init(&attr); rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return Err(IoError::from_errno(rc));
  }
  // Detached and in a new process group: a session of its own, so that it
  // outlives the browser ending the host; default signal handling.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // The host's own streams carry the browser's channel: never inherited.
  for (int fd = 0; fd < 3; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Err(IoError::from_errno(rc));
  return static_cast<int>(pid);
}

ChildStatus child_status_now(int pid) {
  int status = 0;
  const pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == 0) return {ChildState::kRunning, 0};
  if (r != pid) return {ChildState::kUnknown, 0};
  if (WIFEXITED(status)) return {ChildState::kExited, WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return {ChildState::kExited, 128 + WTERMSIG(status)};
  return {ChildState::kUnknown, 0};
}

}  // namespace qv::browser_support::internal
