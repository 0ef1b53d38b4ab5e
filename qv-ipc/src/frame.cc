#include "qv/ipc/frame.h"

#include <algorithm>
#include <cstring>

namespace qv::ipc {

namespace {
const std::shared_ptr<const std::string>& empty_bytes() {
  static const auto* empty =
      new std::shared_ptr<const std::string>(std::make_shared<const std::string>());
  return *empty;
}
}  // namespace

SharedBytes::SharedBytes() : bytes_(empty_bytes()) {}
SharedBytes::SharedBytes(std::string bytes)
    : bytes_(std::make_shared<const std::string>(std::move(bytes))) {}
SharedBytes::SharedBytes(const char* data, std::size_t size)
    : bytes_(std::make_shared<const std::string>(data, size)) {}

ReadBuffer::ReadBuffer(std::size_t limit)
    : limit_(std::max<std::size_t>(limit, kFrameHeaderSize)) {}

void ReadBuffer::consume(std::size_t n) {
  begin_ += std::min(n, size());
  if (begin_ == end_) begin_ = end_ = 0;
}

std::pair<unsigned char*, std::size_t> ReadBuffer::prepare() {
  if (end_ == storage_.size() && begin_ > 0) {
    std::memmove(storage_.data(), storage_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == storage_.size() && storage_.size() < limit_) {
    // Grow only because bytes arrived and filled the buffer, never for an
    // announced length: a peer cannot make us reserve memory it does not send.
    std::size_t next = storage_.empty() ? kInitialBufferSize : storage_.size() * 2;
    storage_.resize(std::min(next, limit_));
  }
  return {storage_.data() + end_, storage_.size() - end_};
}

void ReadBuffer::commit(std::size_t n) { end_ += std::min(n, storage_.size() - end_); }

std::size_t ReadBuffer::append(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    auto [p, room] = prepare();
    if (room == 0) break;
    std::size_t n = std::min(room, bytes.size() - done);
    std::memcpy(p, bytes.data() + done, n);
    commit(n);
    done += n;
  }
  return done;
}

IoError frame_too_big_error(IoErrorKind kind) {
  return IoError::custom(kind, "frame size too big");
}

IoError io_error_from(std::error_code ec) {
  if (ec.category() == std::generic_category() || ec.category() == std::system_category())
    return IoError::from_errno(ec.value());
  return IoError::with_message(IoErrorKind::kOther, ec.message());
}

Result<std::optional<SharedBytes>, IoError> FrameDecoder::decode(ReadBuffer& buffer) {
  for (;;) {
    switch (state_) {
      case State::kDiscarding: {
        std::size_t n = std::min(pending_, buffer.size());
        buffer.consume(n);
        pending_ -= n;
        if (pending_ > 0) return std::optional<SharedBytes>();
        state_ = State::kReadingLength;
        break;
      }
      case State::kReadingLength: {
        if (buffer.size() < kFrameHeaderSize) return std::optional<SharedBytes>();
        auto head = buffer.bytes();
        std::size_t length = load_u32_le(reinterpret_cast<const unsigned char*>(head.data()));
        buffer.consume(kFrameHeaderSize);
        pending_ = length;
        if (length > max_body_) {
          state_ = State::kDiscarding;
          return Err(frame_too_big_error(IoErrorKind::kInvalidData));
        }
        state_ = State::kReadingBody;
        break;
      }
      case State::kReadingBody: {
        if (buffer.size() < pending_) return std::optional<SharedBytes>();
        SharedBytes body(buffer.bytes().data(), pending_);
        buffer.consume(pending_);
        pending_ = 0;
        state_ = State::kReadingLength;
        return std::optional<SharedBytes>(std::move(body));
      }
    }
  }
}

Status<IoError> append_frame(std::vector<unsigned char>& out, std::string_view body,
                             std::size_t max_body) {
  if (body.size() > max_body || body.size() > 0xffffffffu)
    return Err(frame_too_big_error(IoErrorKind::kInvalidInput));
  auto n = static_cast<std::uint32_t>(body.size());
  unsigned char head[kFrameHeaderSize] = {
      static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
      static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  out.insert(out.end(), head, head + kFrameHeaderSize);
  out.insert(out.end(), body.begin(), body.end());
  return {};
}

}  // namespace qv::ipc
