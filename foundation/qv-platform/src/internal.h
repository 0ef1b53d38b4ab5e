// Private helpers shared by the POSIX back-end files of qv-platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qv/platform/file.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

struct stat;

namespace qv::platform {

// The descriptor inside a File, for the other POSIX back-end files.
struct FileAccess {
  static int descriptor(const File& file);
};

}  // namespace qv::platform

namespace qv::platform::internal {

// The stamp of a file from its status.
FileStamp stamp_of(const struct stat& st);

std::optional<std::uint32_t> real_session_id(std::uint32_t pid);
std::optional<std::uint32_t> assigned_session(std::uint32_t pid);

// Reads a whole small file; errno-based WindowsError on failure.
Result<std::string, WindowsError> read_small_file(const std::string& path);

// Reads `fd` to its end; more than `cap` bytes is invalid data.
Result<std::string, WindowsError> read_all_capped(int fd, std::size_t cap);

// Owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace qv::platform::internal
