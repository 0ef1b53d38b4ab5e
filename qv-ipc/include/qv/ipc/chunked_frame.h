// File: qv/ipc/chunked_frame.h
//
// The chunked frame of the desktop application's pipes: a length-prefixed
// frame (4-byte little-endian body length, as in qv/ipc/frame.h) whose body is
// one flag byte (2 = more follows, 1 = last) and a piece of the message. A
// message is the payloads joined up to the frame flagged last.
//
//   for (const RequestChunk& chunk : build_request_chunks(message)) {
//     QV_ASSIGN_OR_RETURN(auto header, chunk.frame_header());
//     write(header, chunk.payload);
//   }
//
//   AnswerAssembler answer;
//   while (true) {
//     QV_ASSIGN_OR_RETURN(bool done, answer.feed(bytes_read));
//     if (done) return answer.take();
//   }
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qv/result.h"
#include "qv/secret.h"

namespace qv::ipc {

// Largest payload one request frame carries.
inline constexpr std::size_t kMaxChunkPayload = 499'999;
// Largest body length accepted in either direction (exactly this is accepted).
inline constexpr std::size_t kMaxFrameBody = 0x100000;
// The most bytes one read of the pipe asks for: a long answer (a list of a
// thousand Environments is some 50 KB) comes in a few reads rather than one
// system call a kilobyte, while the read's scratch stays small enough for
// the stack of any thread that runs an exchange.
inline constexpr std::size_t kPipeReadSize = 16'384;

enum class ChunkFlag : std::uint8_t { kLast = 1, kMore = 2 };

// Failure kinds of one exchange. The order is fixed; the C codes are not in
// the same order (see result_code).
enum class IpcErrorKind {
  kInvalidArgument,
  kConnect,
  kWrite,
  kRead,
  kEncode,
  kDecode,
  kPipeClosed,
};

// The code the C interface and the Node.js function report for `kind`.
std::int32_t result_code(IpcErrorKind kind);
std::string_view to_text(IpcErrorKind kind);

// One request frame: its flag and the piece of the message it carries (a view
// into the message, which must outlive it).
struct RequestChunk {
  ChunkFlag flag = ChunkFlag::kLast;
  std::span<const std::uint8_t> payload;

  // The 4-byte little-endian body length (flag + payload) and the flag byte;
  // kEncode when the body would exceed kMaxFrameBody.
  Result<std::array<std::uint8_t, 5>, IpcErrorKind> frame_header() const;
};

// The frames of `message`, in order: pieces of kMaxChunkPayload bytes, the
// last holding the rest. An empty message is one frame with no payload; a
// message whose length is a multiple of the piece size ends with a full piece.
std::vector<RequestChunk> build_request_chunks(std::span<const std::uint8_t> message);

// Where cutting a message stands; starts at the beginning.
struct ChunkCursor {
  std::size_t position = 0;
  bool started = false;
};

// The next frame of `message` from `cursor`, advancing it; nothing once the
// message is used up. The flag says whether any bytes remain after this piece.
std::optional<RequestChunk> next_request_chunk(std::span<const std::uint8_t> message,
                                               ChunkCursor& cursor);

// Joins answer frames as their bytes arrive, in pieces of any size, appending
// payload bytes straight to the answer (no frame is buffered whole). Bytes
// after the frame flagged last are ignored. The whole answer has no cap of its
// own (a file's content travels base64-encoded in one answer); its buffer
// grows with the payload bytes that have arrived, to at most twice them or
// one frame's payload beyond them.
class AnswerAssembler {
 public:
  // Takes the next bytes read from the pipe. Returns true once the frame
  // flagged last has been taken; kDecode for a length above kMaxFrameBody (as
  // soon as the header is complete) or an empty body.
  Result<bool, IpcErrorKind> feed(std::span<const std::uint8_t> bytes);

  // True once the frame flagged last has been taken.
  bool done() const { return done_; }

  // The joined payloads; call once after feed returned true.
  SecretBuffer take() { return std::move(answer_); }

 private:
  std::array<std::uint8_t, 4> header_ = {};
  std::size_t header_have_ = 0;
  std::size_t body_left_ = 0;  // body bytes of the current frame still to come
  bool in_body_ = false;
  bool flag_seen_ = false;
  bool last_ = false;
  bool done_ = false;
  SecretBuffer answer_;
};

}  // namespace qv::ipc
