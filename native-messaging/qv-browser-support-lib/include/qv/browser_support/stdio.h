// File: qv/browser_support/stdio.h
//
// Blocking byte streams: the process's standard input and output, and the
// adapter that lets a frame transport (qv/ipc/framed_transport.h) read and
// write them.
//
//   qv::ipc::FramedTransport<qv::browser_support::BlockingStream, qv::nm::BrowserCodec>
//       in(qv::browser_support::BlockingStream(qv::browser_support::standard_input()), {});
//   auto msg = in.next();   // blocks on standard input
//
// Threading: one thread reads and one thread writes a stream at a time
// (debug builds check it).
#pragma once

#include <asio/buffer.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <system_error>

#include "qv/check.h"

namespace qv::browser_support {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Bytes read; 0 without an error at the end of the stream.
  virtual std::size_t read(void* data, std::size_t size, std::error_code& ec) = 0;
  // Bytes written; 0 without an error when nothing was accepted.
  virtual std::size_t write(const void* data, std::size_t size, std::error_code& ec) = 0;
  // The reader is held back (true) and will not read for a while, or reads
  // again (false): a stream read ahead watches its source meanwhile.
  virtual void reader_held(bool) {}
};

// The process's standard input (reading) and output (writing). Broken-pipe
// signals are not raised by writes to them.
std::unique_ptr<ByteStream> standard_input();
std::unique_ptr<ByteStream> standard_output();

// `in`, for reading only, read by its reader straight into the reader's
// buffer, and read ahead by a thread of its own into a buffer of up to
// `ahead` bytes while the reader is held back (reader_held): its end is seen
// while its reader is held back. `on_end` is called once, from the side that
// reads it, when `in` has ended (at its end or an error); the bytes before
// the end are still read first, then the end itself. The thread outlives the
// stream until its read under way returns.
std::unique_ptr<ByteStream> read_ahead(std::unique_ptr<ByteStream> in, std::size_t ahead,
                                       std::function<void()> on_end);

// A ByteStream in the shape of a synchronous Asio stream.
class BlockingStream {
 public:
  explicit BlockingStream(std::unique_ptr<ByteStream> s) : s_(std::move(s)) {}
  std::size_t read_some(asio::mutable_buffer b, std::error_code& ec) {
    auto in = reading_.scope();
    return s_->read(b.data(), b.size(), ec);
  }
  std::size_t write_some(asio::const_buffer b, std::error_code& ec) {
    auto in = writing_.scope();
    return s_->write(b.data(), b.size(), ec);
  }
  ByteStream& stream() { return *s_; }

 private:
  std::unique_ptr<ByteStream> s_;
  OneAtATime reading_;
  OneAtATime writing_;
};

}  // namespace qv::browser_support
