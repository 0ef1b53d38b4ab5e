// The shared end-to-end cases (host_e2e_test.cc) on Windows, run under wine:
// the stand-in desktop application, signed by the maker, is installed as the
// per-user installation (Quorvane.exe in %LOCALAPPDATA%\Quorvane\app\8 with
// the host beside it, the uninstall key present); stand-in browsers signed by
// a browser publisher or by "AB", or unsigned, start the installed host. The
// programs are signed at build time (qv/testing/signed_install.h).
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>

#include "host_e2e.h"
#include "qv/testing/signed_install.h"
#include "qv/testing/win_child.h"
#include "qv/testing/temp_dir.h"

namespace qv::host_e2e {
namespace {

namespace fs = std::filesystem;
using qv::testing::WinChild;

fs::path signed_dir() { return fs::path(QV_HOST_SIGNED_DIR); }

using qv::testing::installed_application_dir;

// This lies in the user's own application data, outside the case's temporary folder, so a file
// written for one case stays for the next unless ~WineEnds removes it.
fs::path settings_file() {
  return qv::testing::local_app_data() / "Quorvane" / "settings" / "settings.json";
}

// Going through char8_t makes the path read the bytes as UTF-8; built from a plain std::string it
// would use the narrow code page.
std::wstring wide(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}
std::wstring quoted(const fs::path& path) { return qv::testing::quoted_argument(path.wstring()); }

// A started browser: frames go in, and are read back on a thread of its own.
class Browser {
 public:
  explicit Browser(WinChild child) : child_(std::move(child)) {
    // Started in the body, not in the initializer list: mu_, cv_, frames_ and ended_ are declared
    // after reader_, and the thread uses them at once.
    reader_ = std::thread([this] {
      for (;;) {
        unsigned char head[4];
        if (!child_.read_exact(head, 4)) break;
        // The length is little-endian: 2c 01 00 00 is 0x2c + 1 * 256 = 300. The top byte is made
        // unsigned first, because shifting an int of 0x80 or more by 24 reaches the sign bit.
        const std::uint32_t n =
            head[0] | head[1] << 8 | head[2] << 16 | static_cast<std::uint32_t>(head[3]) << 24;
        std::string body(n, '\0');
        // A body cut short ends the loop and is not queued. A length of 0 skips the read and
        // queues an empty string, which next_frame keeps apart from nullopt.
        if (n > 0 && !child_.read_exact(body.data(), n)) break;
        // Locked only once the frame is whole; holding mu_ through a blocking read would keep
        // next_frame from returning at its timeout.
        std::lock_guard lock(mu_);
        frames_.push_back(std::move(body));
        cv_.notify_all();
      }
      std::lock_guard lock(mu_);
      ended_ = true;
      cv_.notify_all();
    });
  }
  ~Browser() {
    // A host still running after its input closed is ended.
    child_.close_input();
    // The reader leaves its loop only when a read fails, so the join must come after the child has
    // exited or been killed.
    if (!child_.wait_exit(20s)) child_.kill();
    reader_.join();
  }

  // Writes the frame as the reader expects it, four length bytes and then the body. It does not
  // take mu_, so a writer thread blocked here does not stop frames from being queued and read.
  bool send(std::string_view body) {
    std::string bytes(4, '\0');
    const auto n = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((n >> (8 * i)) & 0xff);
    bytes += body;
    return child_.write(bytes);
  }
  void close_input() { child_.close_input(); }
  std::optional<std::string> next_frame(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    // The wait's result is not needed: an empty queue afterwards means either a timeout or the
    // end. Frames queued before the end are still handed out.
    cv_.wait_for(lock, timeout, [&] { return !frames_.empty() || ended_; });
    if (frames_.empty()) return std::nullopt;
    std::string out = std::move(frames_.front());
    frames_.pop_front();
    return out;
  }
  // The output ended with no frame left unread.
  bool output_ends(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    // A frame ends this wait too, so output that should not be there gives false at once instead
    // of after the whole timeout.
    cv_.wait_for(lock, timeout, [&] { return !frames_.empty() || ended_; });
    return ended_ && frames_.empty();
  }
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    return child_.wait_exit(timeout);
  }

