#include "qv/install/launch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "qv/testing/matchers.h"
#include "qv/testing/temp_dir.h"

namespace qv::install {
namespace {

namespace fs = std::filesystem;
using qv::testing::IsOk;
using Kind = StartFailure::Kind;

class LaunchTest : public ::testing::Test {
 protected:
  fs::path app() const { return dir_ / kAppExecutableName; }
  void app_script(const std::string& body) {
    std::ofstream(app()) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(app(), fs::perms::owner_all);
  }
  // The kind and exit code of a failed start, or "started".
  static std::string outcome(const Status<StartFailure>& started) {
    if (started) return "started";
    switch (started.error().kind) {
      case Kind::kNotStarted:
        return "not started";
      case Kind::kExited:
        return "exited " + std::to_string(started.error().exit_code);
      case Kind::kStatusUnknown:
        return "status unknown";
    }
    return "";
  }
  qv::testing::TempDir temp_;
  const fs::path dir_ = temp_.path();
};

TEST_F(LaunchTest, NoApplicationNextToTheProgram) {
  EXPECT_EQ(find_desktop_app(dir_), std::nullopt);
}

TEST_F(LaunchTest, ADirectoryIsFoundButCannotStart) {
  fs::create_directory(app());
  EXPECT_EQ(find_desktop_app(dir_), app());
  EXPECT_NE(outcome(start_desktop_app(app(), {})), "started");
}

TEST_F(LaunchTest, AnImmediateExitIsAFailureWhateverItsCode) {
  for (const char* body : {"exit 0", "exit 3"}) {
    SCOPED_TRACE(body);
    app_script(body);
    EXPECT_EQ(outcome(start_desktop_app(app(), {})), std::string("exited ") + body[5]);
  }
}

TEST_F(LaunchTest, StartsDetachedWithTheArgumentsGiven) {
  // The script ends at once (a failure) unless its arguments and streams are
  // the expected ones; otherwise it stays a little and ends on its own.
  app_script(R"([ $# -eq 0 ] || exit 3
[ -t 0 ] && exit 4
exec sleep 2)");
  EXPECT_THAT(start_desktop_app(app(), {}), IsOk());
  EXPECT_EQ(outcome(start_desktop_app(app(), {"--silent"})), "exited 3");

  app_script(R"([ $# -eq 2 ] && [ "$1" = --silent ] && [ "$2" = --silent ] || exit 3
exec sleep 2)");
  EXPECT_THAT(start_desktop_app(app(), {"--silent", "--silent"}), IsOk());
}

TEST_F(LaunchTest, TheApplicationInheritsNoOtherDescriptor) {
  // A descriptor opened without close-on-exec, as a connection in flight on
  // another thread may be; the application ends at once when it has it.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::dup2(ends[1], 20), 20);
  app_script(R"([ -e /proc/$$/fd/20 ] && exit 5
exec sleep 2)");
  EXPECT_THAT(start_desktop_app(app(), {}), IsOk());
  ::close(20);
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace qv::install
