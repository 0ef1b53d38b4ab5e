#include "qv/browser_support/stdio.h"

#include <asio/error.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace qv::browser_support {
namespace {

// Shared with the reading thread, which may still wait in a read of the
// source after the reader is gone. The source is read by one side at a time:
// by the reader itself while it reads (no thread between it and the bytes),
// by the thread while the reader is held back.
struct AheadState {
  std::unique_ptr<ByteStream> in;
  std::function<void()> on_end;  // called by the side that reads the end
  std::mutex m;
  std::condition_variable cv;
  // What the thread read and the reader has not taken yet, as read; `taken`
  // of the first chunk is gone.
  struct Chunk {
    std::unique_ptr<char[]> bytes;
    std::size_t size;
  };
  std::deque<Chunk> chunks;
  std::size_t taken = 0;
  std::size_t size = 0;         // bytes waiting in `chunks`
  bool held = false;            // the thread reads ahead
  bool thread_reading = false;  // in a read of the source
  bool reader_reading = false;  // in a read of the source
  bool ended = false;
  std::error_code end_error;  // none for the stream's own end
  bool reader_gone = false;

  // Books the end of the source, read by either side (under the lock).
  void end(std::error_code ec) {
    ended = true;
    end_error = ec == asio::error::eof ? std::error_code() : ec;
  }
};

class ReadAheadStream final : public ByteStream {
 public:
  ReadAheadStream(std::unique_ptr<ByteStream> in, std::size_t ahead, std::function<void()> on_end)
      : state_(std::make_shared<AheadState>()) {
    state_->in = std::move(in);
    state_->on_end = std::move(on_end);
    std::thread([state = state_, ahead] {
      // Made at the first read: a reader that is never held back reads alone.
      // A read that fills half of it or more is kept in it as it is, and the
      // next read gets a fresh one; a shorter one is copied out, so that a
      // chunk never holds more than twice its bytes.
      std::unique_ptr<char[]> buffer;
      const std::size_t most = std::min<std::size_t>(ahead, 64 * 1024);
      for (;;) {
        std::size_t room = 0;
        {
          std::unique_lock lk(state->m);
          state->cv.wait(lk, [&] {
            return state->reader_gone ||
                   (state->held && !state->reader_reading && !state->ended && state->size < ahead);
          });
          if (state->reader_gone) return;
          state->thread_reading = true;
          room = std::min(ahead - state->size, most);
        }
        if (!buffer) buffer.reset(new char[most]);
        std::error_code ec;
        const std::size_t n = state->in->read(buffer.get(), room, ec);
        // The notice comes before the reader can see the end.
        if (n == 0 && state->on_end) state->on_end();
        std::unique_ptr<char[]> bytes;
        if (n > 0 && 2 * n >= most) {
          bytes = std::move(buffer);
        } else if (n > 0) {
          bytes.reset(new char[n]);
          std::memcpy(bytes.get(), buffer.get(), n);
        }
        {
          std::lock_guard lk(state->m);
          state->thread_reading = false;
          if (n > 0) {
            state->chunks.push_back({std::move(bytes), n});
            state->size += n;
          } else {
            state->end(ec);
          }
        }
        state->cv.notify_all();
        if (n == 0) return;
      }
    }).detach();
  }

  ~ReadAheadStream() override {
    {
      std::lock_guard lk(state_->m);
      state_->reader_gone = true;
    }
    state_->cv.notify_all();
  }

  std::size_t read(void* data, std::size_t size, std::error_code& ec) override {
    ec.clear();
    AheadState& s = *state_;
    std::unique_lock lk(s.m);
    // What the thread read comes first; while it is in a read, its outcome
    // is awaited.
    s.cv.wait(lk, [&] { return s.size > 0 || s.ended || size == 0 || !s.thread_reading; });
    if (s.size > 0 || s.ended || size == 0) {
      std::size_t n = 0;
      while (n < size && !s.chunks.empty()) {
        const AheadState::Chunk& front = s.chunks.front();
        const std::size_t m = std::min(size - n, front.size - s.taken);
        std::memcpy(static_cast<char*>(data) + n, front.bytes.get() + s.taken, m);
        n += m;
        s.taken += m;
        if (s.taken == front.size) {
          s.chunks.pop_front();
          s.taken = 0;
        }
      }
      s.size -= n;
      if (n == 0 && size != 0) ec = s.end_error ? s.end_error : asio::error::eof;
      const bool room_freed = n > 0 && s.held;
      lk.unlock();
      if (room_freed) s.cv.notify_all();
      return n;
    }
    // Nothing ahead and the thread idle: the source is read straight into
    // the caller's buffer.
    s.reader_reading = true;
    lk.unlock();
    const std::size_t n = s.in->read(data, size, ec);
    if (n == 0 && s.on_end) s.on_end();
    lk.lock();
    s.reader_reading = false;
    if (n == 0) {
      s.end(ec);
      ec = s.end_error ? s.end_error : asio::error::eof;
    }
    const bool wake = s.held || n == 0;
    lk.unlock();
    if (wake) s.cv.notify_all();
    return n;
  }

  std::size_t write(const void*, std::size_t, std::error_code& ec) override {
    ec = std::make_error_code(std::errc::operation_not_supported);
    return 0;
  }

  void reader_held(bool held) override {
    {
      std::lock_guard lk(state_->m);
      state_->held = held;
    }
    if (held) state_->cv.notify_all();
  }

 private:
  std::shared_ptr<AheadState> state_;
};

}  // namespace

std::unique_ptr<ByteStream> read_ahead(std::unique_ptr<ByteStream> in, std::size_t ahead,
                                       std::function<void()> on_end) {
  return std::make_unique<ReadAheadStream>(std::move(in), ahead, std::move(on_end));
}

}  // namespace qv::browser_support
