// The host program end to end on the emulated machine: the shared cases
// (host_e2e_test.cc) against the stand-in browser driver and the installed
// stand-in desktop application, and the cases that need the emulation.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "host_e2e.h"
#include "qv/platform/desktop_emulation.h"
#include "qv/platform/emulation.h"
#include "qv/platform/known_folders.h"
#include "qv/platform/machine.h"
#include "qv/stand_in/browser.h"
#include "qv/stand_in/launcher.h"
#include "qv/testing/temp_dir.h"

namespace qv::host_e2e {
namespace {

namespace fs = std::filesystem;
using qv::stand_in::BrowserDriver;
using qv::stand_in::StandInDesktop;

// One rule, for NmLockState: "$callbackId" becomes the id of the request, so request 1 is answered
// with callbackId 1. An id fixed in the script would fit only one request.
const char* kLockStateScript = R"({"host":{"rules":[
  {"match":{"invocation":"NmLockState"},"reply":[{"json":{"type":"Success","content":{"callbackId":"$callbackId",
    "response":{"type":"NmLockState","content":{"lockState":"Unlocked"}},"browser_state":{"type":"Known"}}}}]}
]}})";

// HostTest makes one of these for each test, and expect_user_verification makes a fresh one for
// each call, so settings, logs and installed programs in dir_ do not carry over between cases.
class EmulatedEnds : public HostEnds {
 public:
  // A machine folder of the case's own, short enough: pipe names become
  // socket paths, limited to 107 bytes.
  EmulatedEnds() : dir_(temp_.path()) {}
  ~EmulatedEnds() override {
    // The browser's side ends before the application that serves the host's pipe. The folder goes
    // last, because temp_ is the first member and members are destroyed in reverse order.
    driver_.reset();
    app_.reset();
  }

  void write_settings(const std::string& json) override {
    // The settings live under the machine's LocalAppData, placed by the install.
    ASSERT_TRUE(qv::stand_in::install_host(dir_));
    const fs::path folder = dir_ / "local-app-data" / "Quorvane" / "settings";
    fs::create_directories(folder);
    std::ofstream(folder / "settings.json") << json;
  }
  ::testing::AssertionResult start(const std::string& script, const std::string& publisher,
                                   const std::vector<std::string>& args,
                                   const std::vector<std::string>& env) override {
    // The application starts before the browser, since the host may look for its pipe as soon as
    // it runs.
    auto app = StandInDesktop::start(dir_, script);
    if (!app) return ::testing::AssertionFailure() << "the stand-in application did not start";
    app_.emplace(std::move(*app));
    auto host = qv::stand_in::install_host(dir_);
    if (!host) return ::testing::AssertionFailure() << host.error();
    auto browser = qv::stand_in::install_browser(dir_, publisher);
    if (!browser) return ::testing::AssertionFailure() << browser.error();
    std::vector<std::string> argv = args;
    // The browser is given the program to start followed by its arguments: {kOrigin} becomes {host
    // path, kOrigin}.
    argv.insert(argv.begin(), *host);
    auto driver = BrowserDriver::start(*browser, argv, env);
    if (!driver) return ::testing::AssertionFailure() << "the browser did not start";
    driver_.emplace(std::move(*driver));
    return ::testing::AssertionSuccess();
  }
  // This and the calls below dereference driver_, which is set only once start() has succeeded.
  bool send(std::string_view body) override { return driver_->send(body); }
  std::optional<std::string> read_frame(std::chrono::milliseconds timeout) override {
    return driver_->read_frame(timeout);
  }
  bool output_ends(std::chrono::milliseconds timeout) override {
    return driver_->output_ends(timeout);
  }
  void close_input() override { driver_->close_input(); }
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) override {
    return driver_->wait_exit(timeout);
  }

  // For the cases in this file that look into the machine's folder or build their own chain of
  // processes in it.
  const fs::path& dir() const { return dir_; }

 private:
  // Must stay before dir_, which is initialized from its path.
  qv::testing::TempDir temp_;
  fs::path dir_;
  std::optional<StandInDesktop> app_;
  std::optional<BrowserDriver> driver_;
};

}  // namespace

std::unique_ptr<HostEnds> make_host_ends() { return std::make_unique<EmulatedEnds>(); }
// Nothing to share between cases: each EmulatedEnds installs what it needs in its own folder.
void set_up_host_machine() {}
void tear_down_host_machine() {}
// Null lets the SilentPastTheLimit case run, with the 300 ms that it passes in
// QV_TEST_PARTNER_LIMIT_MS.
const char* partner_limit_fixed() { return nullptr; }

