/*
 * Finds the desktop application beside the running program, starts it, and decides from two looks
 * at the child whether the start held. launch_desktop_app gets its path from find_desktop_app, so
 * a missing file ends the call before any process is created. Each failure is logged here and
 * reaches the caller only as one of two error values.
 */
#include "qv/qvh_launcher/launcher.h"

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include "qv/platform/process.h"

#if __has_include("qv/log/log.h")
#include "qv/log/log.h"
// The prefix joins the format by literal concatenation, so the first argument must be a string
// literal.
#define LAUNCHER_LOG_INFO(...) QV_LOG_INFO("qv-qvh-launcher -- " __VA_ARGS__)
#define LAUNCHER_LOG_ERROR(...) QV_LOG_ERROR("qv-qvh-launcher -- " __VA_ARGS__)
#else
#define LAUNCHER_LOG_INFO(...) ((void)0)
#define LAUNCHER_LOG_ERROR(...) ((void)0)
#endif

namespace qv::qvh_launcher {

std::optional<std::filesystem::path> find_desktop_app(
    const std::optional<std::filesystem::path>& program_dir) {
  std::filesystem::path dir;
  if (program_dir) {
    dir = *program_dir;
  } else {
    auto self = platform::process_image_path(platform::ProcessHandle::current());
    if (!self) return std::nullopt;
    dir = std::filesystem::path(*self).parent_path();
  }
  // With an empty directory the join below would give a bare relative name, looked up in the
  // current directory.
  if (dir.empty()) return std::nullopt;
  std::filesystem::path app = dir / kDesktopAppFileName;
  std::error_code ec;
  const auto status = std::filesystem::status(app, ec);
  // Existence is the whole test: a directory of that name is returned too, and fails only at the
  // start.
  if (ec || !std::filesystem::exists(status)) return std::nullopt;
  return app;
}

Status<LaunchError> launch_desktop_app(LaunchOptions options,
                                       const std::optional<std::filesystem::path>& program_dir) {
  LAUNCHER_LOG_INFO("launching Quorvane desktop app");
  auto app = find_desktop_app(program_dir);
  if (!app) {
    LAUNCHER_LOG_ERROR("could not find Quorvane to launch");
    return Err(LaunchError::kNotFound);
  }
  LAUNCHER_LOG_INFO("spawning Quorvane from path lookup");
  std::vector<std::string> args;
  if (options.silent) args.emplace_back("--silent");
  auto child = platform::StartedProcess::start_detached(app->string(), args);
  if (!child) {
    LAUNCHER_LOG_ERROR("failed to spawn Quorvane process");
    return Err(LaunchError::kFailed);
  }
  using State = platform::StartedProcess::State;
  const auto first = child->status_now();
  // Any exit this early is a failure, code 0 included.
  if (first.state == State::kExited) {
    LAUNCHER_LOG_ERROR("Quorvane exited immediately with code {}", first.exit_code);
    return Err(LaunchError::kFailed);
  }
  if (first.state == State::kUnknown) {
    LAUNCHER_LOG_ERROR("failed to check spawned Quorvane process status");
    return Err(LaunchError::kFailed);
  }
  // Gives a child that starts and then quits time to show it; an exit after the second look goes
  // unnoticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto second = child->status_now();
  if (second.state == State::kExited) {
    LAUNCHER_LOG_ERROR("Quorvane exited immediately with code {}", second.exit_code);
    return Err(LaunchError::kFailed);
  }
  LAUNCHER_LOG_INFO("Quorvane spawned successfully");
  return {};
}

}  // namespace qv::qvh_launcher
