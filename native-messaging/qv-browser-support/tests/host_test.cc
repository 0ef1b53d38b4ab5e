// The host program end to end: a stand-in browser starts it, the stand-in
// desktop application serves its pipe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "qv/platform/desktop_emulation.h"
#include "qv/platform/emulation.h"
#include "qv/platform/known_folders.h"
#include "qv/platform/machine.h"
#include "qv/stand_in/browser.h"
#include "qv/stand_in/launcher.h"
#include "qv/testing/temp_dir.h"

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
    // Short enough: pipe names become socket paths, limited to 107 bytes.
    temp_.emplace();
    dir_ = temp_->path();
  }
  void TearDown() override {
    driver_.reset();
    app_.reset();
    temp_.reset();
  }

  // The stand-in application on `script`, the host beside it, and a browser
  // of `publisher` that starts the host with `args`.
  void start(const std::string& script, const std::string& publisher = "Google LLC",
             std::vector<std::string> args = {kOrigin}, std::vector<std::string> env = {}) {
    auto app = StandInDesktop::start(dir_, script);
    ASSERT_TRUE(app);
    app_.emplace(std::move(*app));
    auto host = qv::stand_in::install_host(dir_);
    ASSERT_TRUE(host) << host.error();
    host_ = *host;
    auto browser = qv::stand_in::install_browser(dir_, publisher);
    ASSERT_TRUE(browser) << browser.error();
    args.insert(args.begin(), host_);
    auto driver = BrowserDriver::start(*browser, args, env);
    ASSERT_TRUE(driver);
    driver_.emplace(std::move(*driver));
  }

  std::optional<std::string> next() { return driver_->read_frame(20s); }
  std::optional<int> end() {
    driver_->close_input();
    return driver_->wait_exit(20s);
  }
  void write_settings(const std::string& json) {
    const fs::path folder = dir_ / "local-app-data" / "Quorvane" / "settings";
    fs::create_directories(folder);
    std::ofstream(folder / "settings.json") << json;
  }

  std::optional<qv::testing::TempDir> temp_;
  fs::path dir_;
  std::string host_;
  std::optional<StandInDesktop> app_;
  std::optional<BrowserDriver> driver_;
};

// A NotificationModern written by the host: any time, UTC, 100 ns precision.
::testing::Matcher<std::optional<std::string>> host_notification(const std::string& content,
                                                                 const std::string& state) {
  return ::testing::Optional(::testing::MatchesRegex(
      "\\{\"type\":\"NotificationModern\",\"content\":\\{\"content\":" + content +
      ",\"browser_state\":" + state +
      ",\"timestamp\":\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]{1,7})?Z\"\\}"
      "\\}"));
}

TEST_F(HostTest, RelaysRequestsAnswersAndNotifications) {
  start(R"({"host":{
    "on_connect":[{"json":{"type":"Notification","content":{"type":"LockStateChanged","content":"Locked"}}}],
    "rules":[
      {"match":{"invocation":"NmLockState"},"reply":[{"json":{"type":"Success","content":{"callbackId":"$callbackId",
        "response":{"type":"NmLockState","content":{"lockState":"Unlocked"}},"browser_state":{"type":"Known"}}}}]},
      {"match":{"invocation":"NmOfflineStatus"},"reply":[{"json":{"unknown":true,"callbackId":"$callbackId"}},
        {"json":{"unknown":true}}, {"json":{"type":"NotificationModern","content":{"content":{"type":"AppQuit"},
        "browser_state":{"type":"Unknown"},"timestamp":"2026-01-02T03:04:05.5+01:30"}}}]}
    ]}})");
  ASSERT_TRUE(driver_->send(R"({"callbackId":1,"invocation":{"type":"NmLockState"}})"));
  // The greeting of the connection comes first, re-written from its decoded form.
  EXPECT_EQ(next(),
            R"({"type":"Notification","content":{"type":"LockStateChanged","content":"Locked"}})");
  EXPECT_EQ(
      next(),
      R"({"type":"Success","content":{"callbackId":1,"response":{"type":"NmLockState","content":{"lockState":"Unlocked"}},"browser_state":{"type":"Known"}}})");
  // Unknown JSON with a callbackId is answered UnknownInvocation, without one it is dropped.
  ASSERT_TRUE(driver_->send(R"({"callbackId":12,"invocation":{"type":"NmOfflineStatus"}})"));
  EXPECT_EQ(
      next(),
      R"({"type":"BrowserSupport","content":{"callbackId":12,"response":"UnknownInvocation","browser_state":{"type":"Known"}}})");
  EXPECT_EQ(
      next(),
      R"({"type":"NotificationModern","content":{"content":{"type":"AppQuit"},"browser_state":{"type":"Unknown"},"timestamp":"2026-01-02T03:04:05.5+01:30"}})");
  EXPECT_EQ(end(), 0);
}

