#include "stdio_posix.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace qv::mcp::rpc {

LineReader::LineReader(int fd) : fd_(fd) { buffer_.reserve(8192); }

bool LineReader::next(std::string& line) {
  while (true) {
    // Bytes before `scanned_` are known to hold no line feed.
    const size_t nl = buffer_.find('\n', std::max(start_, scanned_));
    if (nl != std::string::npos) {
      size_t end = nl;
      if (end > start_ && buffer_[end - 1] == '\r') --end;
      line.assign(buffer_, start_, end - start_);
      start_ = nl + 1;
      scanned_ = start_;
      return true;
    }
    scanned_ = buffer_.size();
    if (eof_) {
      if (start_ >= buffer_.size()) return false;
      size_t end = buffer_.size();
      if (buffer_[end - 1] == '\r') --end;
      line.assign(buffer_, start_, end - start_);
      start_ = buffer_.size();
      return true;
    }
    // Keep only the unread part, then read more after it.
    if (start_ > 0) {
      buffer_.erase(0, start_);
      scanned_ -= start_;
      start_ = 0;
    }
    const size_t used = buffer_.size();
    const size_t room = buffer_.capacity() > used + 4096 ? buffer_.capacity() - used : 8192;
    buffer_.resize(used + room);
    ssize_t n;
    do {
      n = ::read(fd_, buffer_.data() + used, room);
    } while (n < 0 && errno == EINTR);
    buffer_.resize(used + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n <= 0) eof_ = true;
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace qv::mcp::rpc
