#include "chunked_pipe.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "qv/platform/pipe.h"
#include "qv/thread_object.h"
#include "record.h"

namespace qv::stand_in {
namespace {

// Connections are served with blocking calls only: they join no reactor.
using Socket = qv::platform::BlockingPipe;

// The application refuses requests beyond this; far above any real one.
constexpr std::size_t kMaxRequest = 64 * 1024 * 1024;
constexpr std::size_t kMaxBody = 0x100000;

// Reads request frames up to the one flagged 1. False when the client went
// away or sent something the application would refuse. Whatever has arrived
// is read at once (a client writes a frame's header with its payload), and
// the frames are taken from that.
bool read_request(Socket& socket, Bytes& request) {
  constexpr std::size_t kReadSize = 64 * 1024;
  // Each serving thread reads into its own buffer, never cleared: only the
  // bytes a read returned are looked at.
  struct Scratch {
    std::unique_ptr<std::uint8_t[]> bytes{new std::uint8_t[kReadSize]};
  };
  const std::unique_ptr<std::uint8_t[]>& scratch = qv::thread_object<Scratch>().bytes;
  Bytes in;  // read, not yet taken
  std::size_t at = 0;
  while (true) {
    while (in.size() - at >= 4) {
      const std::uint8_t* head = in.data() + at;  // length, then the flag
      const std::size_t length =
          head[0] | head[1] << 8 | head[2] << 16 | static_cast<std::size_t>(head[3]) << 24;
      if (length == 0 || length > kMaxBody || request.size() + length > kMaxRequest) return false;
      if (in.size() - at < 4 + length) break;
      request.insert(request.end(), head + 5, head + 4 + length);
      at += 4 + length;
      if (head[4] == 1) return true;
    }
    in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
    at = 0;
    asio::error_code ec;
    const std::size_t n = socket.read_some(asio::buffer(scratch.get(), kReadSize), ec);
    if (ec || n == 0) return false;
    in.insert(in.end(), scratch.get(), scratch.get() + n);
  }
}

// One frame to write: its header (or a whole raw frame) and a view of the
// answer bytes it carries.
struct Piece {
  Bytes head;
  std::span<const std::uint8_t> payload;
};

std::vector<Piece> answer_frames(const Rule& rule, const Bytes& request) {
  std::vector<Piece> frames;
  if (rule.answer) {
    const Bytes& answer = rule.answer->echo ? request : rule.answer->bytes;
    std::vector<std::size_t> sizes;
    std::size_t at = 0;
    for (std::size_t size : rule.payload_sizes) {
      size = std::min(size, answer.size() - at);
      sizes.push_back(size);
      at += size;
    }
    while (at < answer.size() || sizes.empty()) {
      const std::size_t size = std::min(rule.max_payload, answer.size() - at);
      sizes.push_back(size);
      at += size;
    }
    at = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const std::uint8_t flag =
          i < rule.flags.size() ? rule.flags[i] : (i + 1 == sizes.size() ? 1 : 2);
      const std::size_t length = sizes[i] + 1;
      frames.push_back(
          {{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24), flag},
           std::span(answer).subspan(at, sizes[i])});
      at += sizes[i];
    }
  }
  for (const auto& raw : rule.raw_frames) frames.push_back({raw, {}});
  if (rule.close_after_frames && *rule.close_after_frames < frames.size())
    frames.resize(*rule.close_after_frames);
  return frames;
}

void write_frames(Socket& socket, const Rule& rule, const std::vector<Piece>& frames) {
  if (!rule.write_size) {
    for (const auto& frame : frames)
      if (!socket.write_all(frame.head, frame.payload)) return;
    return;
  }
  Bytes all;
  for (const auto& frame : frames) {
    all.insert(all.end(), frame.head.begin(), frame.head.end());
    all.insert(all.end(), frame.payload.begin(), frame.payload.end());
  }
  const std::size_t step = *rule.write_size == 0 ? all.size() : *rule.write_size;
  for (std::size_t at = 0; at < all.size(); at += step) {
    const std::size_t n = std::min(step, all.size() - at);
    if (!socket.write_all(std::span(all).subspan(at, n))) return;
  }
}

// Connections of "hang" rules: open, unanswered, until the process ends.
void keep_silent(Socket socket) {
  static std::mutex mu;
  static auto* kept = new std::vector<Socket>();
  std::lock_guard lock(mu);
  kept->push_back(std::move(socket));
}

}  // namespace

void serve_chunked_connection(Socket socket, const PipeScript& script, const std::string& label,
                              bool verbose) {
  if (!script.rules.empty() && !script.rules.front().read_request) {
    // Once the request starts to arrive: a client checks that the server
    // holds its connection before it writes, and a close before that check
    // would read as a failed check instead of a hang-up.
    qv::platform::wait_pipe_readable(socket);
    if (verbose) std::fprintf(stderr, "stand-in %s: closing without reading\n", label.c_str());
    return;  // the socket closes as it goes out of scope
  }
  Bytes request;
  if (!read_request(socket, request)) return;
  record_request(request);
  const Rule* rule = script.rule_for(request);
  if (verbose)
    std::fprintf(stderr, "stand-in %s: request of %zu bytes: %.*s\n", label.c_str(), request.size(),
                 static_cast<int>(std::min<std::size_t>(request.size(), 200)),
                 reinterpret_cast<const char*>(request.data()));
  if (rule == nullptr) return;
  if (rule->hang) {
    if (verbose) std::fprintf(stderr, "stand-in %s: never answering\n", label.c_str());
    keep_silent(std::move(socket));
    return;
  }
  const auto frames = answer_frames(*rule, request);
  if (verbose)
    std::fprintf(stderr, "stand-in %s: answering in %zu frames\n", label.c_str(), frames.size());
  write_frames(socket, *rule, frames);
  // A client that reads after the last frame sees the end of the pipe: the
  // socket closes as it goes out of scope.
}

}  // namespace qv::stand_in
