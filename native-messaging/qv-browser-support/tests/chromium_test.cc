// The host in a real browser: Debian's Chromium, headless, loads an extension
// (tests/chromium/extension) that calls connectNative; a host manifest names
// our host, which relays to the stand-in desktop application. The extension
// checks every answer and logs one line per step, which this test collects
// from the browser's standard error.
//
// The browser passes the host's verification as it would on a user's
// machine: this test machine's catalog holds a signature of the browser's own
// executable by a trusted browser publisher (from the machine's test CA), and
// the machine adds the test extension's origin to the allowed ones.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qv/stand_in/browser.h"
#include "qv/stand_in/launcher.h"
#include "qv/testing/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The extension's id follows from the public key in its manifest.
constexpr const char* kOrigin = "chrome-extension://dihdnkpjbmdobemlemlnjjljdennojae/";
constexpr const char* kHostName = "com.quorvane.browser_support";
constexpr std::size_t kLargestAnswer = 1'048'576;

// What the extension checks, in its order.
const std::vector<std::string> kSteps = {"greeting",
                                         "lock_state",
                                         "non_ascii_text",
                                         "largest_answer",
                                         "pipelined",
                                         "unknown_invocation",
                                         "app_quit_and_reconnect",
                                         "one_shot",
                                         "unsigned_parent_refused"};

std::string chromium_path() {
  if (const char* c = std::getenv("QV_CHROMIUM")) return c;
  // The binary itself: the `chromium` on PATH is a script that execs it, and
  // the host verifies its parent's image.
  return "/usr/lib/chromium/chromium";
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

void write_host_manifest(const fs::path& folder, const std::string& name, const std::string& path) {
  write_file(folder / (name + ".json"),
             "{\n  \"name\": \"" + name +
                 "\",\n  \"description\": \"Quorvane browser support\",\n  \"path\": \"" + path +
                 "\",\n  \"type\": \"stdio\",\n  \"allowed_origins\": [\"" + kOrigin + "\"]\n}\n");
}

// The stand-in application's answers to what the extension sends.
std::string desktop_script() {
  const std::string prefix =
      R"({"type":"Success","content":{"callbackId":3,"response":{"type":"NmNativeAutofill","content":{"type":"generatedPassword","content":")";
  const std::string suffix = R"("}},"browser_state":{"type":"Known"}}})";
  // Exactly the browser's limit once the host has written it back.
  const std::string pad(kLargestAnswer - prefix.size() - suffix.size(), 'x');
  return R"({"host":{
    "on_connect":[{"json":{"type":"Notification","content":{"type":"LockStateChanged","content":"Locked"}}}],
    "rules":[
      {"match":{"invocation":"NmLockState"},"reply":[{"json":{"type":"Success","content":{"callbackId":"$callbackId",
        "response":{"type":"NmLockState","content":{"lockState":"Unlocked"}}}}}]},
      {"match":{"invocation":"NmOfflineStatus"},"reply":[{"json":{"type":"Failure","content":{"callbackId":"$callbackId",
        "response":{"type":"UnableToProcessRequest","content":"h\u00e9llo \u2713 \ud834\udd1e \"q\" \\ \n\u0001"}}}}]},
      {"match":{"invocation":"NmShowUnlock"},"reply":[{"json":{"type":"Success","content":{"callbackId":"$callbackId",
        "response":{"type":"NmNativeAutofill","content":{"type":"generatedPassword","content":")" +
         pad + R"("}}}}}]},
      {"match":{"invocation":"Lock"},"then":"close_mid_frame"}
    ]}})";
}

