/*
 * Gives the host its standard input and output as ByteStreams over raw file descriptors. One call
 * may move fewer bytes than asked, so a caller that needs them all has to call again. The
 * descriptors are borrowed and stay open when a stream is destroyed.
 */
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <asio/error.hpp>

#include "qv/browser_support/stdio.h"

namespace qv::browser_support {
namespace {

class FdStream final : public ByteStream {
 public:
  explicit FdStream(int fd) : fd_(fd) {}
  std::size_t read(void* data, std::size_t size, std::error_code& ec) override {
    ec.clear();
    for (;;) {
      const ssize_t n = ::read(fd_, data, size);
      if (n >= 0) {
        if (n == 0) ec = asio::error::eof;
        return static_cast<std::size_t>(n);
      }
      // A signal that arrives before any byte has moved is no stream error, so the call is
      // repeated.
      if (errno == EINTR) continue;
      ec = std::error_code(errno, std::system_category());
      return 0;
    }
  }
  std::size_t write(const void* data, std::size_t size, std::error_code& ec) override {
    ec.clear();
    for (;;) {
      const ssize_t n = ::write(fd_, data, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      ec = std::error_code(errno, std::system_category());
      return 0;
    }
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<ByteStream> standard_input() { return std::make_unique<FdStream>(STDIN_FILENO); }

// Ignoring the signal applies to the whole process; write() then reports EPIPE through `ec`.
std::unique_ptr<ByteStream> standard_output() {
  // A browser that closed our output makes writes fail instead of ending us.
  ::signal(SIGPIPE, SIG_IGN);
  return std::make_unique<FdStream>(STDOUT_FILENO);
}

}  // namespace qv::browser_support
