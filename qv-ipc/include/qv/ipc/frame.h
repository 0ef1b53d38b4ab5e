// File: qv/ipc/frame.h
//
// Length-prefixed frames: a 4-byte little-endian body length, then the body.
// Frames follow each other without padding. This header holds the pieces that
// know nothing about what a body contains:
//   - `SharedBytes`: an immutable, cheaply shared byte buffer (a frame body);
//   - `ReadBuffer`: the bytes read from a stream and not yet decoded; it grows
//     only as bytes arrive and never beyond a limit fixed at construction;
//   - `FrameDecoder`: the state machine that takes whole frames off the front of
//     a `ReadBuffer` whatever the read boundaries were;
//   - `append_frame`: writes one frame (header and body) into a write buffer;
//   - `frame_with_room` and `seal_frame`: a frame built in place, its body
//     written after room for the header, so that no body is copied to be framed.
//
// Example:
//   qv::ipc::ReadBuffer buf(qv::ipc::buffer_limit_for(qv::ipc::kMaxIncomingBody));
//   qv::ipc::FrameDecoder dec(qv::ipc::kMaxIncomingBody);
//   buf.append(bytes_from_stream);
//   while (true) {
//     auto step = dec.decode(buf);
//     if (!step) { /* oversize frame: step.error() */ continue; }
//     if (!*step) break;            // more bytes needed
//     handle(**step);               // one whole body
//   }
//
// Threading: none of these types is thread-safe; each belongs to one reader
// (debug builds check a decoder's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "qv/io_error.h"
#include "qv/check.h"
#include "qv/result.h"

namespace qv::ipc {

// Largest body the host writes on any stream (a body of exactly this size is sent).
inline constexpr std::size_t kMaxOutgoingBody = 0x100000;
// Largest body accepted on standard input and on the application pipe. The host's
// peers never need more; anything larger is refused before it is buffered.
inline constexpr std::size_t kMaxIncomingBody = std::size_t{64} << 20;
// Size of the length header.
inline constexpr std::size_t kFrameHeaderSize = 4;
// Initial capacity of read and write buffers.
inline constexpr std::size_t kInitialBufferSize = 8192;

// The read-buffer capacity that can always make progress on bodies up to `max_body`.
constexpr std::size_t buffer_limit_for(std::size_t max_body) { return max_body + kFrameHeaderSize; }

// Reads the little-endian 32-bit length at `p` (no alignment or byte-order assumption).
constexpr std::uint32_t load_u32_le(const unsigned char* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// An immutable byte buffer shared by every holder; copying it copies a pointer.
class SharedBytes {
 public:
  SharedBytes();
  explicit SharedBytes(std::string bytes);
  SharedBytes(const char* data, std::size_t size);
  // `size` bytes at `data`, kept alive by `owner`.
  SharedBytes(std::shared_ptr<const void> owner, const char* data, std::size_t size);

  std::string_view view() const { return {data_, size_}; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // What keeps the bytes alive (none for the empty default).
  const std::shared_ptr<const void>& owner() const { return owner_; }

  friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
    return a.view() == b.view();
  }

 private:
  std::shared_ptr<const void> owner_;
  const char* data_ = "";
  std::size_t size_ = 0;
};

// Bytes received and not yet taken. Capacity starts at kInitialBufferSize and
// doubles only when the buffer is full of unconsumed bytes, up to `limit`
// (straight to `limit` once doubling twice would pass it; less when what is
// expected fits in less; at once to fit all the bytes of an append).
class ReadBuffer {
 public:
  explicit ReadBuffer(std::size_t limit);

  // Unconsumed bytes.
  std::string_view bytes() const { return {storage_.get() + begin_, end_ - begin_}; }
  std::size_t size() const { return end_ - begin_; }
  bool empty() const { return begin_ == end_; }
  std::size_t capacity() const { return capacity_; }
  std::size_t limit() const { return limit_; }

  // Drops `n` bytes from the front (n <= size()).
  void consume(std::size_t n);

  // The unconsumed bytes the reader waits for in all (the body of the frame
  // being read, its header consumed). When the buffer grows for them and
  // they need less than doubling it, it grows to fit them and one header
  // after them: the body is then taken whole with no bytes after it to move,
  // and the buffer left behind fits the next frame of that size. Forgotten
  // once bytes are consumed or taken.
  void expect(std::size_t n) { expected_ = n; }

  // Room for the next read: compacts first, grows when the buffer is full.
  // Returns an empty span only when `limit` bytes are unconsumed.
  std::pair<unsigned char*, std::size_t> prepare();
  // Marks `n` bytes written into the space returned by prepare() as received.
  void commit(std::size_t n);

  // Appends bytes (prepare + copy + commit); returns how many fitted. The
  // buffer grows at most once for them.
  std::size_t append(std::string_view bytes);

  // Takes the first `n` unconsumed bytes (n <= size()). A large run takes the
  // storage itself rather than a copy; the bytes after it move to a fresh
  // buffer, of the same capacity below 256 KiB and small from there, so that a
  // big frame body is never held twice.
  SharedBytes take_front(std::size_t n);

 private:
  // Grows by the rule above to hold `held` unconsumed bytes if that is more,
  // the unconsumed bytes moved to the front.
  void grow(std::size_t held);

  std::unique_ptr<char[]> storage_;  // bytes past end_ are unset
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t limit_;
  std::size_t expected_ = 0;
};

// Takes whole frames off a ReadBuffer.
//
// ReadingLength -> (4 header bytes) ReadingBody(n) -> (n body bytes) ReadingLength.
// A header that announces more than `max_body` is an error reported at once, before
// any of its body is buffered; the decoder then discards that many body bytes as
// they arrive (Discarding) and goes on with the next frame.
class FrameDecoder {
 public:
  enum class State { kReadingLength, kReadingBody, kDiscarding };

  explicit FrameDecoder(std::size_t max_body) : max_body_(max_body) {}

  // One whole body, std::nullopt when more bytes are needed, or the oversize error.
  Result<std::optional<SharedBytes>, IoError> decode(ReadBuffer& buffer);

  State state() const { return state_; }
  // Body bytes still expected (ReadingBody, Discarding).
  std::size_t pending() const { return pending_; }
  std::size_t max_body() const { return max_body_; }

 private:
  std::size_t max_body_;
  State state_ = State::kReadingLength;
  std::size_t pending_ = 0;
  OneAtATime decoding_;  // one reader (checked in debug builds)
};

// The error of a body over `max_body` (invalid input when encoding).
IoError frame_too_big_error(IoErrorKind kind);
// The error of a failed stream operation.
IoError io_error_from(std::error_code ec);

// Appends the header and the body to `out`; refuses a body over `max_body`
// ("frame size too big", invalid input) and then appends nothing.
Status<IoError> append_frame(std::vector<unsigned char>& out, std::string_view body,
                             std::size_t max_body = kMaxOutgoingBody);

// A frame built in place: room for the header, then the body appended to it
// (a json::Writer appends), with `body_reserve` bytes of room for the body.
//
//   std::string frame = qv::ipc::frame_with_room(body.size());
//   frame += body;
//   QV_TRY(qv::ipc::seal_frame(frame));   // the header now holds the body's length
std::string frame_with_room(std::size_t body_reserve);
// Fills in the header of a frame built by frame_with_room(); refuses a body
// over `max_body` as append_frame() does, and then leaves the frame as it was.
Status<IoError> seal_frame(std::string& frame, std::size_t max_body = kMaxOutgoingBody);

}  // namespace qv::ipc