 private:
  WinChild child_;
  std::thread reader_;
  // Guards frames_ and ended_, which the reader thread shares with the test.
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> frames_;
  bool ended_ = false;
};

// The stand-in browser of each publisher the cases use.
std::optional<fs::path> browser_of(const std::string& publisher) {
  if (publisher.empty()) return fs::path(QV_STAND_IN_BROWSER);  // as built: nobody signed it
  if (publisher == "Google LLC") return signed_dir() / "browser" / "stand-in-browser.exe";
  if (publisher == "AB") return signed_dir() / "browser-ab" / "stand-in-browser.exe";
  // start() turns this into a failure that names the publisher.
  return std::nullopt;
}

class WineEnds : public HostEnds {
 public:
  WineEnds() : dir_(temp_.path()) {}
  ~WineEnds() override {
    // The browser goes first: its destructor gives the host time to finish, and the application is
    // still there meanwhile. The error code keeps remove from throwing out of the destructor.
    browser_.reset();
    app_.reset();
    std::error_code ec;
    fs::remove(settings_file(), ec);
  }

  void write_settings(const std::string& json) override {
    fs::create_directories(settings_file().parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // start() runs the host.
    std::ofstream(settings_file()) << json;
  }
  ::testing::AssertionResult start(const std::string& script, const std::string& publisher,
                                   const std::vector<std::string>& args,
                                   const std::vector<std::string>& env) override {
    const auto browser = browser_of(publisher);
    if (!browser) return ::testing::AssertionFailure() << "no browser signed as " << publisher;
    std::ofstream(dir_ / "script.json") << script;
    auto app = WinChild::start(quoted(installed_application_dir() / "Quorvane.exe") +
                               L" --script " + quoted(dir_ / "script.json"));
    if (!app) {
      return ::testing::AssertionFailure()
             << "the stand-in application did not start: " << GetLastError();
    }
    app_.emplace(std::move(*app));
    // Waits for the application's own word that it is ready; the browser, and with it the host,
    // starts only after that.
    if (app_->read_line() != "ready")
      return ::testing::AssertionFailure() << "the stand-in application ended";
    std::wstring command = quoted(*browser) + L" " +
                           quoted(installed_application_dir() / "Quorvane-BrowserSupport.exe");
    for (const std::string& a : args) command += L" " + qv::testing::quoted_argument(wide(a));
    auto child = WinChild::start(command, env);
    if (!child)
      return ::testing::AssertionFailure() << "the browser did not start: " << GetLastError();
    browser_.emplace(std::move(*child));
    return ::testing::AssertionSuccess();
  }
  // This and the calls below dereference browser_, which is set only once start() has succeeded.
  bool send(std::string_view body) override { return browser_->send(body); }
  std::optional<std::string> read_frame(std::chrono::milliseconds timeout) override {
    return browser_->next_frame(timeout);
  }
  bool output_ends(std::chrono::milliseconds timeout) override {
    return browser_->output_ends(timeout);
  }
  void close_input() override { browser_->close_input(); }
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) override {
    return browser_->wait_exit(timeout);
  }

 private:
  qv::testing::TempDir temp_;  // before dir_, which names it
  fs::path dir_;
  std::optional<WinChild> app_;
  std::optional<Browser> browser_;
};

}  // namespace

std::unique_ptr<HostEnds> make_host_ends() { return std::make_unique<WineEnds>(); }

// Runs once per suite, and HostTest and PartnerAuthorizationTest are separate suites, so one run
// of the program installs and removes the application more than once.
void set_up_host_machine() { qv::testing::install_signed_application(signed_dir()); }
void tear_down_host_machine() { qv::testing::remove_signed_application(); }

// Not being null, this makes PartnerAuthorizationTest skip SilentPastTheLimit, the one case that
// waits for the limit; the text is the skip's message.
const char* partner_limit_fixed() {
  return "the host takes QV_TEST_PARTNER_LIMIT_MS only in a test-machine build, which the Windows "
         "build is not: it would wait out the full minute";
}

}  // namespace qv::host_e2e
