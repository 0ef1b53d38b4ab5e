#include "qv/stand_in/browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <sstream>
#include <utility>

#include "qv/platform/emulation.h"
#include "qv/platform/code_signing.h"
#include "qv/platform/machine.h"
#include "qv/platform/version_info.h"
#include "qv/stand_in/machine.h"
#include "qv/test_signing/test_signing.h"

extern char** environ;

namespace qv::stand_in {

namespace fs = std::filesystem;

std::string browser_support_path() { return QV_BROWSER_SUPPORT_PATH; }
std::string stand_in_browser_path() { return QV_STAND_IN_BROWSER_PATH; }

Result<std::string, std::string> install_host(const fs::path& dir) {
  auto app = install_stand_in(dir);
  if (!app) return Err(app.error());
  // The host ships beside the desktop application; its pipe check wants the
  // application's folder to be its own.
  const fs::path host = fs::path(*app).parent_path() / "Quorvane-BrowserSupport";
  std::error_code ec;
  fs::copy_file(browser_support_path(), host, fs::copy_options::overwrite_existing, ec);
  if (ec) return Err("cannot copy the host: " + ec.message());
  return host.string();
}

namespace {

// The browsers' CA of the machine in `dir`, trusted by it.
Result<std::unique_ptr<qv::test_signing::TestCa>, std::string> browser_ca(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir / "browser-ca", ec);
  fs::permissions(dir / "browser-ca", fs::perms::owner_all, ec);
  auto ca =
      qv::test_signing::TestCa::load_or_create((dir / "browser-ca").string(), "Browser Test Root");
  if (!ca) return Err(std::string("cannot make the browser CA"));
  if (!platform::add_trust_anchor(ca->certificate_pem()))
    return Err(std::string("cannot add the trust anchor"));
  return ca;
}

}  // namespace

Result<std::string, std::string> sign_as_publisher(const fs::path& dir, const std::string& file,
                                                   const std::string& publisher) {
  QV_ASSIGN_OR_RETURN(auto ca, browser_ca(dir));
  if (!ca->issue(publisher).sign_file(file)) return Err("cannot sign " + file);
  return file;
}

Result<std::string, std::string> sign_in_catalog(const fs::path& dir, const std::string& file,
                                                 const std::string& publisher) {
  QV_ASSIGN_OR_RETURN(auto ca, browser_ca(dir));
  const auto der = ca->issue(publisher).signature_of(file);
  if (der.empty()) return Err("cannot sign " + file);
  if (!platform::add_catalog_signature(file, der))
    return Err("cannot add the catalog signature of " + file);
  return file;
}

Result<std::string, std::string> install_browser(const fs::path& dir, const std::string& publisher,
                                                 const std::string& file_name) {
  static int count = 0;
  const fs::path folder = dir / "browsers" / std::to_string(++count);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Err("cannot create " + folder.string());
  const fs::path exe = folder / file_name;
  fs::copy_file(stand_in_browser_path(), exe, fs::copy_options::overwrite_existing, ec);
  if (ec) return Err("cannot copy the stand-in browser: " + ec.message());
  // A browser's executable carries its version (120.0.6099.71), which the
  // host writes down when it verifies it.
  platform::VersionBlock version;
  version.fixed = platform::FixedFileInfo{.file_version_ms = 120 << 16,
                                          .file_version_ls = 6099 << 16 | 71,
                                          .product_version_ms = 120 << 16,
                                          .product_version_ls = 6099 << 16 | 71};
  if (!platform::write_file_version_info(exe.string(), version))
    return Err("cannot write the version resource of " + exe.string());
  if (publisher.empty()) return exe.string();
  return sign_as_publisher(dir, exe.string(), publisher);
}

bool add_test_origins(const std::vector<std::string>& origins) {
  std::string value;
  for (const auto& o : origins) value += o + "\n";
  return platform::set_machine_trust_text("browser-test-origins.txt", value).has_value();
}

std::optional<BrowserDriver> BrowserDriver::start(const std::string& browser,
                                                  const std::vector<std::string>& args,
                                                  const std::vector<std::string>& env) {
  int to_child[2], from_child[2];
  if (::pipe2(to_child, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  std::vector<std::string> storage;
  for (char** e = environ; *e != nullptr; ++e) storage.emplace_back(*e);
  for (const auto& e : env) storage.push_back(e);
  std::vector<char*> envp;
  for (auto& e : storage) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(browser.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, browser.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  if (rc != 0) {
    ::close(to_child[1]);
    ::close(from_child[0]);
    return std::nullopt;
  }
  ::signal(SIGPIPE, SIG_IGN);
  return BrowserDriver(pid, to_child[1], from_child[0]);
}

BrowserDriver::BrowserDriver(BrowserDriver&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      in_(std::exchange(o.in_, -1)),
      out_(std::exchange(o.out_, -1)),
      reaped_(o.reaped_) {}

BrowserDriver::~BrowserDriver() {
  if (in_ >= 0) ::close(in_);
  if (out_ >= 0) ::close(out_);
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
  }
}

bool BrowserDriver::send_raw(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(in_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool BrowserDriver::send(std::string_view body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  std::string frame = {static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff),
                       static_cast<char>((n >> 16) & 0xff), static_cast<char>((n >> 24) & 0xff)};
  frame.append(body);
  return send_raw(frame);
}

bool BrowserDriver::read_exact(char* p, std::size_t n,
                               std::chrono::steady_clock::time_point deadline) {
  while (n > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{out_, POLLIN, 0};
    const int r = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t got = ::read(out_, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

std::optional<std::string> BrowserDriver::read_frame(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  unsigned char head[4];
  if (!read_exact(reinterpret_cast<char*>(head), 4, deadline)) return std::nullopt;
  const std::size_t n =
      head[0] | head[1] << 8 | head[2] << 16 | static_cast<std::size_t>(head[3]) << 24;
  std::string body(n, '\0');
  if (!read_exact(body.data(), n, deadline)) return std::nullopt;
  return body;
}

bool BrowserDriver::output_ends(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{out_, POLLIN, 0};
    const int r = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char c;
    const ssize_t got = ::read(out_, &c, 1);
    if (got == 0) return true;
    if (got > 0) return false;  // more output came
  }
}

void BrowserDriver::close_input() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

std::optional<int> BrowserDriver::wait_exit(std::chrono::milliseconds timeout) {
  // The end of the host's output is the event: it comes when the host (and
  // the browser around it) ends; what it still writes is dropped.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char sink[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd pfd{out_, POLLIN, 0};
    const int r = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    const ssize_t got = ::read(out_, sink, sizeof sink);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace qv::stand_in
