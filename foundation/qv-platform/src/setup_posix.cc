#include "qv/platform/setup.h"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "internal.h"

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

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

// The state directory holds the trust anchors, so a variable that moves it
// could swap in anyone's signer. Only builds made for testing (the test and
// demo scripts) let spawned peers inherit it; a normal build ignores it.
std::optional<std::string> test_machine_env(const char* name) {
#if QV_TEST_MACHINE
  return env(name);
#else
  (void)name;
  return std::nullopt;
#endif
}

std::filesystem::path home_directory() {
  if (auto h = env("HOME")) return *h;
  return "/";
}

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
  if (auto v = env("XDG_STATE_HOME")) return std::filesystem::path(*v) / "quorvane" / "machine";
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
  if (auto v = env("XDG_RUNTIME_DIR")) return std::filesystem::path(*v) / "quorvane-pipes";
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
