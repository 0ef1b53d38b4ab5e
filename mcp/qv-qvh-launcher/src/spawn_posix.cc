#include "spawn_posix.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qv::qvh_launcher {

pid_t spawn_detached(const std::string& path, const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  // The creation flags of the start map to: DETACHED_PROCESS and
  // CREATE_NEW_PROCESS_GROUP -> a new session (no terminal, own group);
  // CREATE_BREAKAWAY_FROM_JOB -> not in our session, so not ended with it;
  // CREATE_DEFAULT_ERROR_MODE -> default signal dispositions and mask.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  for (int fd = 0; fd < 3; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // Nothing else of ours goes along: connections in flight on other threads,
  // log files, whatever a library opened without close-on-exec.
  if (posix_spawn_file_actions_addclosefrom_np(&actions, 3) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return -1;
  }

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

ProcessStatus process_status_now(pid_t pid) {
  int status = 0;
  const pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == 0) return {ProcessState::kRunning, 0};
  if (r != pid) return {ProcessState::kUnknown, 0};
  if (WIFEXITED(status)) return {ProcessState::kExited, WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return {ProcessState::kExited, 128 + WTERMSIG(status)};
  return {ProcessState::kUnknown, 0};
}

}  // namespace qv::qvh_launcher
