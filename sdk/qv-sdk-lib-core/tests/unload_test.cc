// A host that signs in through the library, unloads it and keeps running.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "qv/test_child/child_process.h"
#include "qv/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qv::test_child::ChildProcess;

TEST(LibraryUnload, HostOutlivesTheUnloadAfterASignIn) {
  const qv::testing::TempDir dir;
  // The library trusts the stand-in's CA through this machine's anchors.
  ::setenv("QV_PLATFORM_STATE_DIR", (dir.path() / "machine").c_str(), 1);
  auto server = ChildProcess::spawn(QV_STAND_IN_ACCOUNT_SERVER, {"--trust-machine"});
  ASSERT_TRUE(server);
  std::optional<std::string> token;
  while (auto line = server->read_line()) {
    if (line->rfind("token ", 0) == 0 && !token) token = line->substr(line->rfind(' ') + 1);
    if (line->rfind("ready ", 0) == 0) break;
  }
  ASSERT_TRUE(token);
  auto host = ChildProcess::spawn(QV_SDK_HOST, {QV_SDK_LIBRARY, *token, "--unload"});
  ASSERT_TRUE(host);
  std::string said;
  while (auto line = host->read_line()) said += *line + "\n";
  EXPECT_EQ(host->wait(), 0) << said;
  EXPECT_EQ(said,
            "init_client (STL v1) answered 0: 0\n"
            "release_client(0) answered 0\n"
            "unloaded, still running\n");
  server->close_stdin();
  EXPECT_EQ(server->wait(), 0);
  ::unsetenv("QV_PLATFORM_STATE_DIR");
}

}  // namespace
