#include "qv/qvh_launcher/launcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "qv/testing/matchers.h"

namespace qv::qvh_launcher {
namespace {

namespace fs = std::filesystem;
using qv::testing::ErrorIs;
using qv::testing::IsOk;

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qv-launcher-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  void app_script(const std::string& body) {
    const fs::path p = dir_ / kDesktopAppFileName;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
  }
  fs::path dir_;
};

TEST_F(LauncherTest, NoApplicationNextToTheProgram) {
  EXPECT_EQ(find_desktop_app(dir_), std::nullopt);
  EXPECT_THAT(launch_desktop_app({}, dir_), ErrorIs(LaunchError::kNotFound));
}

TEST_F(LauncherTest, ADirectoryIsFoundButCannotStart) {
  fs::create_directory(dir_ / kDesktopAppFileName);
  EXPECT_EQ(find_desktop_app(dir_), dir_ / kDesktopAppFileName);
  EXPECT_THAT(launch_desktop_app({}, dir_), ErrorIs(LaunchError::kFailed));
}

TEST_F(LauncherTest, AnImmediateExitIsAFailureWhateverItsCode) {
  for (const char* body : {"exit 0", "exit 3"}) {
    SCOPED_TRACE(body);
    app_script(body);
    EXPECT_THAT(launch_desktop_app({}, dir_), ErrorIs(LaunchError::kFailed));
  }
}

TEST_F(LauncherTest, StartsDetachedWithTheRightArguments) {
  // The script ends at once (a failure) unless its arguments and streams are
  // the expected ones; otherwise it stays a little and ends on its own.
  app_script(R"([ $# -eq 0 ] || exit 3
[ -t 0 ] && exit 4
exec sleep 2)");
  EXPECT_THAT(launch_desktop_app({.silent = false}, dir_), IsOk());
  EXPECT_THAT(launch_desktop_app({.silent = true}, dir_), ErrorIs(LaunchError::kFailed));

  app_script(R"([ $# -eq 1 ] && [ "$1" = --silent ] || exit 3
exec sleep 2)");
  EXPECT_THAT(launch_desktop_app({.silent = true}, dir_), IsOk());
}

TEST_F(LauncherTest, TheApplicationInheritsNoOtherDescriptor) {
  // A descriptor opened without close-on-exec, as a connection in flight on
  // another thread may be; the application ends at once when it has it.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::dup2(ends[1], 20), 20);
  app_script(R"([ -e /proc/$$/fd/20 ] && exit 5
exec sleep 2)");
  EXPECT_THAT(launch_desktop_app({.silent = false}, dir_), IsOk());
  ::close(20);
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace qv::qvh_launcher