TEST_F(HostTest, PipelinedLargeRequestsAreAllAnswered) {
  // Far more in flight than the pipe's buffers hold: the host keeps relaying
  // answers while a request's write waits for the application to read.
  const std::string pad(60'000, 'y');
  start(
      R"({"host":{"rules":[{"match":{"invocation":"NmNativeAutofill"},"reply":[{"json":{"type":"Success",
    "content":{"callbackId":"$callbackId","response":{"type":"NmNativeAutofill","content":{"type":"generatedPassword","content":")" +
      pad + R"("}}}}}]}]}})");
  constexpr int kRequests = 64;
  std::thread writer([this] {
    for (int id = 1; id <= kRequests; ++id)
      driver_->send(
          R"({"callbackId":)" + std::to_string(id) +
          R"(,"invocation":{"type":"NmNativeAutofill","content":{"type":"getResource","content":")" +
          std::string(60'000, 'x') + R"("}}})");
  });
  for (int id = 1; id <= kRequests; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(
        next(),
        R"({"type":"Success","content":{"callbackId":)" + std::to_string(id) +
            R"(,"response":{"type":"NmNativeAutofill","content":{"type":"generatedPassword","content":")" +
            pad + R"("}},"browser_state":{"type":"Known"}}})");
  }
  writer.join();
  EXPECT_EQ(end(), 0);
}

TEST_F(HostTest, UnknownBrowserMessageWithCallbackIdIsAnsweredByTheHost) {
  start(R"({"host":{"rules":[]}})");
  ASSERT_TRUE(driver_->send(R"({"callbackId":5,"invocation":{"type":"NoSuchThing"}})"));
  EXPECT_EQ(
      next(),
      R"({"type":"BrowserSupport","content":{"callbackId":5,"response":"UnknownInvocation","browser_state":{"type":"Known"}}})");
  EXPECT_EQ(end(), 0);
}

TEST_F(HostTest, ApplicationWithoutItsPipeIsNotRunning) {
  // The application runs (its process is there and signed) but serves no host
  // pipe: one attempt, no start, and the answer says it is not running.
  start(R"({"sdk":{"rules":[]}})");
  ASSERT_TRUE(driver_->send(R"({"callbackId":7,"invocation":{"type":"NmShowUnlock"}})"));
  EXPECT_EQ(
      next(),
      R"({"type":"BrowserSupport","content":{"callbackId":7,"response":"MainAppNotRunning","browser_state":{"type":"Known"}}})");
  EXPECT_EQ(end(), 0);
}

TEST_F(HostTest, PipeClosingMidFrameSendsAppQuitAndTheNextRequestReconnects) {
  start(R"({"host":{"rules":[
    {"match":{"invocation":"NmLockState"},"then":"close_mid_frame"},
    {"reply":[{"json":{"type":"Success","content":{"callbackId":"$callbackId","response":{"type":"Nothing"},
      "browser_state":{"type":"Known"}}}}]}]}})");
  ASSERT_TRUE(driver_->send(R"({"callbackId":1,"invocation":{"type":"NmLockState"}})"));
  EXPECT_THAT(next(), host_notification(R"(\{"type":"AppQuit"\})", R"(\{"type":"Known"\})"));
  ASSERT_TRUE(driver_->send(R"({"callbackId":2,"invocation":{"type":"Lock"}})"));
  EXPECT_EQ(
      next(),
      R"({"type":"Success","content":{"callbackId":2,"response":{"type":"Nothing"},"browser_state":{"type":"Known"}}})");
  EXPECT_EQ(end(), 0);
}

TEST_F(HostTest, UnsignedParentIsRefused) {
  start(R"({"host":{"rules":[]}})", /*publisher=*/"");
  EXPECT_THAT(next(),
              host_notification(
                  R"(\{"type":"BrowserVerificationFailed","content":"BrowserSignatureInvalid"\})",
                  R"(\{"type":"Unknown"\})"));
  EXPECT_EQ(end(), 1);
}

