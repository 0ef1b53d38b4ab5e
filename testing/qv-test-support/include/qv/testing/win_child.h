// File: qv/testing/win_child.h
//
// Windows tests only: a program started by a test with its standard input
// and output connected to the test by pipes (its standard error is the
// test's, or joins its output), ended when dropped.
//
//   auto app = qv::testing::WinChild::start(L"\"Quorvane.exe\" --script \"s.json\"");
//   ASSERT_TRUE(app && app->read_line() == "ready");
//   app->write(bytes);
//   app->close_input();                        // asks it to end
//   EXPECT_EQ(app->wait_exit(std::chrono::seconds(20)), 0);
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::testing {

// One argument quoted for the command line that the child's runtime splits.
std::wstring quoted_argument(std::wstring_view arg);

class WinChild {
 public:
  // Starts `command_line`, its environment this process's plus `env`
  // ("NAME=value", UTF-8); nullopt when it cannot be started.
  // `error_to_output`: its standard error is its output pipe too (for a
  // program that cannot write to the handle wine gives the test).
  static std::optional<WinChild> start(const std::wstring& command_line,
                                       const std::vector<std::string>& env = {},
                                       bool error_to_output = false);
  WinChild(WinChild&& o) noexcept;
  WinChild& operator=(WinChild&&) = delete;
  // Closes its input, then ends it if it still runs after 20 seconds.
  ~WinChild();

  // Thread-safe with close_input().
  bool write(std::string_view bytes);
  void close_input();
  // One line of its output without the line end; nullopt at the end of output.
  std::optional<std::string> read_line();
  // Exactly `size` bytes of its output; false at the end of output before them.
  bool read_exact(void* data, std::size_t size);
  // The exit code, or nullopt when it did not end in time.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  // Ends it at once (exit code 99).
  void kill();

 private:
  WinChild(void* process, void* in, void* out) : process_(process), in_(in), out_(out) {}
  void* process_ = nullptr;
  void* in_ = nullptr;
  void* out_ = nullptr;
  std::mutex in_mu_;
};

}  // namespace qv::testing
