// File: qv/ipc_client/chunked_frame.h
//
// The chunked frame of the desktop application's pipes: a length-prefixed
// frame (qv/ipc/frame.h) whose body is one flag byte (2 = more follows,
// 1 = last) and a piece of the message. A message is the payloads joined up to
// the frame flagged last.
//
//   for (const auto& body : build_request_chunks(message)) write(encode_frame(body));
//
//   AnswerAssembler answer;
//   while (true) {
//     QV_ASSIGN_OR_RETURN(bool done, answer.feed(bytes_read));
//     if (done) return answer.take();
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qv/ipc/frame.h"
#include "qv/secret.h"
#include "qv/result.h"

namespace qv::ipc_client {

// Largest payload one request frame carries.
inline constexpr std::size_t kMaxChunkPayload = 499'999;
// Largest body length accepted in either direction (exactly this is accepted).
inline constexpr std::size_t kMaxFrameBody = 0x100000;
// The most bytes one read of the pipe asks for.
inline constexpr std::size_t kPipeReadSize = 1'024;
// Largest whole answer accepted. The desktop application's answers are JSON
// records of at most a few megabytes; a peer announcing more is treated like
// one sending a bad frame, so it cannot make us buffer without bound.
inline constexpr std::size_t kMaxAnswerSize = 64 * 1024 * 1024;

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

// The frame bodies (flag byte + payload) of `message`, in order. An empty
// message is the single body {1}.
std::vector<SecretBuffer> build_request_chunks(std::span<const std::uint8_t> message);

// Where cutting a message stands; starts at the beginning.
struct ChunkCursor {
  std::size_t position = 0;
  bool started = false;
};

// The next body of `message` from `cursor`, advancing it; nothing once the
// message is used up. The flag says whether any bytes remain after this body.
std::optional<SecretBuffer> next_request_chunk(std::span<const std::uint8_t> message,
                                               ChunkCursor& cursor);

// One frame on the wire: the 4-byte little-endian length of `body`, then
// `body`. Fails with kEncode when the body exceeds kMaxFrameBody.
Result<SecretBuffer, IpcErrorKind> encode_frame(std::span<const std::uint8_t> body);

// Joins answer frames as their bytes arrive, in pieces of any size. Every
// complete frame in the bytes fed is taken before more are asked for; bytes
// after the frame flagged last are ignored.
class AnswerAssembler {
 public:
  AnswerAssembler();

  // Takes the next bytes read from the pipe. Returns true once the frame
  // flagged last has been taken; kDecode for a length above kMaxFrameBody
  // (as soon as the header is complete), an empty body, or an answer larger
  // than kMaxAnswerSize.
  Result<bool, IpcErrorKind> feed(std::span<const std::uint8_t> bytes);

  // True once the frame flagged last has been taken.
  bool done() const { return done_; }

  // The joined payloads; call once after feed returned true.
  SecretBuffer take() { return std::move(answer_); }

 private:
  ipc::ReadBuffer buffer_;
  ipc::FrameDecoder decoder_;
  bool done_ = false;
  SecretBuffer answer_;
};

}  // namespace qv::ipc_client