TEST_F(HostTest, NoAllowedOriginEndsAtOnceWithoutAFrame) {
  start(R"({"host":{"rules":[]}})", "Google LLC",
        {"x", "chrome-extension://KJDEIIHIFJDOBCMLNOJECADDJNFIKKCD/"});
  EXPECT_TRUE(driver_->output_ends(20s));
  EXPECT_EQ(driver_->wait_exit(20s), 1);
}

TEST_F(HostTest, UntrustedPublisherWaitsForAuthorizationAndEndsWithItsInput) {
  start(R"({"host":{"rules":[]}})", "AB");
  EXPECT_THAT(next(), host_notification(
                          R"(\{"type":"BrowserVerificationFailed","content":"UnknownBrowser"\})",
                          R"(\{"type":"Untrusted","content":\{"id":"QUI"\}\})"));
  // The browser going away ends the wait instead of leaving the host behind.
  EXPECT_EQ(end(), 0);
}

struct PartnerCase {
  const char* name;
  const char* partner_script;
  const char* response;
};

class PartnerAuthorizationTest : public HostTest,
                                 public ::testing::WithParamInterface<PartnerCase> {};

TEST_P(PartnerAuthorizationTest, AnswersAndEnds) {
  const PartnerCase& c = GetParam();
  start(std::string(R"({"host":{"rules":[]},"partner":)") + c.partner_script + "}", "AB", {kOrigin},
        {"QV_TEST_PARTNER_LIMIT_MS=300"});
  EXPECT_THAT(next(), host_notification(
                          R"(\{"type":"BrowserVerificationFailed","content":"UnknownBrowser"\})",
                          R"(\{"type":"Untrusted","content":\{"id":"QUI"\}\})"));
  ASSERT_TRUE(
      driver_->send(R"({"callbackId":3,"invocation":{"type":"NmAuthorizePartnerBrowser"}})"));
  EXPECT_EQ(next(),
            std::string(R"({"type":"BrowserSupport","content":{"callbackId":3,"response":")") +
                c.response + R"(","browser_state":{"type":"Untrusted","content":{"id":"QUI"}}}})");
  EXPECT_EQ(driver_->wait_exit(20s), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartnerAuthorizationTest,
    ::testing::Values(PartnerCase{"Reply", R"({"then":"reply","reply":{"text":"ok"}})",
                                  "PartnerBrowserAuthorizationSuccess"},
                      PartnerCase{"EmptyReply", R"({"then":"reply","reply":{"text":""}})",
                                  "PartnerBrowserAuthorizationSuccess"},
                      PartnerCase{"Closed", R"({"then":"close"})",
                                  "PartnerBrowserAuthorizationFailure"},
                      PartnerCase{"SilentPastTheLimit", R"({"then":"silence"})",
                                  "PartnerBrowserAuthorizationFailure"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostTest, PartnerAuthorizationWithoutTheServiceFails) {
  start(R"({"host":{"rules":[]}})", "AB");
  ASSERT_TRUE(next());
  ASSERT_TRUE(
      driver_->send(R"({"callbackId":4,"invocation":{"type":"NmAuthorizePartnerBrowser"}})"));
  EXPECT_EQ(
      next(),
      R"({"type":"BrowserSupport","content":{"callbackId":4,"response":"PartnerBrowserAuthorizationFailure","browser_state":{"type":"Untrusted","content":{"id":"QUI"}}}})");
  EXPECT_EQ(driver_->wait_exit(20s), 0);
}

TEST_F(HostTest, UserVerificationAnswersAndEnds) {
  constexpr const char* kEnabled = R"({"security.authenticatedUnlock.enabled":true})";
  struct Case {
    const char* settings;  // nullptr: no file
    std::optional<qv::platform::emulation::EmulatedVerifier>
        verifier;  // nullopt: the machine's default
    const char* response;
  };
  auto verifier = [](std::uint32_t result, bool window_aware, std::uint32_t delay_ms) {
    qv::platform::emulation::EmulatedVerifier v;
    v.availability = qv::platform::ConsentAvailability::kAvailable;
    v.result = result;
    v.window_aware = window_aware;
    v.delay_ms = delay_ms;
    return v;
  };
  const Case cases[] = {
      {nullptr, std::nullopt, R"({"type":"UVFailure","content":"BiometryUnavailable"})"},
      {R"({"security.authenticatedUnlock.enabled":"true"})", std::nullopt,
       R"({"type":"UVFailure","content":"BiometryUnavailable"})"},
      {R"({"security":{"authenticatedUnlock":{"enabled":true}}})", std::nullopt,
       R"({"type":"UVFailure","content":"BiometryUnavailable"})"},
      // Enabled: Windows Hello answers (no Hello device on the default machine).
      {kEnabled, std::nullopt, R"({"type":"UVFailure","content":"VerificationFailure"})"},
      {kEnabled, verifier(0, true, 0), R"({"type":"Ok"})"},
      {kEnabled, verifier(6, true, 0), R"({"type":"UserCanceled"})"},
      {kEnabled, verifier(5, true, 0), R"({"type":"UVFailure","content":"VerificationFailure"})"},
      // Without the window-aware interface: the prompt with its dialog watcher.
      {kEnabled, verifier(0, false, 400), R"({"type":"Ok"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings ? c.settings : "no settings file") +
                 (c.verifier ? " with a verifier" : ""));
    TearDown();
    SetUp();
    if (c.settings) {
      // The settings live under the machine's LocalAppData, placed by the install.
      ASSERT_TRUE(qv::stand_in::install_host(dir_));
      write_settings(c.settings);
    }
    start(R"({"host":{"rules":[]}})");
    if (c.verifier) {
      ASSERT_TRUE(qv::platform::emulation::set_verifier(*c.verifier));
    }
    for (int id : {12, 13})
      ASSERT_TRUE(driver_->send(
          R"({"callbackId":)" + std::to_string(id) +
          R"(,"invocation":{"type":"NmPerformUserVerification","content":{"promptText":"p","cancelText":"c"}}})"));
    EXPECT_EQ(next(),
              std::string(R"({"type":"BrowserSupport","content":{"callbackId":12,"response":)") +
                  c.response + R"(,"browser_state":{"type":"Unknown"}}})");
    // Only the first of two requests is answered.
    EXPECT_EQ(driver_->wait_exit(20s), 0);
  }
}

TEST_F(HostTest, ChromiumBehindTheTrustedCommandInterpreterIsVerifiedThroughTheGrandParent) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "the interpreter must be owned by the system installer account (root here)";
  // The System known folder of this machine holds the interpreter.
  auto app = StandInDesktop::start(dir_, kLockStateScript);
  ASSERT_TRUE(app);
  const fs::path system = dir_ / "system32";
  fs::create_directories(system);
  ASSERT_TRUE(qv::platform::place_known_folder(qv::platform::kFolderSystem, system));
  fs::copy_file(qv::stand_in::stand_in_browser_path(), system / "cmd.exe");
  auto host = qv::stand_in::install_host(dir_);
  ASSERT_TRUE(host);
  auto browser = qv::stand_in::install_browser(dir_, "Google LLC");
  ASSERT_TRUE(browser);

  struct Case {
    const char* origin;
    bool served;
  };
  for (const Case c :
       {Case{kOrigin, true}, Case{"{0d60d91c-2d9e-59de-b95a-9d912a75d05a}", false}}) {
    SCOPED_TRACE(c.origin);
    auto driver = BrowserDriver::start(*browser, {(system / "cmd.exe").string(), *host, c.origin});
    ASSERT_TRUE(driver);
    if (c.served) {
      ASSERT_TRUE(driver->send(R"({"callbackId":1,"invocation":{"type":"NmLockState"}})"));
      EXPECT_EQ(
          driver->read_frame(20s),
          R"({"type":"Success","content":{"callbackId":1,"response":{"type":"NmLockState","content":{"lockState":"Unlocked"}},"browser_state":{"type":"Known"}}})");
      driver->close_input();
      EXPECT_EQ(driver->wait_exit(20s), 0);
    } else {
      // A Firefox origin never looks past its parent.
      EXPECT_THAT(
          driver->read_frame(20s),
          host_notification(
              R"(\{"type":"BrowserVerificationFailed","content":"BrowserSignatureInvalid"\})",
              R"(\{"type":"Unknown"\})"));
      EXPECT_EQ(driver->wait_exit(20s), 1);
    }
  }
}

}  // namespace
