/*
 * Checks two path helpers: one compares folder names as plain text, the other searches upward
 * through a real temporary tree for a folder that exists.
 */
#include "qv/install/internal/paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "qv/testing/temp_dir.h"

namespace qv::install::internal {
namespace {

namespace fs = std::filesystem;

// There is no path clean-up before the comparison, so a caller must settle trailing separators
// itself. Accented letters that differ only in case count as different.
TEST(InstallPaths, FolderTextMatchFoldsAsciiCaseOnly) {
  struct Case {
    std::string_view a, b;
    bool same;
  };
  constexpr Case kCases[] = {
      {"/Users/Ann/AppData/Local/Quorvane/app/8", "/USERS/ANN/APPDATA/LOCAL/QUORVANE/APP/8", true},
      {"/x/Quorvane/app/8", "/x/quorvane/app/8", true},
      {"/x/Quorvane/app/8/", "/x/Quorvane/app/8", false},  // trailing separator
      {"/x/Quorvane/app/8", "/x/Quorvane/app/9", false},
      {"/x/\xC3\x89t\xC3\xA9", "/x/\xC3\xA9t\xC3\xA9", false},  // no folding beyond ASCII
      {"", "", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
    EXPECT_EQ(same_path_text_ascii_ci(c.a, c.b), c.same);
  }
}

// The start itself counts when it is a folder; a file or a missing part moves the search to its
// parent, so real/gone/deeper/x.exe ends at real. Links are followed to find out whether a folder
// is there, but the answer keeps the link's spelling: link/app, not real/app.
TEST(InstallPaths, NearestExistingFolderWalksUpAndFollowsLinks) {
  const qv::testing::TempDir dir;
  const fs::path& root = dir.path();
  fs::create_directories(root / "real" / "app");
  std::ofstream(root / "real" / "app" / "Quorvane.exe") << "x";
  fs::create_directory_symlink(root / "real", root / "link");
  fs::create_directory_symlink(root / "missing", root / "dangling");

  struct Case {
    fs::path start, expected;
  };
  const Case kCases[] = {
      {root / "real" / "app" / "Quorvane.exe", root / "real" / "app"},
      {root / "real" / "app", root / "real" / "app"},
      {root / "real" / "gone" / "deeper" / "x.exe", root / "real"},
      {root / "link" / "app" / "Quorvane.exe", root / "link" / "app"},
      {root / "dangling" / "x.exe", root},  // a link to nothing is no folder
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.start.string());
    EXPECT_EQ(nearest_existing_folder(c.start), c.expected);
  }
}

}  // namespace
}  // namespace qv::install::internal