namespace {

TEST_F(HostTest, UserVerificationThroughTheEmulatedVerifierAnswersAndEnds) {
  constexpr const char* kEnabled = R"({"security.authenticatedUnlock.enabled":true})";
  struct Case {
    std::uint32_t result;
    bool window_aware;
    std::uint32_t delay_ms;
    const char* response;
  };
  // The verifier's numeric result decides the answer: 0 gives Ok, 6 gives UserCanceled and 5 a
  // VerificationFailure. The last row repeats result 0 by the other way of prompting and must end
  // in the same answer.
  const Case cases[] = {
      {0, true, 0, R"({"type":"Ok"})"},
      {6, true, 0, R"({"type":"UserCanceled"})"},
      {5, true, 0, R"({"type":"UVFailure","content":"VerificationFailure"})"},
      // Without the window-aware interface: the prompt with its dialog watcher.
      {0, false, 400, R"({"type":"Ok"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.result) + (c.window_aware ? " window-aware" : " with a watcher"));
    qv::platform::emulation::EmulatedVerifier v;
    // With the same settings but no device, the shared user verification case gets
    // VerificationFailure. The device has to be available here for v.result to decide the answer.
    v.availability = qv::platform::ConsentAvailability::kAvailable;
    v.result = c.result;
    v.window_aware = c.window_aware;
    v.delay_ms = c.delay_ms;
    // The verifier is set in the callback because expect_user_verification first replaces the ends
    // with new ones. The callback runs once both are up and before the first request is sent.
    expect_user_verification(kEnabled, c.response,
                             [&] { ASSERT_TRUE(qv::platform::emulation::set_verifier(v)); });
  }
}

// A run that works, on a machine set up as an installed one, leaves no ERROR
// line in the host's log.
TEST_F(HostTest, ANormalRunLogsNoError) {
  start(kLockStateScript);
  ASSERT_TRUE(send(R"({"callbackId":1,"invocation":{"type":"NmLockState"}})"));
  EXPECT_EQ(
      next(),
      R"({"type":"Success","content":{"callbackId":1,"response":{"type":"NmLockState","content":{"lockState":"Unlocked"}},"browser_state":{"type":"Known"}}})");
  // Waiting for the exit also means that the host has finished writing its log before the files
  // are read.
  EXPECT_EQ(end(), 0);
  // The cast holds because make_host_ends in this back end returns nothing but EmulatedEnds.
  const fs::path logs = static_cast<EmulatedEnds&>(*ends_).dir() / "local-app-data" / "Quorvane" /
                        "logs" / "BrowserSupport";
  std::vector<std::string> lines;
  for (const auto& f : fs::directory_iterator(logs)) {
    std::ifstream in(f.path());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  // Without this an empty log would pass, as the loop below would check nothing. There, "ERROR x"
  // yields "ERROR", and a line without a space is compared whole.
  ASSERT_FALSE(lines.empty());
  // A line's level is its first field.
  for (const std::string& line : lines) EXPECT_NE(line.substr(0, line.find(' ')), "ERROR") << line;
}

// Builds its own chain of processes instead of calling start(), which has the browser start the
// host directly. From the fixture it uses only the machine's folder; app and driver are locals, so
// they end before TearDown removes that folder.
TEST_F(HostTest, ChromiumBehindTheTrustedCommandInterpreterIsVerifiedThroughTheGrandParent) {
  // The copy of the interpreter made below belongs to the user running the test, so the ownership
  // needed exists only when that user is root.
  if (::geteuid() != 0)
    GTEST_SKIP() << "the interpreter must be owned by the system installer account (root here)";
  // The System known folder of this machine holds the interpreter.
  const fs::path dir_ = static_cast<EmulatedEnds&>(*ends_).dir();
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
  // Both passes use the same application and files and differ only in the origin, so the origin
  // alone decides whether the host looks at the grandparent.
  for (const Case c :
       {Case{kOrigin, true}, Case{"{0d60d91c-2d9e-59de-b95a-9d912a75d05a}", false}}) {
    SCOPED_TRACE(c.origin);
    // The signed browser starts cmd.exe, which starts the host with the origin. The host's parent
    // is therefore the interpreter, and the browser signed as "Google LLC" is its grandparent.
    auto driver = BrowserDriver::start(*browser, {(system / "cmd.exe").string(), *host, c.origin});
    ASSERT_TRUE(driver);
    if (c.served) {
      ASSERT_TRUE(driver->send(R"({"callbackId":1,"invocation":{"type":"NmLockState"}})"));
      EXPECT_EQ(
          driver->read_frame(20s),
          R"({"type":"Success","content":{"callbackId":1,"response":{"type":"NmLockState","content":{"lockState":"Unlocked"}},"browser_state":{"type":"Known"}}})");
      // A served host keeps running until its input closes, then exits with 0.
      driver->close_input();
      EXPECT_EQ(driver->wait_exit(20s), 0);
    } else {
      // A Firefox origin never looks past its parent.
      EXPECT_THAT(driver->read_frame(20s),
                  host_notification(
                      R"({"type":"BrowserVerificationFailed","content":"BrowserSignatureInvalid"})",
                      R"({"type":"Unknown"})"));
      // The input is still open here: a refused host ends by itself, with 1.
      EXPECT_EQ(driver->wait_exit(20s), 1);
    }
  }
}

}  // namespace
}  // namespace qv::host_e2e
