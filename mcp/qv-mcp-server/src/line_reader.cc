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
    : fd_(fd), max_line_(max_line), buffer_(kInitialBuffer, '\0') {}

LineReader::~LineReader() { secure_wipe(buffer_.data(), buffer_.capacity()); }

void LineReader::take(std::size_t end, std::size_t next, std::string& line) {
  if (end > begin_ && buffer_[end - 1] == '\r') --end;
  const std::size_t length = end - begin_;
  if (begin_ == 0 && length > buffer_.size() / 2 && buffer_.size() > kInitialBuffer) {
    // A long line takes the buffer itself, not a copy of it (which would
    // hold the line twice); what was read after it moves to a new buffer.
    const std::size_t rest = end_ - next;
    std::string fresh(std::max(kInitialBuffer, rest + kMinRead), '\0');
    std::memcpy(fresh.data(), buffer_.data() + next, rest);
    secure_wipe(buffer_.data() + length, buffer_.size() - length);
    line.swap(buffer_);
    line.resize(length);
    secure_wipe(buffer_.data(), buffer_.capacity());  // what `line` held before
    buffer_ = std::move(fresh);
    begin_ = scanned_ = 0;
    end_ = rest;
    return;
  }
  line.assign(buffer_.data() + begin_, length);
  secure_wipe(buffer_.data() + begin_, next - begin_);
  begin_ = next;
  scanned_ = next;
}

void LineReader::make_room() {
  // Keep only the unread part at the front, then grow when little room is
  // left: each byte moves at most once per line, so reading stays linear.
  if (begin_ > 0) {
    const std::size_t unread = end_ - begin_;
    std::memmove(buffer_.data(), buffer_.data() + begin_, unread);
    secure_wipe(buffer_.data() + unread, end_ - unread);
    end_ = unread;
    scanned_ -= begin_;
    begin_ = 0;
  }
  // A line of max_line bytes and its "\r\n" must fit; no more is ever needed.
  const std::size_t most = max_line_ + 2;
  const std::size_t capacity = buffer_.size();
  if (capacity - end_ >= kMinRead || capacity >= most) return;
  const std::size_t grown = std::min(std::max(capacity * 2, end_ + kMinRead), most);
  // Only the room after the bytes kept is filled before it is read into.
  std::string next;
  next.reserve(grown);
  next.append(buffer_.data(), end_);
  next.resize(grown);
  secure_wipe(buffer_.data(), buffer_.capacity());
  buffer_ = std::move(next);
}

LineStatus LineReader::next(std::string& line) {
  while (true) {
    const std::size_t from = std::max(begin_, scanned_);
    const void* nl = std::memchr(buffer_.data() + from, '\n', end_ - from);
    if (nl != nullptr) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data());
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
    const std::size_t n = read_some(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n > 0) {
      end_ += n;
    } else {
      eof_ = true;
    }
  }
  // Too long: the line is unreadable and nothing after it is read.
  secure_wipe(buffer_.data(), buffer_.capacity());
  begin_ = end_ = scanned_ = 0;
  eof_ = true;
  return LineStatus::kTooLong;
}

}  // namespace qv::mcp::rpc
