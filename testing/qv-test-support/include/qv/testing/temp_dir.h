// File: qv/testing/temp_dir.h
//
// A fresh folder of this user's only (0700) under the system's temporary
// folder, removed with everything in it at the end of its scope (test-only).
//
//   qv::testing::TempDir dir;
//   platform::set_state_directory(dir.path() / "machine");
#pragma once

#include <filesystem>

namespace qv::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace qv::testing
