// File: qv/testing/signed_install.h
//
// Windows tests only (run under wine): the stand-in desktop application
// signed as the maker, installed as the per-user installation that the pipe
// clients' server checks expect (Quorvane.exe with the host beside it in
// %LOCALAPPDATA%\Quorvane\app\8, its uninstall key present), under a root
// trusted in the user's store. The signed programs are made at build time
// (target qv-wine-signed-programs, folder QV_WINE_SIGNED_DIR).
//
//   static void SetUpTestSuite() { qv::testing::install_signed_application(QV_WINE_SIGNED_DIR); }
//   static void TearDownTestSuite() { qv::testing::remove_signed_application(); }
//   ... start installed_application_dir() / "Quorvane.exe" --script ...
#pragma once

#include <filesystem>

namespace qv::testing {

// This user's LocalAppData folder; empty when the shell cannot say.
std::filesystem::path local_app_data();
// Where the per-user installation lives.
std::filesystem::path installed_application_dir();

// Trusts the build's test root, installs the signed programs of
// `signed_dir` and writes the uninstall key; a fatal test failure when any
// step fails.
void install_signed_application(const std::filesystem::path& signed_dir);
// Removes the installation and its key (the root stays trusted).
void remove_signed_application();

}  // namespace qv::testing
