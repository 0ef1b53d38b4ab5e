// Internal: newline-delimited input and whole-buffer output on descriptors.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::mcp::rpc {

enum class LineStatus { kLine, kEnd, kTooLong };

// Reads lines from a descriptor with a buffer that starts at 8192 bytes and
// grows only as bytes arrive, to at most the longest line allowed. A carriage
// return before the line feed is dropped; a last line without a line feed
// still counts. Bytes handed out as a line are wiped from the buffer (a line
// may carry a tool argument's secret), and so is the rest when it goes. A
// line that fills most of a grown buffer is handed out in the buffer itself,
// and reading goes on in a new one.
class LineReader {
 public:
  LineReader(int fd, std::size_t max_line);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line; kEnd at the end of input or on a read failure; kTooLong
  // for a line of more than `max_line` bytes, after which there is no more
  // input.
  LineStatus next(std::string& line);

 private:
  void take(std::size_t end, std::size_t next, std::string& line);
  void make_room();

  int fd_;
  std::size_t max_line_;
  std::string buffer_;       // its size is the room to read into
  std::size_t begin_ = 0;    // first unread byte
  std::size_t end_ = 0;      // one past the last byte read
  std::size_t scanned_ = 0;  // bytes before it hold no line feed
  bool eof_ = false;
};

// Writes every byte; false when the descriptor is closed or fails.
bool write_all(int fd, std::string_view bytes);

// Writes what goes without waiting for the reader: the number of bytes
// written from the front, 0 when none can go now or on a failure (which
// write_all then meets). The back end's stdio_*.cc.
std::size_t write_now(int fd, std::string_view bytes);

// Reads what is there (blocking until something is) into `into`: the number
// of bytes, 0 at the end of input or on a failure. The back end's stdio_*.cc.
std::size_t read_some(int fd, char* into, std::size_t room);

}  // namespace qv::mcp::rpc
