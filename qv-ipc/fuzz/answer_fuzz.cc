// The chunked answer assembler on any byte stream, fed in pieces whose sizes
// the input chooses (one per read, as the pipe delivers them). Invariants:
// the outcome does not depend on how the stream is cut; it agrees with a
// plain reading of the frames (4-byte length, flag byte, payload; the frame
// flagged 1 ends the answer); the answer's buffer grows only with the bytes
// that arrived (at most twice them, or one frame's payload beyond them); and
// request chunks of any message join back into it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "qv/ipc/chunked_frame.h"

namespace {

namespace ic = qv::ipc;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "answer fuzz invariant broken: %s\n", what);
  std::abort();
}

struct Outcome {
  bool failed = false;
  bool done = false;
  std::vector<std::uint8_t> answer;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// What the frames say, read in one go.
Outcome reference(std::span<const std::uint8_t> s) {
  Outcome o;
  std::size_t at = 0;
  while (s.size() - at >= 4) {
    const std::size_t n =
        s[at] | s[at + 1] << 8 | s[at + 2] << 16 | static_cast<std::size_t>(s[at + 3]) << 24;
    at += 4;
    if (n == 0 || n > ic::kMaxFrameBody) {
      o.failed = true;
      return o;
    }
    if (s.size() - at < n) {  // a frame cut off: its bytes so far are taken
      if (s.size() > at) o.answer.insert(o.answer.end(), s.begin() + at + 1, s.end());
      return o;
    }
    const bool last = s[at] == 1;
    o.answer.insert(o.answer.end(), s.begin() + at + 1, s.begin() + at + n);
    at += n;
    if (last) {
      o.done = true;
      return o;
    }
  }
  return o;
}

Outcome assemble(std::span<const std::uint8_t> s, std::span<const std::uint8_t> cuts) {
  Outcome o;
  ic::AnswerAssembler a;
  std::size_t i = 0;
  while (!s.empty()) {
    // Up to one pipe read's worth, as the client asks for.
    const std::size_t n =
        cuts.empty() ? s.size() : std::min<std::size_t>(s.size(), 1 + cuts[i++ % cuts.size()] * 5);
    auto fed = a.feed(s.first(n));
    s = s.subspan(n);
    if (!fed) {
      if (fed.error() != ic::IpcErrorKind::kDecode) broken("a failure other than kDecode");
      o.failed = true;
      return o;
    }
    if (*fed) {
      o.done = true;
      break;
    }
  }
  auto answer = a.take();
  if (answer.capacity() > std::max(2 * answer.size(), answer.size() + ic::kMaxFrameBody))
    broken("the answer's buffer grew ahead of its bytes");
  o.answer.assign(answer.data(), answer.data() + answer.size());
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says how many cut sizes follow.
  const std::size_t ncuts = std::min<std::size_t>(data[0] % 8, size - 1);
  const std::span<const std::uint8_t> cuts(data + 1, ncuts);
  const std::span<const std::uint8_t> stream(data + 1 + ncuts, size - 1 - ncuts);

  const Outcome whole = assemble(stream, {});
  const Outcome cut = assemble(stream, cuts);
  if (!(whole == cut)) broken("the outcome depends on how the stream is cut");
  const Outcome expected = reference(stream);
  if (expected.failed != whole.failed || expected.done != whole.done)
    broken("outcome differs from the frames");
  if (!whole.failed && expected.answer != whole.answer) broken("answer differs from the frames");

  // The request side: the stream as a message, cut into chunks and joined.
  std::vector<std::uint8_t> joined;
  for (const auto& chunk : ic::build_request_chunks(stream)) {
    if (chunk.payload.size() > ic::kMaxChunkPayload) broken("a request chunk over its size");
    if (!chunk.frame_header()) broken("a request chunk without a header");
    joined.insert(joined.end(), chunk.payload.begin(), chunk.payload.end());
  }
  if (!std::equal(joined.begin(), joined.end(), stream.begin(), stream.end()))
    broken("request chunks lose bytes");
  return 0;
}
