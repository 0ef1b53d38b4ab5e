#include "qv/browser_support/stdio.h"

#include <asio/error.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::browser_support {
namespace {

// Shared with the reading thread, which may still wait in a read of the
// stream after the reader is gone.
struct AheadState {
  std::mutex m;
  std::condition_variable cv;
  // What was read and not yet taken, as read; `taken` of the first chunk is gone.
  std::deque<std::vector<char>> chunks;
  std::size_t taken = 0;
  std::size_t size = 0;  // bytes waiting in `chunks`
  bool ended = false;
  std::error_code end_error;  // none for the stream's own end
  bool reader_gone = false;
};

class ReadAheadStream final : public ByteStream {
 public:
  ReadAheadStream(std::unique_ptr<ByteStream> in, std::size_t ahead, std::function<void()> on_end)
      : state_(std::make_shared<AheadState>()) {
    std::thread([state = state_, in = std::move(in), ahead, on_end = std::move(on_end)] {
      std::vector<char> buffer(std::min<std::size_t>(ahead, 64 * 1024));
      for (;;) {
        std::size_t room = 0;
        {
          std::unique_lock lk(state->m);
          state->cv.wait(lk, [&] { return state->size < ahead || state->reader_gone; });
          if (state->reader_gone) return;
          room = std::min(ahead - state->size, buffer.size());
        }
        std::error_code ec;
        const std::size_t n = in->read(buffer.data(), room, ec);
        // The notice comes before the reader can see the end.
        if (n == 0 && on_end) on_end();
        {
          std::lock_guard lk(state->m);
          if (n > 0) {
            state->chunks.emplace_back(buffer.begin(), buffer.begin() + static_cast<long>(n));
            state->size += n;
          } else {
            state->ended = true;
            state->end_error = ec == asio::error::eof ? std::error_code() : ec;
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
    std::unique_lock lk(state_->m);
    AheadState& s = *state_;
    s.cv.wait(lk, [&] { return s.size > 0 || s.ended || size == 0; });
    std::size_t n = 0;
    while (n < size && !s.chunks.empty()) {
      const std::vector<char>& front = s.chunks.front();
      const std::size_t m = std::min(size - n, front.size() - s.taken);
      std::memcpy(static_cast<char*>(data) + n, front.data() + s.taken, m);
      n += m;
      s.taken += m;
      if (s.taken == front.size()) {
        s.chunks.pop_front();
        s.taken = 0;
      }
    }
    s.size -= n;
    if (n == 0 && size != 0) ec = s.end_error ? s.end_error : asio::error::eof;
    lk.unlock();
    state_->cv.notify_all();
    return n;
  }

  std::size_t write(const void*, std::size_t, std::error_code& ec) override {
    ec = std::make_error_code(std::errc::operation_not_supported);
    return 0;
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
