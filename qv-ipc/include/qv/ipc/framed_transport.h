// File: qv/ipc/framed_transport.h
//
// A byte stream (any Asio stream: a stream_descriptor over standard input or
// output, a local socket for a pipe) together with a codec, a read buffer and a
// write buffer. Reading yields whole decoded items whatever the read boundaries;
// sending appends one encoded frame to the write buffer; flushing writes the whole
// write buffer. A frame built in place (frame_with_room in frame.h) is handed
// over whole with send_frame() and written from its own text, not copied.
//
//   qv::ipc::FramedTransport<qv::platform::PipeStream,
//                            qv::ipc::LengthDelimitedCodec> t(std::move(socket), {});
//   QV_TRY(t.send(body));
//   QV_TRY(t.flush());
//   std::string frame = qv::ipc::frame_with_room(64);
//   frame += body;
//   QV_TRY(t.send_frame(std::move(frame)));   // the codec fills in the header
//   auto item = t.next();          // Result<std::optional<SharedBytes>, IoError>
//   if (item && !*item) { /* end of stream */ }
//   t.async_next([](auto result) { ... });   // any Asio completion token
//   t.async_flush([](Result<std::size_t, IoError> written) { ... });
//
// Reading: after a decode or read error the transport reports end of stream once;
// a later call reads on, after the bad frame. At end of input with part of a frame
// buffered the error is "bytes remaining on stream".
//
// Codec requirements:
//   using Item; using Error;
//   Result<std::optional<Item>, Error> decode(ReadBuffer&);
//   Status<Error> encode(std::string_view body, std::vector<unsigned char>& out);
//   Status<Error> seal(std::string& frame);   // for send_frame(): encode()'s checks
//   static Error from_io(IoError);
//   std::size_t buffer_limit() const;
//
// Threading: one task reads and one task writes at a time; the transport holds no
// lock (debug builds check it). Async operations run on the stream's executor.
#pragma once

#include <asio/async_result.hpp>
#include <asio/buffer.hpp>
#include <asio/compose.hpp>
#include <asio/error.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "qv/check.h"
#include "qv/ipc/frame.h"
#include "qv/io_error.h"
#include "qv/result.h"

// GCC 12 reports the error member of a result that holds a value as "maybe
// uninitialized" when the result passes through Asio's completion (a false positive).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace qv::ipc {

template <class Stream, class Codec>
class FramedTransport {
 public:
  using Item = typename Codec::Item;
  using Error = typename Codec::Error;
  // An item, std::nullopt at end of stream, or an error.
  using NextResult = Result<std::optional<Item>, Error>;

  FramedTransport(Stream stream, Codec codec)
      : stream_(std::move(stream)), codec_(std::move(codec)), read_buffer_(codec_.buffer_limit()) {
    write_buffer_.reserve(kInitialBufferSize);
  }

  Stream& stream() { return stream_; }
  Codec& codec() { return codec_; }
  const ReadBuffer& read_buffer() const { return read_buffer_; }
  std::size_t pending_write_bytes() const {
    return built_.size() - built_begin_ + write_buffer_.size() - write_begin_;
  }

  // Reads the next item, blocking on the stream as needed.
  NextResult next() {
    for (;;) {
      if (auto ready = poll_buffered()) return std::move(*ready);
      auto [p, room] = read_buffer_.prepare();
      std::error_code ec;
      reading_.enter();
      std::size_t n = room == 0 ? 0 : stream_.read_some(asio::buffer(p, room), ec);
      reading_.leave();
      if (auto failed = on_read(room, ec, n)) return std::move(*failed);
    }
  }

  // Reads the next item asynchronously; completes with NextResult.
  template <class Token>
  auto async_next(Token&& token) {
    return asio::async_compose<Token, void(NextResult)>(
        [this, reading = false, room = std::size_t{0}](auto& self, std::error_code ec = {},
                                                       std::size_t n = 0) mutable {
          if (reading) {
            reading = false;
            reading_.leave();
            if (auto failed = on_read(room, ec, n)) {
              self.complete(std::move(*failed));
              return;
            }
          }
          if (auto ready = poll_buffered()) {
            self.complete(std::move(*ready));
            return;
          }
          auto [p, r] = read_buffer_.prepare();
          room = r;
          reading = true;
          reading_.enter();
          if (room == 0) {
            // Cannot happen while the limit fits a whole frame; reported by on_read.
            stream_.async_read_some(asio::mutable_buffer(), std::move(self));
            return;
          }
          stream_.async_read_some(asio::buffer(p, room), std::move(self));
        },
        token, stream_);
  }

  // Appends one frame; on error nothing is appended and the transport stays usable.
  Status<Error> send(std::string_view body) { return codec_.encode(body, write_buffer_); }

  // Appends one frame built in place (frame_with_room): the codec checks it
  // as send() does and fills in its header. With nothing else to write it is
  // written from its own text; on error nothing is appended.
  Status<Error> send_frame(std::string frame) {
    QV_TRY(codec_.seal(frame));
    if (pending_write_bytes() == 0) {
      built_ = std::move(frame);
      built_begin_ = 0;
    } else {
      write_buffer_.insert(write_buffer_.end(), frame.begin(), frame.end());
    }
    return {};
  }

