// File: qv/qvh_launcher/launcher.h
//
// Starts the Quorvane desktop application that sits next to the running
// program, detached and without standard streams, and checks that it did not
// end at once.
//
//   if (auto found = qv::qvh_launcher::find_desktop_app()) use(*found);
//   auto launched = qv::qvh_launcher::launch_desktop_app({.silent = false});
//   if (!launched) log("could not launch");   // kNotFound or kFailed
//
// Runs on the caller's thread and blocks it for about 50 ms when the
// application starts normally. Keeps no state.
#pragma once

#include <filesystem>
#include <optional>

#include "qv/result.h"

namespace qv::qvh_launcher {

inline constexpr const char* kDesktopAppFileName = "Quorvane.exe";

struct LaunchOptions {
  bool silent = false;  // start with the single argument "--silent"
};

enum class LaunchError { kNotFound, kFailed };

// `Quorvane.exe` in the directory of the running executable, when its
// metadata can be read (links followed); nothing otherwise. `program_dir`
// stands in for that directory (tests).
std::optional<std::filesystem::path> find_desktop_app(
    const std::optional<std::filesystem::path>& program_dir = std::nullopt);

Status<LaunchError> launch_desktop_app(
    LaunchOptions options, const std::optional<std::filesystem::path>& program_dir = std::nullopt);

}  // namespace qv::qvh_launcher
