// The host program end to end: a stand-in browser starts it, the stand-in
// desktop application serves its pipe.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "qv/stand_in/browser.h"
#include "qv/stand_in/launcher.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qv::stand_in::BrowserDriver;
using qv::stand_in::StandInDesktop;

// One of the maker's Chromium origins.
constexpr const char* kOrigin = "chrome-extension://kjdeiihifjdobcmlnojecaddjnfikkcd/";

const char* kLockStateScript = R"({"host":{"rules":[
  {"match":{"invocation":"NmLockState"},"reply":[{"json":{"type":"Success","content":{"callbackId":"$callbackId",
    "response":{"type":"NmLockState","content":{"lockState":"Unlocked"}},"browser_state":{"type":"Known"}}}}]}
]}})";

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short: pipe names become socket paths, which are limited to 107 bytes.
    static int n = 0;
    dir_ = fs::temp_directory_path() / ("qvh-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(HostTest, RelaysOneRequestAndEndsWithItsInput) {
  auto app = StandInDesktop::start(dir_, kLockStateScript);
  ASSERT_TRUE(app);
  auto host = qv::stand_in::install_host(dir_);
  ASSERT_TRUE(host) << host.error();
  auto browser = qv::stand_in::install_browser(dir_, "Google LLC");
  ASSERT_TRUE(browser) << browser.error();

  auto driver = BrowserDriver::start(*browser, {*host, kOrigin});
  ASSERT_TRUE(driver);
  ASSERT_TRUE(driver->send(R"({"callbackId":1,"invocation":{"type":"NmLockState"}})"));
  EXPECT_EQ(driver->read_frame(20s),
            R"({"type":"Success","content":{"callbackId":1,"response":{"type":"NmLockState","content":{"lockState":"Unlocked"}},"browser_state":{"type":"Known"}}})");
  driver->close_input();
  EXPECT_EQ(driver->wait_exit(20s), 0);
}

}  // namespace
