#include <windows.h>

#include <asio/error.hpp>

#include "qv/browser_support/stdio.h"

namespace qv::browser_support {
namespace {

// The browser gives the host anonymous pipes; raw handle reads and writes
// keep the frames' bytes as they are (no text-mode translation).
class HandleStream final : public ByteStream {
 public:
  explicit HandleStream(DWORD which) : handle_(GetStdHandle(which)) {}
  std::size_t read(void* data, std::size_t size, std::error_code& ec) override {
    ec.clear();
    if (!usable()) {
      ec = std::error_code(ERROR_INVALID_HANDLE, std::system_category());
      return 0;
    }
    DWORD n = 0;
    const DWORD want = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (ReadFile(handle_, data, want, &n, nullptr)) {
      if (n == 0 && want != 0) ec = asio::error::eof;
      return n;
    }
    const DWORD err = GetLastError();
    // The writer closed its end: the end of the stream.
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) {
      ec = asio::error::eof;
    } else {
      ec = std::error_code(static_cast<int>(err), std::system_category());
    }
    return 0;
  }
  std::size_t write(const void* data, std::size_t size, std::error_code& ec) override {
    ec.clear();
    if (!usable()) {
      ec = std::error_code(ERROR_INVALID_HANDLE, std::system_category());
      return 0;
    }
    DWORD n = 0;
    const DWORD want = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (WriteFile(handle_, data, want, &n, nullptr)) return n;
    ec = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    return 0;
  }

 private:
  bool usable() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE handle_;
};

}  // namespace

std::unique_ptr<ByteStream> standard_input() {
  return std::make_unique<HandleStream>(STD_INPUT_HANDLE);
}

// Writes to a closed pipe fail with ERROR_NO_DATA; Windows raises no signal.
std::unique_ptr<ByteStream> standard_output() {
  return std::make_unique<HandleStream>(STD_OUTPUT_HANDLE);
}

}  // namespace qv::browser_support
