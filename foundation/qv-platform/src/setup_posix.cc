#include "qv/platform/emulation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "internal.h"
#include "qv/platform/known_folders.h"

namespace qv::platform {

namespace {

struct Config {
  std::mutex mu;
  std::optional<std::filesystem::path> state_dir;
  std::optional<std::filesystem::path> pipe_dir;
  std::map<std::uint32_t, std::uint32_t> sessions;
};

Config& config() {
  static Config c;
  return c;
}

#if QV_TEST_MACHINE
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}
#endif

// Variables that place the machine's state or the user's folders. Whoever
// starts a process sets its environment, so only builds made for testing
// (the test and demo scripts) read them, to let spawned peers inherit the
// emulated machine; a normal build takes the user's folders from the
// password database.
std::optional<std::string> test_machine_env(const char* name) {
#if QV_TEST_MACHINE
  return env(name);
#else
  (void)name;
  return std::nullopt;
#endif
}

std::filesystem::path home_directory() {
  if (auto h = test_machine_env("HOME")) return *h;
  if (auto h = internal::home_directory_of_uid(::geteuid())) return *h;
  return "/";
}

#if !QV_TEST_MACHINE
// The system's per-user runtime folder, when it is the user's own and
// private (what XDG_RUNTIME_DIR names in a login session).
std::optional<std::filesystem::path> user_runtime_directory() {
  std::filesystem::path dir = "/run/user/" + std::to_string(::geteuid());
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return std::nullopt;
  return dir;
}
#endif

}  // namespace

void set_state_directory(const std::filesystem::path& dir) {
  std::lock_guard lock(config().mu);
  config().state_dir = dir;
  ::setenv("QV_PLATFORM_STATE_DIR", dir.c_str(), 1);
}

std::filesystem::path state_directory() {
  std::lock_guard lock(config().mu);
  if (config().state_dir) return *config().state_dir;
  if (auto v = test_machine_env("QV_PLATFORM_STATE_DIR")) return *v;
  if (auto v = test_machine_env("XDG_STATE_HOME"))
    return std::filesystem::path(*v) / "quorvane" / "machine";
  return home_directory() / ".local" / "state" / "quorvane" / "machine";
}

void set_pipe_directory(const std::filesystem::path& dir) {
  std::lock_guard lock(config().mu);
  config().pipe_dir = dir;
  ::setenv("QV_PLATFORM_PIPE_DIR", dir.c_str(), 1);
}

std::filesystem::path pipe_directory() {
  std::lock_guard lock(config().mu);
  if (config().pipe_dir) return *config().pipe_dir;
  if (auto v = test_machine_env("QV_PLATFORM_PIPE_DIR")) return *v;
  if (auto v = test_machine_env("XDG_RUNTIME_DIR"))
    return std::filesystem::path(*v) / "quorvane-pipes";
#if !QV_TEST_MACHINE
  if (auto dir = user_runtime_directory()) return *dir / "quorvane-pipes";
#endif
  return std::filesystem::path("/tmp") / ("quorvane-pipes-" + std::to_string(::geteuid()));
}

bool assign_foreign_session(std::uint32_t pid, std::uint32_t session) {
  auto own = internal::real_session_id(static_cast<std::uint32_t>(::getpid()));
  if (own && *own == session) return false;
  std::lock_guard lock(config().mu);
  config().sessions[pid] = session;
  return true;
}

void clear_session_assignments() {
  std::lock_guard lock(config().mu);
  config().sessions.clear();
}

namespace internal {

std::optional<std::uint32_t> assigned_session(std::uint32_t pid) {
  std::lock_guard lock(config().mu);
  auto it = config().sessions.find(pid);
  if (it == config().sessions.end()) return std::nullopt;
  return it->second;
}

}  // namespace internal

}  // namespace qv::platform
