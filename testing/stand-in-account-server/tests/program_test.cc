// The stand-in account server as a program: what --trust-machine adds to a
// machine goes again when the server ends, and it touches no machine it was
// not given.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qv/test_child/child_process.h"
#include "qv/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qv::test_child::ChildProcess;

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class AccountServerProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path();
    // Whatever it would write without a machine lands in this home, not the user's.
    for (const char* name : kEnvironment) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    ::setenv("HOME", (root_ / "home").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }

  // Starts the server with --trust-machine and waits for its "ready" line:
  // its CA file.
  std::string start(std::optional<ChildProcess>& server) {
    auto child = ChildProcess::spawn(QV_STAND_IN_ACCOUNT_SERVER, {"--trust-machine"});
    if (!child) return {};
    server.emplace(std::move(*child));
    while (auto line = server->read_line()) {
      if (line->rfind("ready ", 0) == 0) return line->substr(line->rfind(' ') + 1);
    }
    return {};
  }

  static constexpr const char* kEnvironment[] = {"HOME", "XDG_STATE_HOME", "QV_PLATFORM_STATE_DIR"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
  qv::testing::TempDir dir_;
  fs::path root_;
};

TEST_F(AccountServerProgram, TrustMachineNeedsAMachineAndLeavesItAsItWas) {
  std::optional<ChildProcess> server;
  EXPECT_EQ(start(server), "");
  EXPECT_EQ(server->wait(), 2);
  EXPECT_FALSE(fs::exists(root_ / "home"));

  const fs::path machine = root_ / "machine";
  ::setenv("QV_PLATFORM_STATE_DIR", machine.c_str(), 1);
  const fs::path anchors = machine / "trust" / "tls-roots.pem";
  struct Case {
    const char* what;
    const char* anchors_before;  // null: no file
  };
  for (const Case& c : {Case{"no anchors before", nullptr}, Case{"an anchor before", "other\n"}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(machine);
    if (c.anchors_before != nullptr) {
      fs::create_directories(anchors.parent_path());
      std::ofstream(anchors) << c.anchors_before;
    }
    std::optional<ChildProcess> trusting;
    const std::string ca = start(trusting);
    ASSERT_NE(ca, "");
    const std::string pem = read_file(ca);
    ASSERT_NE(pem, "");
    EXPECT_NE(read_file(anchors).find(pem), std::string::npos);
    trusting->close_stdin();
    EXPECT_EQ(trusting->wait(), 0);
    if (c.anchors_before != nullptr) {
      EXPECT_EQ(read_file(anchors), c.anchors_before);
    } else {
      EXPECT_FALSE(fs::exists(anchors));
    }
    EXPECT_FALSE(fs::exists(fs::path(ca).parent_path()));
  }
}

}  // namespace
