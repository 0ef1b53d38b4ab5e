#include "qv/install/launch.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "qv/platform/process.h"

namespace qv::install {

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
  if (dir.empty()) return std::nullopt;
  std::filesystem::path app = dir / kAppExecutableName;
  std::error_code ec;
  const auto status = std::filesystem::status(app, ec);
  if (ec || !std::filesystem::exists(status)) return std::nullopt;
  return app;
}

Status<StartFailure> start_desktop_app(const std::filesystem::path& app,
                                       const std::vector<std::string>& args) {
  using Kind = StartFailure::Kind;
  auto child = platform::StartedProcess::start_detached(app.string(), args);
  if (!child) return Err(StartFailure{.kind = Kind::kNotStarted, .start_error = child.error()});
  using State = platform::StartedProcess::State;
  const auto first = child->status_now();
  if (first.state == State::kExited)
    return Err(StartFailure{.kind = Kind::kExited, .exit_code = first.exit_code});
  if (first.state == State::kUnknown)
    return Err(StartFailure{.kind = Kind::kStatusUnknown, .status_error = first.error});
  // The grace period in which a failed start shows.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto second = child->status_now();
  if (second.state == State::kExited)
    return Err(StartFailure{.kind = Kind::kExited, .exit_code = second.exit_code});
  return {};
}

}  // namespace qv::install
