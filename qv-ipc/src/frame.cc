#include "qv/ipc/frame.h"

#include <algorithm>
#include <cstring>

#include "qv/platform/windows_error.h"

namespace qv::ipc {

SharedBytes::SharedBytes() = default;
SharedBytes::SharedBytes(std::string bytes) {
  auto owned = std::make_shared<const std::string>(std::move(bytes));
  data_ = owned->data();
  size_ = owned->size();
  owner_ = std::move(owned);
}
SharedBytes::SharedBytes(const char* data, std::size_t size)
    : SharedBytes(std::string(data, size)) {}
SharedBytes::SharedBytes(std::shared_ptr<const void> owner, const char* data, std::size_t size)
    : owner_(std::move(owner)), data_(data), size_(size) {}

ReadBuffer::ReadBuffer(std::size_t limit)
    : limit_(std::max<std::size_t>(limit, kFrameHeaderSize)) {}

void ReadBuffer::consume(std::size_t n) {
  expected_ = 0;
  begin_ += std::min(n, size());
  if (begin_ == end_) begin_ = end_ = 0;
}

std::pair<unsigned char*, std::size_t> ReadBuffer::prepare() {
  if (end_ == capacity_ && begin_ > 0) {
    std::memmove(storage_.get(), storage_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_ && capacity_ < limit_) grow(0);
  return {reinterpret_cast<unsigned char*>(storage_.get()) + end_, capacity_ - end_};
}

void ReadBuffer::grow(std::size_t held) {
  // Grow only because bytes arrived and filled the buffer, never for an
  // announced length: a peer cannot make us reserve memory it does not send.
  // The last step goes straight to the limit, so that a body near the limit
  // is not copied into a buffer twice its size.
  std::size_t next = capacity_ == 0 ? kInitialBufferSize : capacity_ * 2;
  if (next >= limit_ / 2) next = limit_;
  next = std::min(next, limit_);
  // To fit what is expected when that takes less, never more: it is only
  // announced.
  if (capacity_ > 0 && begin_ == 0 && expected_ + kFrameHeaderSize > capacity_)
    next = std::min(next, expected_ + kFrameHeaderSize);
  // Bytes in hand have arrived: room for all of them at once.
  next = std::min(std::max(next, held), limit_);
  std::unique_ptr<char[]> grown(new char[next]);
  const std::size_t unconsumed = end_ - begin_;
  if (unconsumed > 0) std::memcpy(grown.get(), storage_.get() + begin_, unconsumed);
  storage_ = std::move(grown);
  capacity_ = next;
  begin_ = 0;
  end_ = unconsumed;
}

void ReadBuffer::commit(std::size_t n) { end_ += std::min(n, capacity_ - end_); }

SharedBytes ReadBuffer::take_front(std::size_t n) {
  expected_ = 0;
  n = std::min(n, size());
  // Small runs are copied: the buffer keeps its room for the frames to come.
  // A run that fills half the buffer or more takes it, which holds it at
  // most twice and costs a fresh buffer rather than a copy of the run.
  constexpr std::size_t kTakeStorageFrom = 8 * kInitialBufferSize;
  if (n < kTakeStorageFrom && (n < kInitialBufferSize / 2 || 2 * n < capacity_)) {
    SharedBytes bytes(storage_.get() + begin_, n);
    consume(n);
    return bytes;
  }
  // Larger runs take the storage, so that no body is copied. Below 256 KiB the
  // fresh buffer has the room of the one taken: one that started small again
  // would grow for every frame of that size, a copy at each doubling and reads
  // as small as its room. From 256 KiB it starts small, so that a big body is
  // never held twice.
  constexpr std::size_t kKeepRoomBelow = 32 * kInitialBufferSize;
  const std::size_t rest = size() - n;
  const std::size_t room = std::max(rest, n < kKeepRoomBelow ? capacity_ : kInitialBufferSize);
  std::unique_ptr<char[]> next(new char[room]);
  std::memcpy(next.get(), storage_.get() + begin_ + n, rest);
  const char* at = storage_.get() + begin_;
  SharedBytes bytes(std::shared_ptr<const char[]>(std::move(storage_)), at, n);
  storage_ = std::move(next);
  capacity_ = room;
  begin_ = 0;
  end_ = rest;
  return bytes;
}

std::size_t ReadBuffer::append(std::string_view bytes) {
  // The buffer grows once for all the bytes, rather than at each doubling on
  // the way, each a copy of what it holds.
  const std::size_t held = size() + bytes.size();
  if (held > capacity_ && capacity_ < limit_) grow(held);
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

IoError io_error_from(std::error_code ec) { return platform::io_error_from(ec); }

Result<std::optional<SharedBytes>, IoError> FrameDecoder::decode(ReadBuffer& buffer) {
  auto in = decoding_.scope();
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
        buffer.expect(length);
        state_ = State::kReadingBody;
        break;
      }
      case State::kReadingBody: {
        if (buffer.size() < pending_) return std::optional<SharedBytes>();
        SharedBytes body = buffer.take_front(pending_);
        pending_ = 0;
        state_ = State::kReadingLength;
        return std::optional<SharedBytes>(std::move(body));
      }
    }
  }
}

namespace {

Status<IoError> check_outgoing(std::size_t size, std::size_t max_body) {
  if (size > max_body || size > 0xffffffffu)
    return Err(frame_too_big_error(IoErrorKind::kInvalidInput));
  return {};
}

void store_u32_le(unsigned char* p, std::uint32_t n) {
  p[0] = static_cast<unsigned char>(n);
  p[1] = static_cast<unsigned char>(n >> 8);
  p[2] = static_cast<unsigned char>(n >> 16);
  p[3] = static_cast<unsigned char>(n >> 24);
}

}  // namespace

Status<IoError> append_frame(std::vector<unsigned char>& out, std::string_view body,
                             std::size_t max_body) {
  QV_TRY(check_outgoing(body.size(), max_body));
  unsigned char head[kFrameHeaderSize];
  store_u32_le(head, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), head, head + kFrameHeaderSize);
  out.insert(out.end(), body.begin(), body.end());
  return {};
}

std::string frame_with_room(std::size_t body_reserve) {
  std::string frame;
  frame.reserve(kFrameHeaderSize + body_reserve);
  frame.assign(kFrameHeaderSize, '\0');
  return frame;
}

Status<IoError> seal_frame(std::string& frame, std::size_t max_body) {
  QV_DCHECK(frame.size() >= kFrameHeaderSize);
  const std::size_t body = frame.size() - kFrameHeaderSize;
  QV_TRY(check_outgoing(body, max_body));
  store_u32_le(reinterpret_cast<unsigned char*>(frame.data()), static_cast<std::uint32_t>(body));
  return {};
}

}  // namespace qv::ipc
