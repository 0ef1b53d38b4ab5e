/*
 * Tests both directions of the pipe framing: how a request is cut into chunks with headers, and
 * how AnswerAssembler joins answer frames whatever the read boundaries. A frame is a four-byte
 * little-endian length, a flag byte counted in that length, and the payload. The helpers build
 * these bytes by hand, so the expected wire does not depend on the code under test. The last test
 * pins the numeric codes of the error kinds.
 */
#include "qv/ipc/chunked_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/testing/matchers.h"

namespace qv::ipc {
namespace {

using ::qv::testing::ErrorIs;
using ::qv::testing::IsOkAndHolds;

// Since 31 is odd, the bytes repeat only after 256 steps. The second chunk starts at 499,999,
// which is 31 modulo 256, so it begins with 200 where the first begins with 7, and swapped chunks
// would show.
std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return out;
}

// The length is written as given and not taken from `body`, so a test can announce more than it
// sends: 0x100001 becomes 01 00 10 00.
std::vector<std::uint8_t> frame(std::uint32_t length, std::vector<std::uint8_t> body) {
  std::vector<std::uint8_t> out = {
      static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
      static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The length counts the flag: frame(2, "ab") is 3 0 0 0 2 'a' 'b'. The cast to 32 bits selects the
// overload above.
std::vector<std::uint8_t> frame(std::uint8_t flag, std::string_view payload) {
  std::vector<std::uint8_t> body = {flag};
  body.insert(body.end(), payload.begin(), payload.end());
  return frame(static_cast<std::uint32_t>(body.size()), body);
}

std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(RequestChunks, CutsAtTheLargestPayloadWithLookAheadFlags) {
  struct Case {
    std::size_t message_size;
    std::vector<std::size_t> payload_sizes;
    std::vector<ChunkFlag> flags;
  };
  constexpr auto M = ChunkFlag::kMore;
  constexpr auto L = ChunkFlag::kLast;
  // An empty message still makes one last chunk, and 999,998, exactly two full payloads, gets no
  // empty third. For 3,000,000, six payloads of 499,999 make 2,999,994 and leave 6.
  const Case cases[] = {
      {0, {0}, {L}},
      {1, {1}, {L}},
      {499'999, {499'999}, {L}},
      {500'000, {499'999, 1}, {M, L}},
      {999'998, {499'999, 499'999}, {M, L}},
      {3'000'000, {499'999, 499'999, 499'999, 499'999, 499'999, 499'999, 6}, {M, M, M, M, M, M, L}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message_size);
    const auto message = pattern(c.message_size);
    const auto chunks = build_request_chunks(message);
    // Fatal on mismatch, because the loop below indexes the expected vectors by chunk.
    ASSERT_EQ(chunks.size(), c.payload_sizes.size());
    std::vector<std::uint8_t> joined;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      EXPECT_EQ(chunks[i].payload.size(), c.payload_sizes[i]);
      EXPECT_EQ(chunks[i].flag, c.flags[i]);
      joined.insert(joined.end(), chunks[i].payload.begin(), chunks[i].payload.end());
    }
    EXPECT_EQ(joined, message);
  }
}

TEST(RequestChunks, FrameHeadersCountTheFlagAndRefuseOversizeBodies) {
  const std::string_view abc = "abc";
  const RequestChunk small{ChunkFlag::kLast,
                           {reinterpret_cast<const std::uint8_t*>(abc.data()), 3}};
  EXPECT_THAT(small.frame_header(), IsOkAndHolds(::testing::ElementsAre(4, 0, 0, 0, 1)));
  const RequestChunk empty{ChunkFlag::kLast, {}};
  EXPECT_THAT(empty.frame_header(), IsOkAndHolds(::testing::ElementsAre(1, 0, 0, 0, 1)));
  std::vector<std::uint8_t> large(kMaxFrameBody - 1, 2);
  const RequestChunk largest{ChunkFlag::kMore, large};
  // The payload of 1,048,575 bytes plus the flag is 0x100000, the largest body allowed.
  EXPECT_THAT(largest.frame_header(), IsOkAndHolds(::testing::ElementsAre(0, 0, 0x10, 0, 2)));
  // Growing the vector may move the bytes that `largest` views, so a new chunk is made for the
  // longer payload.
  large.push_back(2);
  const RequestChunk too_large{ChunkFlag::kMore, large};
  EXPECT_THAT(too_large.frame_header(), ErrorIs(IpcErrorKind::kEncode));
}

// Feeds `wire` to an assembler in pieces of `piece` bytes and reports what the
// last feed said, or the first error.
Result<std::string, IpcErrorKind> assemble(const std::vector<std::uint8_t>& wire,
                                           std::size_t piece) {
  // Stops at the feed that completes the answer, so later pieces are never fed; surplus bytes
  // within that same piece are.
  AnswerAssembler answer;
  for (std::size_t at = 0; at < wire.size(); at += piece) {
    const auto n = std::min(piece, wire.size() - at);
    QV_ASSIGN_OR_RETURN(bool done, answer.feed(std::span(wire).subspan(at, n)));
    if (done) {
      return std::string(answer.take().view());
    }
  }
  return std::string("<incomplete>");
}

TEST(AnswerAssembler, JoinsFramesWhateverTheReadBoundaries) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> wire;
    std::string answer;
  };
  const Case cases[] = {
      {"flags 2-2-1", join({frame(2, "ab"), frame(2, "cd"), frame(1, "e")}), "abcde"},
      {"only frame is the flag", frame(1, ""), ""},
      {"flag-only frame adds nothing", join({frame(2, ""), frame(1, "x")}), "x"},
      {"flags 0, 3 and 255 mean more",
       join({frame(0, "a"), frame(3, "b"), frame(255, "c"), frame(1, "d")}), "abcd"},
      {"bytes after the last frame are ignored", join({frame(1, "ok"), frame(2, "junk"), {9, 9}}),
       "ok"},
      {"stops before the last frame", frame(2, "partial"), "<incomplete>"},
  };
  for (const auto& c : cases) {
    // Single bytes split the header at every position; 3 and 5 fall out of step with the frames.
    // In pieces of 3, the feed that completes "ok" also brings two bytes of the next frame.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{5}, kPipeReadSize}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", pieces of " << piece);
      EXPECT_THAT(assemble(c.wire, piece), IsOkAndHolds(c.answer));
    }
  }
}

