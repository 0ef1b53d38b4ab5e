// File: qv/startup/housekeeping.h
//
// Chores both programs run once at start, before their own tasks: take the
// executable out of error reporting, log one line describing how the desktop
// application is installed, and move the legacy per-user registry tree to its
// current place. Nothing here fails: every problem is logged and the next
// chore runs.
//
//   qv::startup::startup_housekeeping();                                // browser host
//   qv::startup::run_startup({.msi_answers_only_when_logged = false,   // another program
//                             .look_up_install_location = true}, std::nullopt);
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace qv::startup {

// How the two programs differ in the installer line.
struct StartupOptions {
  // The MSI line's policy answers are only read when info lines are logged.
  bool msi_answers_only_when_logged = true;
  // Look the install location of the running kind up (its result is unused,
  // but the look-up logs its own problems).
  bool look_up_install_location = false;
};

inline constexpr StartupOptions kBrowserHostStartup{.msi_answers_only_when_logged = true,
                                                    .look_up_install_location = false};

// The build's architecture label in the installer line.
inline constexpr std::string_view kArchitectureLabel = "x64";

// `data_directory` is accepted for the desktop application's profile folder;
// no chore uses it yet.
void run_startup(const StartupOptions& options,
                 const std::optional<std::filesystem::path>& data_directory);

inline void startup_housekeeping(
    const std::optional<std::filesystem::path>& data_directory = std::nullopt) {
  run_startup(kBrowserHostStartup, data_directory);
}

// Copies root/`from` over root/`to` and deletes `from` when the copy worked.
// An absent `from` is no error. Refuses an empty `from` (that would delete the
// whole root). Failures are logged.
void move_legacy_registry_tree(std::string_view from, std::string_view to);

}  // namespace qv::startup