// The browser, started with its output going to `log`.
pid_t start_browser(const std::vector<std::string>& args, const fs::path& log,
                    const std::vector<std::string>& env) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> env_storage;
  for (char** e = environ; *e != nullptr; ++e) env_storage.emplace_back(*e);
  env_storage.insert(env_storage.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

void stop_browser(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(50ms);
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

TEST(ChromiumTest, ExtensionTalksToTheDesktopApplicationThroughTheHost) {
  const std::string chromium = chromium_path();
  if (::access(chromium.c_str(), X_OK) != 0)
    GTEST_SKIP() << chromium
                 << " is not installed (scripts/deps installs the chromium package where it can)";

  const qv::testing::TempDir temp;
  const fs::path& dir = temp.path();
  auto app = qv::stand_in::StandInDesktop::start(dir, desktop_script());
  ASSERT_TRUE(app);
  auto host = qv::stand_in::install_host(dir);
  ASSERT_TRUE(host) << host.error();
  const std::string browser = fs::canonical(chromium).string();
  auto signed_browser = qv::stand_in::sign_in_catalog(dir, browser, "Google LLC");
  ASSERT_TRUE(signed_browser) << signed_browser.error();
  ASSERT_TRUE(qv::stand_in::add_test_origins({kOrigin}));

  // A second host entry whose program is a script that runs the host as its
  // child: the host's parent is then an unsigned shell, which it refuses.
  const fs::path via_script = dir / "via-script.sh";
  write_file(via_script, "#!/bin/sh\n'" + *host + "' \"$@\"\n");
  fs::permissions(via_script, fs::perms::owner_all);

  // With --user-data-dir the browser reads host manifests from there only.
  const fs::path profile = dir / "profile";
  fs::create_directories(profile / "NativeMessagingHosts");
  write_host_manifest(profile / "NativeMessagingHosts", kHostName, *host);
  write_host_manifest(profile / "NativeMessagingHosts", std::string(kHostName) + "_via_script",
                      via_script.string());
  const fs::path extension = dir / "extension";
  fs::copy(QV_CHROMIUM_EXTENSION_DIR, extension, fs::copy_options::recursive);
  fs::create_directories(dir / "config");

  std::vector<std::string> args = {browser,
                                   "--headless=new",
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--disable-gpu",
                                   "--user-data-dir=" + profile.string(),
                                   "--enable-logging=stderr",
                                   "--v=0",
                                   "--load-extension=" + extension.string()};
  // The browser refuses to run as root inside its own sandbox.
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back("about:blank");
  const fs::path log = dir / "chromium.log";
  // XDG_CONFIG_HOME keeps the browser's crash folder out of the home folder.
  const pid_t pid = start_browser(args, log, {"XDG_CONFIG_HOME=" + (dir / "config").string()});
  ASSERT_GT(pid, 0);

  std::map<std::string, std::string> results;
  bool done = false;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    std::this_thread::sleep_for(100ms);
    done = read_file(log).find("\"QVEXT done\"") != std::string::npos;
  }
  stop_browser(pid);
  const std::string output = read_file(log);
  // Console lines read: ... "QVEXT step NAME ok", source: ... (or FAIL and why).
  const std::string marker = "\"QVEXT step ";
  for (auto at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1)) {
    const auto line_end = output.find("\", source:", at);
    if (line_end == std::string::npos) break;
    const std::string line = output.substr(at + marker.size(), line_end - at - marker.size());
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string outcome = line.substr(space + 1);
    results[line.substr(0, space)] = outcome == "ok" ? "ok" : outcome;
  }
  EXPECT_TRUE(done) << "the extension did not finish; the browser's output:\n"
                    << output.substr(0, 20000);
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(results.count(step)) << "step not reported";
    EXPECT_EQ(results[step], "ok");
  }
  EXPECT_EQ(results.count("main"), 0u) << results["main"];

  // The host wrote down which browser it verified: the messages of its log
  // lines, each after its level, time, thread and "[target] ".
  const fs::path logs = dir / "local-app-data" / "Quorvane" / "logs" / "BrowserSupport";
  std::vector<std::string> messages;
  if (fs::is_directory(logs)) {
    for (const auto& f : fs::directory_iterator(logs)) {
      std::istringstream in(read_file(f.path()));
      for (std::string line; std::getline(in, line);) {
        const auto at = line.find("] ");
        messages.push_back(at == std::string::npos ? line : line.substr(at + 2));
      }
    }
  }
  EXPECT_THAT(messages, ::testing::Contains("Verifying browser \"" + browser + "\""));

  app.reset();
}

}  // namespace
