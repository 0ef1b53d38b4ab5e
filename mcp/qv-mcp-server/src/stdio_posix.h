// Internal: newline-delimited input and whole-buffer output on descriptors.
#pragma once

#include <string>
#include <string_view>

namespace qv::mcp::rpc {

// Reads lines from a descriptor with a growing buffer (starts at 8192
// bytes, no length limit). A carriage return before the line feed is
// dropped; a last line without a line feed still counts.
class LineReader {
 public:
  explicit LineReader(int fd);
  // The next line, or false at the end of input or on a read failure.
  bool next(std::string& line);

 private:
  int fd_;
  std::string buffer_;
  size_t start_ = 0;
  size_t scanned_ = 0;
  bool eof_ = false;
};

// Writes every byte; false when the descriptor is closed or fails.
bool write_all(int fd, std::string_view bytes);

}  // namespace qv::mcp::rpc
