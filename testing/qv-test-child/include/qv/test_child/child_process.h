// File: qv/test_child/child_process.h
//
// A program started by a test, with its standard input and output connected
// to the test (test-only).
//
//   auto child = qv::test_child::ChildProcess::spawn(server_path, {"--pipe", name});
//   ASSERT_EQ(child->read_line(), "ready");   // wait for the peer's own report
//   ... talk to it ...
//   child->close_stdin();                     // asks it to end
//   EXPECT_EQ(child->wait(), 0);
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qv::test_child {

class ChildProcess {
 public:
  // Starts `program` with `args`; nullopt when it cannot be started.
  static std::optional<ChildProcess> spawn(const std::string& program,
                                           const std::vector<std::string>& args);
  ChildProcess(ChildProcess&& o) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();  // kills and reaps a child that still runs

  pid_t pid() const { return pid_; }
  // One line of the child's standard output without its line feed; nullopt at
  // the end of its output.
  std::optional<std::string> read_line();
  bool write(const std::string& text);
  void close_stdin();
  // Waits for the exit; the exit status, or 128 + signal.
  int wait();
  void kill();

 private:
  ChildProcess(pid_t pid, int in, int out) : pid_(pid), stdin_(in), stdout_(out) {}
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string buffer_;
  bool reaped_ = false;
};

}  // namespace qv::test_child
