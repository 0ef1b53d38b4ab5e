// File: qv/install/launch.h
//
// Starting the desktop application that sits beside the running program. It
// is started detached (a session of its own, the null device as its standard
// streams, no other handle inherited) and counts as started unless it ends
// within about 50 ms.
//
//   auto app = qv::install::find_desktop_app();   // beside the running program
//   if (!app) return not_found();
//   auto started = qv::install::start_desktop_app(*app, {"--silent"});
//   if (!started && started.error().kind == qv::install::StartFailure::Kind::kExited) ...
//
// Both run on the caller's thread; the start blocks it for about 50 ms. Keeps
// no state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qv/install/discovery.h"
#include "qv/io_error.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::install {

// The application's file in `program_dir` (the running executable's folder
// when none is given), when its metadata can be read (links followed).
std::optional<std::filesystem::path> find_desktop_app(
    const std::optional<std::filesystem::path>& program_dir = std::nullopt);

// Why a start failed: the process could not be made (start_error), it ended
// within the grace period (exit_code), or its state could not be read
// (status_error).
struct StartFailure {
  enum class Kind { kNotStarted, kExited, kStatusUnknown };
  Kind kind = Kind::kNotStarted;
  int exit_code = 0;
  std::optional<IoError> start_error;
  platform::WindowsError status_error;
};

Status<StartFailure> start_desktop_app(const std::filesystem::path& app,
                                       const std::vector<std::string>& args);

}  // namespace qv::install