  // Writes the whole write buffer. A write of 0 bytes is a WriteZero error; the
  // unwritten bytes stay buffered.
  Status<Error> flush() {
    while (pending_write_bytes() > 0) {
      std::error_code ec;
      writing_.enter();
      std::size_t n = stream_.write_some(next_write(), ec);
      writing_.leave();
      auto written = on_write(ec, n);
      if (!written) return Err(std::move(written).error());
    }
    return {};
  }

  // Writes what the stream takes now through `write_at_once(stream, bytes)`
  // (the bytes written, 0 when it would have to wait), without the event
  // loop: true once the buffer is empty. What is left, and any failure, is
  // for async_flush.
  template <class WriteAtOnce>
  bool flush_at_once(WriteAtOnce&& write_at_once) {
    while (pending_write_bytes() > 0) {
      writing_.enter();
      const std::size_t n = write_at_once(stream_, next_write());
      writing_.leave();
      if (n == 0) return false;
      (void)on_write({}, n);
    }
    return true;
  }

  // Completes with the number of bytes written once the buffer is empty, or the error.
  using FlushResult = Result<std::size_t, Error>;
  template <class Token>
  auto async_flush(Token&& token) {
    return asio::async_compose<Token, void(FlushResult)>(
        [this, writing = false, total = std::size_t{0}](auto& self, std::error_code ec = {},
                                                        std::size_t n = 0) mutable {
          if (writing) {
            writing = false;
            writing_.leave();
            auto written = on_write(ec, n);
            if (!written) {
              self.complete(FlushResult(Err(std::move(written).error())));
              return;
            }
            total += n;
          }
          if (pending_write_bytes() == 0) {
            self.complete(FlushResult(total));
            return;
          }
          writing = true;
          writing_.enter();
          stream_.async_write_some(next_write(), std::move(self));
        },
        token, stream_);
  }

 private:
  // Steps that need no read: the once-only end after an error, decoding buffered
  // bytes, end of input. std::nullopt means: read more bytes.
  std::optional<NextResult> poll_buffered() {
    if (errored_) {
      errored_ = false;
      readable_ = false;
      return NextResult(std::optional<Item>());
    }
    if (!readable_) return std::nullopt;
    auto decoded = codec_.decode(read_buffer_);
    if (!decoded) {
      errored_ = true;
      return NextResult(Err(std::move(decoded).error()));
    }
    if (*decoded) return NextResult(std::move(*decoded));
    if (!eof_) {
      readable_ = false;
      return std::nullopt;
    }
    if (!read_buffer_.empty()) {
      // The partial frame can never complete: drop it, so that later calls see
      // a plain end of stream instead of this error again.
      read_buffer_.consume(read_buffer_.size());
      errored_ = true;
      return NextResult(Err(Codec::from_io(
          IoError::custom(IoErrorKind::kUnexpectedEof, "bytes remaining on stream"))));
    }
    return NextResult(std::optional<Item>());
  }

  // Books a completed read; returns the result to hand out on failure.
  std::optional<NextResult> on_read(std::size_t room, std::error_code ec, std::size_t n) {
    if (room == 0) {
      errored_ = true;
      return NextResult(Err(Codec::from_io(frame_too_big_error(IoErrorKind::kInvalidData))));
    }
    if (ec && ec != asio::error::eof) {
      errored_ = true;
      return NextResult(Err(Codec::from_io(io_error_from(ec))));
    }
    read_buffer_.commit(n);
    if (n == 0) eof_ = true;
    readable_ = true;
    return std::nullopt;
  }

  Result<Unit, Error> on_write(std::error_code ec, std::size_t n) {
    if (ec) return Err(Codec::from_io(io_error_from(ec)));
    if (n == 0)
      return Err(Codec::from_io(
          IoError::custom(IoErrorKind::kWriteZero, "failed to write frame to transport")));
    if (built_begin_ < built_.size()) {
      built_begin_ += n;
      // Written: its text is released rather than kept at the size of the frame.
      if (built_begin_ == built_.size()) {
        built_ = std::string();
        built_begin_ = 0;
      }
      return Unit{};
    }
    write_begin_ += n;
    if (write_begin_ == write_buffer_.size()) {
      write_buffer_.clear();
      write_begin_ = 0;
    }
    return Unit{};
  }

  // The bytes to write next: a frame handed over whole comes before what was
  // appended to the write buffer after it.
  asio::const_buffer next_write() const {
    if (built_begin_ < built_.size())
      return asio::buffer(built_.data() + built_begin_, built_.size() - built_begin_);
    return asio::buffer(write_buffer_.data() + write_begin_, write_buffer_.size() - write_begin_);
  }

  Stream stream_;
  Codec codec_;
  ReadBuffer read_buffer_;
  std::vector<unsigned char> write_buffer_;
  std::size_t write_begin_ = 0;
  std::string built_;  // a frame handed over whole, written before write_buffer_
  std::size_t built_begin_ = 0;
  bool eof_ = false;
  bool readable_ = false;
  bool errored_ = false;
  OneAtATime reading_;
  OneAtATime writing_;
};

}  // namespace qv::ipc

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
