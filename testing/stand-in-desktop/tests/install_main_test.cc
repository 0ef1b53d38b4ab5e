#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "qv/test_child/child_process.h"
#include "qv/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qv::test_child::ChildProcess;

TEST(StandInDesktopInstall, RefusesWhatLooksLikeAnOptionAndInstallsNothing) {
  const qv::testing::TempDir dir;
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());  // the child runs where a folder "--help" would go
  for (const char* arg : {"--help", "-h", ""}) {
    SCOPED_TRACE(arg);
    auto child = ChildProcess::spawn(QV_STAND_IN_DESKTOP_INSTALL, {arg});
    ASSERT_TRUE(child);
    EXPECT_EQ(child->read_line(), std::nullopt);  // no executable printed
    EXPECT_EQ(child->wait(), 2);
  }
  fs::current_path(cwd);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
