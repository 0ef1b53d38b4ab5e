// File: qv/stand_in/browser.h
//
// The stand-in browser for tests of the browser-support host (test-only):
// a machine folder with the stand-in desktop application and the host
// installed side by side, browsers signed by chosen publishers, and a driver
// that starts the host through such a browser and speaks frames with it.
//
//   auto host = qv::stand_in::install_host(dir);          // after StandInDesktop::start(dir, ...)
//   auto browser = qv::stand_in::install_browser(dir, "Google LLC");
//   auto driver = qv::stand_in::BrowserDriver::start(*browser, {*host, origin});
//   driver->send(R"({"callbackId":1,"invocation":{"type":"NmLockState"}})");
//   auto answer = driver->read_frame(std::chrono::seconds(10));   // nullopt: none in time
//   driver->close_input();
//   EXPECT_EQ(driver->wait_exit(std::chrono::seconds(10)), 0);
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/result.h"

namespace qv::stand_in {

// The built programs.
std::string browser_support_path();
std::string stand_in_browser_path();

// Copies the host next to the stand-in desktop application installed in
// `dir` (install_stand_in) and returns the copy's path.
Result<std::string, std::string> install_host(const std::filesystem::path& dir);

// A copy of the stand-in browser at dir/browsers/<n>/<file_name>, with a
// browser's version resource, signed by a certificate named `publisher` from
// a test CA this machine trusts, or unsigned when `publisher` is empty.
Result<std::string, std::string> install_browser(const std::filesystem::path& dir,
                                                 const std::string& publisher,
                                                 const std::string& file_name = "browser");

// Signs an existing file as `publisher` with the same test CA.
Result<std::string, std::string> sign_as_publisher(const std::filesystem::path& dir,
                                                   const std::string& file,
                                                   const std::string& publisher);

// Signs an installed file that nothing may be written beside (a browser of
// the system's packages) as `publisher`, in this machine's catalog.
Result<std::string, std::string> sign_in_catalog(const std::filesystem::path& dir,
                                                 const std::string& file,
                                                 const std::string& publisher);

// Adds origins to the host's allowed origins on this test machine.
bool add_test_origins(const std::vector<std::string>& origins);

class BrowserDriver {
 public:
  // Starts `browser` with `args` (the host's path first); the environment is
  // this process's plus `env` ("NAME=value").
  static std::optional<BrowserDriver> start(const std::string& browser,
                                            const std::vector<std::string>& args,
                                            const std::vector<std::string>& env = {});
  BrowserDriver(BrowserDriver&& o) noexcept;
  BrowserDriver& operator=(BrowserDriver&&) = delete;
  ~BrowserDriver();

  int pid() const { return pid_; }
  // One frame: the length and `body`.
  bool send(std::string_view body);
  bool send_raw(std::string_view bytes);
  // The next frame's body; nullopt at the end of output or when none came in time.
  std::optional<std::string> read_frame(std::chrono::milliseconds timeout);
  // True when the host's output ended (nothing more arrives) within the time.
  bool output_ends(std::chrono::milliseconds timeout);
  void close_input();
  // The exit status (128 + signal), or nullopt when it did not end in time.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);

 private:
  BrowserDriver(int pid, int in, int out) : pid_(pid), in_(in), out_(out) {}
  bool read_exact(char* p, std::size_t n, std::chrono::steady_clock::time_point deadline);
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool reaped_ = false;
};

}  // namespace qv::stand_in
