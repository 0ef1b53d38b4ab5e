#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <gtest/gtest.h>

#include "qv/test_child/child_process.h"
#include "qv/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qv::test_child::ChildProcess;

// --help prints the usage; what looks like an option, or an empty folder,
// is refused. Nothing is installed either way.
TEST(StandInDesktopInstall, AnswersHelpRefusesWhatLooksLikeAnOptionAndInstallsNothing) {
  const qv::testing::TempDir dir;
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());  // the child runs where a folder "--help" would go
  struct Case {
    const char* arg;
    int status;
    std::optional<std::string> first_line;
  };
  const Case cases[] = {
      {"--help", 0, "usage: stand-in-desktop-install DIR"},
      {"-h", 0, "usage: stand-in-desktop-install DIR"},
      {"--force", 2, std::nullopt},  // no executable printed
      {"", 2, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    auto child = ChildProcess::spawn(QV_STAND_IN_DESKTOP_INSTALL, {c.arg});
    ASSERT_TRUE(child);
    EXPECT_EQ(child->read_line(), c.first_line);
    EXPECT_EQ(child->wait(), c.status);
  }
  fs::current_path(cwd);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
