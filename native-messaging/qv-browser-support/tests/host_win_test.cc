// The host program on Windows (run under wine), end to end: the stand-in
// browser, signed by a browser publisher, starts the host; the stand-in
// desktop application, signed by the maker and installed as the per-user
// installation (Quorvane.exe in %LOCALAPPDATA%\Quorvane\app\8, its uninstall
// key present), serves the host's pipe. The programs are signed at build
// time (cmake/sign_host_for_wine.sh) under a root this test trusts in the
// wine prefix's user store.
#include <windows.h>
// windows.h first: the certificate and shell declarations build on it.
#include <shlobj.h>
#include <wincrypt.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One of the maker's Chromium origins.
constexpr const char* kOrigin = "chrome-extension://kjdeiihifjdobcmlnojecaddjnfikkcd/";
constexpr wchar_t kUninstallKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane";

fs::path signed_dir() { return fs::path(QV_HOST_SIGNED_DIR); }

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path local_app_data() {
  PWSTR raw = nullptr;
  fs::path out;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw))) out = raw;
  CoTaskMemFree(raw);
  return out;
}

std::wstring quoted(const fs::path& p) { return L"\"" + p.wstring() + L"\""; }

// A child process whose standard input and output are pipes of this test:
// frames go in, frames and lines are read back on a thread of its own.
class Child {
 public:
  static std::optional<Child> start(const std::wstring& command) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    if (!CreatePipe(&in_read, &in_write, &inherit, 0)) return std::nullopt;
    if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return std::nullopt;
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_read;
    si.hStdOutput = out_write;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    std::wstring line = command;
    const BOOL ok =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(in_read);
    CloseHandle(out_write);
    if (!ok) {
      CloseHandle(in_write);
      CloseHandle(out_read);
      return std::nullopt;
    }
    CloseHandle(pi.hThread);
    return Child(pi.hProcess, in_write, out_read);
  }

  Child(Child&& o) noexcept
      : process_(std::exchange(o.process_, nullptr)),
        in_(std::exchange(o.in_, nullptr)),
        out_(std::exchange(o.out_, nullptr)) {}
  ~Child() {
    close_input();
    if (process_) {
      // A child still running after its input closed is ended.
      if (WaitForSingleObject(process_, 20000) != WAIT_OBJECT_0) TerminateProcess(process_, 99);
      WaitForSingleObject(process_, INFINITE);
    }
    if (reader_.joinable()) reader_.join();
    if (out_) CloseHandle(out_);
    if (process_) CloseHandle(process_);
  }

  bool send(std::string_view body) {
    std::string bytes(4, '\0');
    const auto n = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((n >> (8 * i)) & 0xff);
    bytes += body;
    DWORD written = 0;
    return in_ &&
           WriteFile(in_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }
  void close_input() {
    if (in_) CloseHandle(std::exchange(in_, nullptr));
  }

  // The child's "ready" line (the stand-in desktop's).
  bool ready() {
    std::string seen;
    char c = 0;
    DWORD n = 0;
    while (ReadFile(out_, &c, 1, &n, nullptr) && n == 1) {
      if (c == '\n') return seen == "ready" || seen == "ready\r";
      seen.push_back(c);
    }
    return false;
  }

  // Frames from here on are read on a thread of their own.
  void read_frames() {
    reader_ = std::thread([this] {
      for (;;) {
        unsigned char head[4];
        if (!read_exact(head, 4)) break;
        const std::uint32_t n =
            head[0] | head[1] << 8 | head[2] << 16 | static_cast<std::uint32_t>(head[3]) << 24;
        std::string body(n, '\0');
        if (n > 0 && !read_exact(body.data(), n)) break;
        std::lock_guard lock(mu_);
        frames_.push_back(std::move(body));
        cv_.notify_all();
      }
      std::lock_guard lock(mu_);
      ended_ = true;
      cv_.notify_all();
    });
  }
  // The next frame; nullopt at the end of output or when none came in time.
  std::optional<std::string> next_frame(std::chrono::milliseconds timeout = 30s) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, timeout, [&] { return !frames_.empty() || ended_; });
    if (frames_.empty()) return std::nullopt;
    std::string out = std::move(frames_.front());
    frames_.pop_front();
    return out;
  }
  std::optional<DWORD> wait_exit(std::chrono::milliseconds timeout = 30s) {
    if (WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
      return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }

 private:
  Child(HANDLE process, HANDLE in, HANDLE out) : process_(process), in_(in), out_(out) {}
  bool read_exact(void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
      DWORD n = 0;
      if (!ReadFile(out_, p, static_cast<DWORD>(size), &n, nullptr) || n == 0) return false;
      p += n;
      size -= n;
    }
    return true;
  }

  HANDLE process_ = nullptr;
  HANDLE in_ = nullptr;
  HANDLE out_ = nullptr;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> frames_;
  bool ended_ = false;
};

class HostWinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto der = read_bytes(signed_dir() / "trusted-ca.der");
    ASSERT_FALSE(der.empty());
    HCERTSTORE root =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(),
                                                 static_cast<DWORD>(der.size()),
                                                 CERT_STORE_ADD_USE_EXISTING, nullptr));
    CertCloseStore(root, 0);
    // The per-user installation.
    install_ = local_app_data() / "Quorvane" / "app" / "8";
    ASSERT_FALSE(install_.empty());
    std::error_code ec;
    fs::remove_all(install_, ec);
    fs::create_directories(install_);
    for (const char* name : {"Quorvane.exe", "Quorvane-BrowserSupport.exe"})
      fs::copy_file(signed_dir() / "app" / name, install_ / name);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void TearDownTestSuite() {
    RegDeleteKeyW(HKEY_CURRENT_USER, kUninstallKey);
    std::error_code ec;
    fs::remove_all(install_, ec);
  }

  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qv-host-win-" + std::to_string(GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    browser_.reset();
    app_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The installed stand-in application on `script`, then `browser` starting the host.
  void start(const std::string& script, const fs::path& browser) {
    std::ofstream(dir_ / "script.json") << script;
    auto app = Child::start(quoted(install_ / "Quorvane.exe") + L" --script " +
                            quoted(dir_ / "script.json"));
    ASSERT_TRUE(app);
    app_.emplace(std::move(*app));
    ASSERT_TRUE(app_->ready());
    auto child = Child::start(
        quoted(browser) + L" " + quoted(install_ / "Quorvane-BrowserSupport.exe") + L" " +
        std::wstring(kOrigin, kOrigin + std::char_traits<char>::length(kOrigin)));
    ASSERT_TRUE(child);
    browser_.emplace(std::move(*child));
    browser_->read_frames();
  }
  std::optional<DWORD> end() {
    browser_->close_input();
    return browser_->wait_exit();
  }

  static inline fs::path install_;
  fs::path dir_;
  std::optional<Child> app_;
  std::optional<Child> browser_;
};

TEST_F(HostWinTest, RelaysBetweenTheBrowserAndTheVerifiedApplication) {
  start(R"({"host":{
    "on_connect":[{"json":{"type":"Notification","content":{"type":"LockStateChanged","content":"Locked"}}}],
    "rules":[
      {"match":{"invocation":"NmLockState"},"reply":[{"json":{"type":"Success","content":{"callbackId":"$callbackId",
        "response":{"type":"NmLockState","content":{"lockState":"Unlocked"}},"browser_state":{"type":"Known"}}}}]}
    ]}})",
        signed_dir() / "browser" / "stand-in-browser.exe");
  ASSERT_TRUE(browser_->send(R"({"callbackId":1,"invocation":{"type":"NmLockState"}})"));
  // The connection's greeting first, then the answer, both re-written by the host.
  EXPECT_EQ(browser_->next_frame(),
            R"({"type":"Notification","content":{"type":"LockStateChanged","content":"Locked"}})");
  EXPECT_EQ(
      browser_->next_frame(),
      R"({"type":"Success","content":{"callbackId":1,"response":{"type":"NmLockState","content":{"lockState":"Unlocked"}},"browser_state":{"type":"Known"}}})");
  // What the application does not know, the host answers itself.
  ASSERT_TRUE(browser_->send(R"({"callbackId":5,"invocation":{"type":"NoSuchThing"}})"));
  EXPECT_EQ(
      browser_->next_frame(),
      R"({"type":"BrowserSupport","content":{"callbackId":5,"response":"UnknownInvocation","browser_state":{"type":"Known"}}})");
  EXPECT_EQ(end(), 0u);
}

TEST_F(HostWinTest, UnsignedParentIsRefused) {
  // The stand-in browser as built: nobody signed it.
  start(R"({"host":{"rules":[]}})", fs::path(QV_STAND_IN_BROWSER));
  // A notification of the host's own: all of it but the time, UTC, to 100 ns.
  EXPECT_THAT(browser_->next_frame(),
              ::testing::Optional(::testing::MatchesRegex(
                  R"(\{"type":"NotificationModern","content":\{"content":)"
                  R"(\{"type":"BrowserVerificationFailed","content":"BrowserSignatureInvalid"\},)"
                  R"("browser_state":\{"type":"Unknown"\},)"
                  R"("timestamp":"\d\d\d\d-\d\d-\d\dT\d\d:\d\d:\d\d\.?\d*Z"\}\})")));
  EXPECT_EQ(end(), 1u);
}

}  // namespace
