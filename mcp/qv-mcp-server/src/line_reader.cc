#include "line_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "qv/secret.h"

namespace qv::mcp::rpc {

namespace {
constexpr std::size_t kInitialBuffer = 8192;
// Reads ask for at least this much room; less and the buffer grows first.
constexpr std::size_t kMinRead = 4096;
}  // namespace

LineReader::LineReader(int fd, std::size_t max_line)
    : fd_(fd),
      max_line_(max_line),
      // new char[] leaves the bytes unset: nothing is filled before a read.
      buffer_(new char[kInitialBuffer]),
      capacity_(kInitialBuffer) {}

LineReader::~LineReader() { secure_wipe(buffer_.get(), capacity_); }

void LineReader::take(std::size_t end, std::size_t next, std::string& line) {
  if (end > begin_ && buffer_[end - 1] == '\r') --end;
  line.assign(buffer_.get() + begin_, end - begin_);
  secure_wipe(buffer_.get() + begin_, next - begin_);
  begin_ = next;
  scanned_ = next;
}

void LineReader::make_room() {
  // Keep only the unread part at the front, then grow when little room is
  // left: each byte moves at most once per line, so reading stays linear.
  if (begin_ > 0) {
    const std::size_t unread = end_ - begin_;
    std::memmove(buffer_.get(), buffer_.get() + begin_, unread);
    secure_wipe(buffer_.get() + unread, end_ - unread);
    end_ = unread;
    scanned_ -= begin_;
    begin_ = 0;
  }
  // A line of max_line bytes and its "\r\n" must fit; no more is ever needed.
  const std::size_t most = max_line_ + 2;
  if (capacity_ - end_ >= kMinRead || capacity_ >= most) return;
  const std::size_t grown = std::min(std::max(capacity_ * 2, end_ + kMinRead), most);
  std::unique_ptr<char[]> next(new char[grown]);
  std::memcpy(next.get(), buffer_.get(), end_);
  secure_wipe(buffer_.get(), capacity_);
  buffer_ = std::move(next);
  capacity_ = grown;
}

LineStatus LineReader::next(std::string& line) {
  while (true) {
    const std::size_t from = std::max(begin_, scanned_);
    const void* nl = std::memchr(buffer_.get() + from, '\n', end_ - from);
    if (nl != nullptr) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.get());
      const std::size_t length =
          at > begin_ && buffer_[at - 1] == '\r' ? at - 1 - begin_ : at - begin_;
      if (length > max_line_) break;
      take(at, at + 1, line);
      return LineStatus::kLine;
    }
    scanned_ = end_;
    // Without its line feed a line may still end in "\r" (dropped at the end).
    if (end_ - begin_ > max_line_ + 1) break;
    if (eof_) {
      if (begin_ >= end_) return LineStatus::kEnd;
      if (end_ - begin_ > max_line_ && buffer_[end_ - 1] != '\r') break;
      take(end_, end_, line);
      return LineStatus::kLine;
    }
    make_room();
    const std::size_t n = read_some(fd_, buffer_.get() + end_, capacity_ - end_);
    if (n > 0) {
      end_ += n;
    } else {
      eof_ = true;
    }
  }
  // Too long: the line is unreadable and nothing after it is read.
  secure_wipe(buffer_.get(), capacity_);
  begin_ = end_ = scanned_ = 0;
  eof_ = true;
  return LineStatus::kTooLong;
}

}  // namespace qv::mcp::rpc
