#include "qv/ipc_client/chunked_frame.h"

#include <algorithm>

namespace qv::ipc_client {

std::int32_t result_code(IpcErrorKind kind) {
  switch (kind) {
    case IpcErrorKind::kInvalidArgument: return -1;
    case IpcErrorKind::kConnect: return -2;
    case IpcErrorKind::kWrite: return -3;
    case IpcErrorKind::kRead: return -4;
    case IpcErrorKind::kEncode: return -6;
    case IpcErrorKind::kDecode: return -7;
    case IpcErrorKind::kPipeClosed: return -5;
  }
  return -1;  // not reached: the switch covers every kind
}

std::string_view to_text(IpcErrorKind kind) {
  switch (kind) {
    case IpcErrorKind::kInvalidArgument: return "invalid argument";
    case IpcErrorKind::kConnect: return "could not open the pipe";
    case IpcErrorKind::kWrite: return "writing to the pipe failed";
    case IpcErrorKind::kRead: return "reading from the pipe failed";
    case IpcErrorKind::kEncode: return "a request frame could not be encoded";
    case IpcErrorKind::kDecode: return "an answer frame was too long or empty";
    case IpcErrorKind::kPipeClosed: return "the pipe was closed before the last frame";
  }
  return "";
}

std::optional<SecretBuffer> next_request_chunk(std::span<const std::uint8_t> message,
                                               ChunkCursor& cursor) {
  if (cursor.started && cursor.position >= message.size()) return std::nullopt;
  cursor.started = true;
  const std::size_t take = std::min(kMaxChunkPayload, message.size() - cursor.position);
  const bool more = cursor.position + take < message.size();
  SecretBuffer body;
  body.reserve(kMaxChunkPayload + 1);
  body.push_back(static_cast<std::uint8_t>(more ? ChunkFlag::kMore : ChunkFlag::kLast));
  body.append(message.subspan(cursor.position, take));
  // An empty message still yields its one body, then the cursor is past it.
  cursor.position += take == 0 ? 1 : take;
  return body;
}

std::vector<SecretBuffer> build_request_chunks(std::span<const std::uint8_t> message) {
  std::vector<SecretBuffer> bodies;
  bodies.reserve(message.size() / kMaxChunkPayload + 1);
  ChunkCursor cursor;
  while (auto body = next_request_chunk(message, cursor)) bodies.push_back(std::move(*body));
  return bodies;
}

Result<SecretBuffer, IpcErrorKind> encode_frame(std::span<const std::uint8_t> body) {
  if (body.size() > kMaxFrameBody) return Err(IpcErrorKind::kEncode);
  const auto length = static_cast<std::uint32_t>(body.size());
  SecretBuffer frame;
  frame.reserve(ipc::kFrameHeaderSize + body.size());
  for (int shift = 0; shift < 32; shift += 8)
    frame.push_back(static_cast<std::uint8_t>(length >> shift));
  frame.append(body);
  return frame;
}

AnswerAssembler::AnswerAssembler()
    : buffer_(ipc::buffer_limit_for(kMaxFrameBody)), decoder_(kMaxFrameBody) {}

Result<bool, IpcErrorKind> AnswerAssembler::feed(std::span<const std::uint8_t> bytes) {
  while (!done_) {
    const std::size_t fitted =
        buffer_.append({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    bytes = bytes.subspan(fitted);
    // Every complete frame buffered is taken before more bytes are asked for.
    while (true) {
      auto step = decoder_.decode(buffer_);
      if (!step) return Err(IpcErrorKind::kDecode);  // length above kMaxFrameBody
      if (!*step) break;
      const ipc::SharedBytes& body = **step;
      if (body.empty()) return Err(IpcErrorKind::kDecode);
      const std::size_t payload = body.size() - 1;
      if (answer_.size() + payload > kMaxAnswerSize) return Err(IpcErrorKind::kDecode);
      answer_.append(body.view().substr(1));
      if (static_cast<std::uint8_t>(body.data()[0]) == static_cast<std::uint8_t>(ChunkFlag::kLast)) {
        done_ = true;  // bytes after the last frame are ignored
        break;
      }
    }
    if (bytes.empty()) break;
  }
  return done_;
}

}  // namespace qv::ipc_client
