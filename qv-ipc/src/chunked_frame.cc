/*
 * Cuts an outgoing message into flagged frames and joins the frames of an answer into one run of
 * bytes. Each frame is a little-endian 32-bit length, one flag byte and the payload, and the
 * length counts the flag. The caller's cursor carries the position in a request from chunk to
 * chunk; the assembler keeps its own state, so an answer may arrive cut at any byte.
 */
#include "qv/ipc/chunked_frame.h"

#include <algorithm>

#include "qv/ipc/frame.h"

namespace qv::ipc {

std::int32_t result_code(IpcErrorKind kind) {
  switch (kind) {
    case IpcErrorKind::kInvalidArgument:
      return -1;
    case IpcErrorKind::kConnect:
      return -2;
    case IpcErrorKind::kWrite:
      return -3;
    case IpcErrorKind::kRead:
      return -4;
    case IpcErrorKind::kEncode:
      return -6;
    case IpcErrorKind::kDecode:
      return -7;
    case IpcErrorKind::kPipeClosed:
      return -5;
  }
  return -1;  // not reached: the switch covers every kind
}

std::string_view to_text(IpcErrorKind kind) {
  switch (kind) {
    case IpcErrorKind::kInvalidArgument:
      return "invalid argument";
    case IpcErrorKind::kConnect:
      return "could not open the pipe";
    case IpcErrorKind::kWrite:
      return "writing to the pipe failed";
    case IpcErrorKind::kRead:
      return "reading from the pipe failed";
    case IpcErrorKind::kEncode:
      return "a request frame could not be encoded";
    case IpcErrorKind::kDecode:
      return "an answer frame was too long or empty";
    case IpcErrorKind::kPipeClosed:
      return "the pipe was closed before the last frame";
  }
  return "";
}

// The payload is not in the array and has to follow it. For 299 payload bytes the body is 300
// (0x12C), so the array is 2C 01 00 00, then the flag.
Result<std::array<std::uint8_t, 5>, IpcErrorKind> RequestChunk::frame_header() const {
  const std::size_t body = 1 + payload.size();
  if (body > kMaxFrameBody) return Err(IpcErrorKind::kEncode);
  return std::array<std::uint8_t, 5>{
      static_cast<std::uint8_t>(body), static_cast<std::uint8_t>(body >> 8),
      static_cast<std::uint8_t>(body >> 16), static_cast<std::uint8_t>(body >> 24),
      static_cast<std::uint8_t>(flag)};
}

// The chunk's payload is a view into `message`, which must outlive it.
std::optional<RequestChunk> next_request_chunk(std::span<const std::uint8_t> message,
                                               ChunkCursor& cursor) {
  // An empty message still yields one chunk, empty and flagged kLast; `started` ends the walk on
  // the next call.
  if (cursor.started && cursor.position >= message.size()) return std::nullopt;
  cursor.started = true;
  const std::size_t take = std::min(kMaxChunkPayload, message.size() - cursor.position);
  RequestChunk chunk;
  chunk.payload = message.subspan(cursor.position, take);
  cursor.position += take;
  chunk.flag = cursor.position < message.size() ? ChunkFlag::kMore : ChunkFlag::kLast;
  return chunk;
}

std::vector<RequestChunk> build_request_chunks(std::span<const std::uint8_t> message) {
  std::vector<RequestChunk> chunks;
  chunks.reserve(message.size() / kMaxChunkPayload + 1);
  ChunkCursor cursor;
  while (auto chunk = next_request_chunk(message, cursor)) chunks.push_back(*chunk);
  return chunks;
}

Result<bool, IpcErrorKind> AnswerAssembler::feed(std::span<const std::uint8_t> bytes) {
  while (!done_ && !bytes.empty()) {
    if (!in_body_) {
      const std::size_t take = std::min(bytes.size(), header_.size() - header_have_);
      std::copy_n(bytes.begin(), take, header_.begin() + static_cast<std::ptrdiff_t>(header_have_));
      header_have_ += take;
      bytes = bytes.subspan(take);
      if (header_have_ < header_.size()) break;
      const std::uint32_t length = ipc::load_u32_le(header_.data());
      // Zero would make `length - 1` wrap, as the flag alone takes a byte. The full header is
      // kept, so feeding more bytes after this error fails again.
      if (length > kMaxFrameBody || length == 0) return Err(IpcErrorKind::kDecode);
      const std::size_t needed = answer_.size() + (length - 1);  // the flag is not payload
      // Room for this frame's payload, doubling what has arrived so that a
      // long answer is copied a few times only; a header alone reserves no
      // more than that or one frame's payload.
      if (needed > answer_.capacity()) answer_.reserve(std::max(needed, 2 * answer_.size()));
      header_have_ = 0;
      in_body_ = true;
      flag_seen_ = false;
      body_left_ = length;
      // The header may have used up the input, and the flag read needs a byte, so the loop
      // condition must run first.
      continue;
    }
    if (!flag_seen_) {
      last_ = bytes.front() == static_cast<std::uint8_t>(ChunkFlag::kLast);
      flag_seen_ = true;
      bytes = bytes.subspan(1);
      --body_left_;
    }
    const std::size_t take = std::min(bytes.size(), body_left_);
    answer_.append(bytes.first(take));
    bytes = bytes.subspan(take);
    body_left_ -= take;
    if (body_left_ == 0) {
      in_body_ = false;
      // The answer is complete only here, at the end of the frame flagged kLast, not when its flag
      // is read. A frame of length 1 gets here without any payload.
      done_ = last_;
    }
  }
  return done_;
}

}  // namespace qv::ipc
