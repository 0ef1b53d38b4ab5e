// File: qv/browser_support/desktop_app.h
//
// Whether the desktop application runs, and starting it. The application is
// `Quorvane.exe` beside the host's own executable; it is started with
// "--silent" twice as qv/install/launch.h starts it.
//
//   if (!qv::browser_support::desktop_app_is_running()) {
//     if (auto st = qv::browser_support::open_desktop_app(); !st) log(st.error().text());
//   }
//
// Both calls block the calling thread (the start for about 50 ms).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "qv/browser_support/errors.h"
#include "qv/result.h"

namespace qv::browser_support {

// The first process named Quorvane.exe (ASCII case ignored) is still active
// and its image carries a trusted signature of the maker. Failures count as
// not running and are logged.
bool desktop_app_is_running();

// <directory of the running executable>/Quorvane.exe.
Result<std::filesystem::path, AppError> desktop_app_path();
// Starts the application at `path` and looks at it twice within 50 ms.
Status<AppError> spawn_desktop_app(const std::filesystem::path& path);
// desktop_app_path, an existence check, then spawn_desktop_app.
Status<AppError> open_desktop_app();

}  // namespace qv::browser_support