TEST(AnswerAssembler, FinishesOnTheFeedThatCompletesTheLastFrame) {
  // The end of a frame flagged 2 and a whole frame flagged 1 arrive together:
  // no further read is needed.
  const auto wire = join({frame(2, "hello "), frame(1, "world")});
  AnswerAssembler answer;
  // Seven bytes are the header, the flag and "he", so the first frame is still open.
  EXPECT_THAT(answer.feed(std::span(wire).first(7)), IsOkAndHolds(false));
  EXPECT_THAT(answer.feed(std::span(wire).subspan(7)), IsOkAndHolds(true));
  EXPECT_EQ(answer.take().view(), "hello world");
}

TEST(AnswerAssembler, RefusesEmptyAndOversizeFramesAsSoonAsTheHeaderIsRead) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> wire;
  };
  const Case cases[] = {
      {"length 0", frame(0u, {})},
      {"length 1,048,577, header only", frame(0x100001u, {})},
      {"length 0xffffffff, header only", frame(0xffffffffu, {})},
      {"empty after a good frame", join({frame(2, "a"), frame(0u, {})})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fed byte by byte, the header-only wires end after four bytes. An assembler that waited for
    // the body would give "<incomplete>" and no error.
    EXPECT_THAT(assemble(c.wire, 1), ErrorIs(IpcErrorKind::kDecode));
  }
  // The largest body is accepted.
  std::vector<std::uint8_t> body(kMaxFrameBody, 'z');
  // The first body byte is the flag, here the last-frame one, which leaves kMaxFrameBody - 1 bytes
  // of payload.
  body[0] = 1;
  EXPECT_THAT(assemble(frame(static_cast<std::uint32_t>(body.size()), body), kPipeReadSize),
              IsOkAndHolds(std::string(kMaxFrameBody - 1, 'z')));
}

TEST(AnswerAssembler, TakesAnAnswerPastSixtyFourMebibytes) {
  // A 50 MB file's content, base64-encoded in one answer, is about 67 MB:
  // 80 frames of the largest body, then a short last one.
  std::vector<std::uint8_t> body(kMaxFrameBody, 'a');
  body[0] = 2;
  const auto more = frame(static_cast<std::uint32_t>(body.size()), body);
  AnswerAssembler answer;
  for (int i = 0; i < 80; ++i) ASSERT_THAT(answer.feed(more), IsOkAndHolds(false));
  ASSERT_THAT(answer.feed(frame(1, "z")), IsOkAndHolds(true));
  const SecretBuffer bytes = answer.take();
  // 80 * 1,048,575 + 1 is 83,886,001 bytes, above the 67,108,864 of 64 MiB. Flags are not part of
  // the answer.
  ASSERT_EQ(bytes.size(), 80u * (kMaxFrameBody - 1) + 1);
  // The buffer grew with what arrived, not ahead of it.
  EXPECT_LE(bytes.capacity(), 2 * bytes.size());
  EXPECT_EQ(bytes.data()[0], 'a');
  // This byte and the next lie on either side of the seam between the last two frames.
  EXPECT_EQ(bytes.data()[bytes.size() - 2], 'a');
  EXPECT_EQ(bytes.data()[bytes.size() - 1], 'z');
}

TEST(IpcErrorKind, CodesFollowTheFixedTable) {
  // The numbers are written out, so reordering the enumerators cannot change a code unnoticed.
  constexpr std::pair<IpcErrorKind, int> kCodes[] = {
      {IpcErrorKind::kInvalidArgument, -1}, {IpcErrorKind::kConnect, -2},
      {IpcErrorKind::kWrite, -3},           {IpcErrorKind::kRead, -4},
      {IpcErrorKind::kEncode, -6},          {IpcErrorKind::kDecode, -7},
      {IpcErrorKind::kPipeClosed, -5},
  };
  for (const auto& [kind, code] : kCodes) {
    SCOPED_TRACE(to_text(kind));
    EXPECT_EQ(result_code(kind), code);
  }
}

}  // namespace
}  // namespace qv::ipc
