#include "qv/ipc/frame.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "qv/ipc/length_delimited.h"
#include "qv/testing/matchers.h"

namespace qv::ipc {
namespace {

using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;

std::string frame(std::string_view body) {
  std::vector<unsigned char> out;
  EXPECT_THAT(append_frame(out, body), IsOk());
  return std::string(out.begin(), out.end());
}

// Feeds `stream` in chunks of `chunk` bytes and collects every body decoded.
std::vector<std::string> decode_all(std::string_view stream, std::size_t chunk,
                                    int* header_reads = nullptr) {
  ReadBuffer buf(buffer_limit_for(kMaxIncomingBody));
  FrameDecoder dec(kMaxIncomingBody);
  std::vector<std::string> bodies;
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    EXPECT_EQ(buf.append(stream.substr(at, chunk)), std::min(chunk, stream.size() - at));
    for (;;) {
      auto before = dec.state();
      auto step = dec.decode(buf);
      EXPECT_TRUE(step.has_value());
      if (header_reads && before == FrameDecoder::State::kReadingLength &&
          dec.state() != FrameDecoder::State::kReadingLength)
        ++*header_reads;
      if (!step || !*step) break;
      bodies.emplace_back((*step)->view());
      if (header_reads && dec.state() == FrameDecoder::State::kReadingLength &&
          before == FrameDecoder::State::kReadingLength)
        ++*header_reads;  // header and body taken in the same call
    }
  }
  EXPECT_EQ(dec.state(), FrameDecoder::State::kReadingLength);
  EXPECT_TRUE(buf.empty());
  return bodies;
}

TEST(FrameDecoder, ReadsFramesWhateverTheReadBoundaries) {
  const std::vector<std::string> bodies = {R"({"a":1})", "", std::string(20000, 'x'), "[]"};
  std::string stream;
  for (const auto& b : bodies) stream += frame(b);
  constexpr std::size_t kChunks[] = {1, 2, 3, 4, 5, 7, 4096, 1 << 20};
  for (std::size_t chunk : kChunks) {
    SCOPED_TRACE(chunk);
    int header_reads = 0;
    EXPECT_EQ(decode_all(stream, chunk, &header_reads), bodies);
    EXPECT_EQ(header_reads, static_cast<int>(bodies.size()));  // each length read once
  }
}

TEST(FrameDecoder, LengthIsLittleEndian) {
  ReadBuffer buf(64);
  FrameDecoder dec(32);
  buf.append(
      std::string("\x03\x00\x00\x00"
                  "abc",
                  7));
  auto step = dec.decode(buf);
  ASSERT_TRUE(step && *step);
  EXPECT_EQ((*step)->view(), "abc");
  // 0x00000100 = 256 bytes announced: over the cap of 32.
  buf.append(std::string("\x00\x01\x00\x00", 4));
  EXPECT_THAT(dec.decode(buf),
              ErrorIs(IoError::custom(IoErrorKind::kInvalidData, "frame size too big")));
}

TEST(FrameDecoder, OversizeFrameIsRefusedBeforeBufferingAndSkipped) {
  constexpr std::size_t kCap = 1000;
  ReadBuffer buf(buffer_limit_for(kCap));
  FrameDecoder dec(kCap);
  std::string big(kCap + 1, 'y');
  std::vector<unsigned char> raw;
  ASSERT_THAT(append_frame(raw, big, kCap + 1), IsOk());
  std::string stream(raw.begin(), raw.end());
  stream += frame("after");

  int errors = 0;
  std::vector<std::string> bodies;
  for (std::size_t at = 0; at < stream.size(); at += 97) {
    buf.append(std::string_view(stream).substr(at, 97));
    for (;;) {
      auto step = dec.decode(buf);
      if (!step) {
        ++errors;
        EXPECT_EQ(step.error().message(), "frame size too big");
        continue;
      }
      if (!*step) break;
      bodies.emplace_back((*step)->view());
    }
    EXPECT_LE(buf.capacity(), buffer_limit_for(kCap));
  }
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(bodies, std::vector<std::string>{"after"});
}

TEST(ReadBuffer, GrowsOnlyAsBytesArriveUpToItsLimit) {
  ReadBuffer buf(20000);
  EXPECT_EQ(buf.capacity(), 0u);
  buf.append("abcd");
  EXPECT_EQ(buf.capacity(), kInitialBufferSize);
  EXPECT_EQ(buf.append(std::string(30000, 'z')), 20000u - 4);
  EXPECT_EQ(buf.capacity(), 20000u);
  auto [p, room] = buf.prepare();
  EXPECT_EQ(room, 0u);
  buf.consume(10);
  std::tie(p, room) = buf.prepare();
  EXPECT_EQ(room, 10u);  // compacted, not grown
  EXPECT_EQ(buf.capacity(), 20000u);
}

// An append grows the buffer once, to the doubling step or to all the bytes
// it holds then when that is more (never past the limit), with the bytes not
// yet consumed moved to its front.
TEST(ReadBuffer, AnAppendGrowsOnceToHoldItsBytes) {
  const struct {
    std::size_t first;  // appended, then all but `kept` consumed
    std::size_t kept;
    std::size_t second;    // appended after
    std::size_t capacity;  // after the second append
  } kCases[] = {
      {100, 40, 100000, 100040},
      {kInitialBufferSize, 10, kInitialBufferSize, 2 * kInitialBufferSize},
      {kInitialBufferSize, 10, 2 * kInitialBufferSize + 10, 2 * kInitialBufferSize + 20},
      {5000, 5000, 200000, 205000},
      {1000, 0, 300000, 300000},
      {1000, 500, 1 << 20, 1 << 19},  // the limit: 2^19 bytes, the rest not taken
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.second);
    ReadBuffer buf(std::size_t{1} << 19);
    std::string first(c.first, 'a');
    for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(buf.append(first), c.first);
    buf.consume(c.first - c.kept);
    const std::string second(c.second, 'z');
    const std::size_t fitted = std::min(c.second, buf.limit() - c.kept);
    EXPECT_EQ(buf.append(second), fitted);
    EXPECT_EQ(buf.capacity(), c.capacity);
    EXPECT_EQ(buf.bytes(), first.substr(c.first - c.kept) + second.substr(0, fitted));
  }
}

// A large body is the read buffer's own storage, not a second copy of it; the
// bytes after it stay buffered for the next frame.
TEST(FrameDecoder, ALargeBodyIsNotHeldTwice) {
  const std::string big(1 << 20, 'b');
  const std::string stream = frame(big) + frame("next") + std::string("\x05\x00", 2);
  ReadBuffer buf(buffer_limit_for(kMaxIncomingBody));
  ASSERT_EQ(buf.append(stream), stream.size());
  const char* body_bytes = buf.bytes().data() + kFrameHeaderSize;
  FrameDecoder dec(kMaxIncomingBody);
  auto first = dec.decode(buf);
  ASSERT_TRUE(first.has_value() && first->has_value());
  EXPECT_EQ((*first)->data(), body_bytes);
  EXPECT_EQ((*first)->view(), big);
  EXPECT_LE(buf.capacity(), 2 * kInitialBufferSize);
  auto second = dec.decode(buf);
  ASSERT_TRUE(second.has_value() && second->has_value());
  EXPECT_EQ((*second)->view(), "next");
  EXPECT_EQ(buf.bytes(), std::string_view("\x05\x00", 2));
}

// A body below 256 KiB leaves the buffer the room it grew to, so that the
// frames of that size after it are read without growing it again; it is not
// copied either.
TEST(FrameDecoder, AMidSizeBodyLeavesTheBufferItsRoom) {
  const std::string body(100000, 'm');
  const std::string stream = frame(body) + frame("next");
  ReadBuffer buf(buffer_limit_for(kMaxIncomingBody));
  ASSERT_EQ(buf.append(stream), stream.size());
  const std::size_t grown = buf.capacity();
  const char* body_bytes = buf.bytes().data() + kFrameHeaderSize;
  FrameDecoder dec(kMaxIncomingBody);
  auto first = dec.decode(buf);
  ASSERT_TRUE(first.has_value() && first->has_value());
  EXPECT_EQ((*first)->data(), body_bytes);
  EXPECT_EQ((*first)->view(), body);
  EXPECT_EQ(buf.capacity(), grown);
  auto second = dec.decode(buf);
  ASSERT_TRUE(second.has_value() && second->has_value());
  EXPECT_EQ((*second)->view(), "next");
  EXPECT_TRUE(buf.empty());
  EXPECT_EQ(buf.capacity(), grown);
}

// Frames read as they arrive: the buffer grows to fit the body being read
// and the next header, so that a body it takes leaves no bytes to move and
// the buffer left fits the next frame of that size without growing. An
// announced length alone grows nothing.
TEST(FrameDecoder, ReadsIntoABufferThatFitsTheFrame) {
  const struct {
    std::size_t size;
    std::size_t read;
    std::size_t capacity;  // after each frame from the first on
  } kCases[] = {{1000, SIZE_MAX, kInitialBufferSize},
                {70000, SIZE_MAX, 70000 + kFrameHeaderSize},
                {70000, 4096, 70000 + kFrameHeaderSize},
                {100000, 65536, 100000 + kFrameHeaderSize}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.size);
    SCOPED_TRACE(c.read);
    std::string stream;
    for (char ch : {'a', 'b', 'c'}) stream += frame(std::string(c.size, ch));
    ReadBuffer buf(buffer_limit_for(kMaxIncomingBody));
    FrameDecoder dec(kMaxIncomingBody);
    std::size_t at = 0;
    std::vector<std::string> bodies;
    while (bodies.size() < 3) {
      auto step = dec.decode(buf);
      ASSERT_TRUE(step.has_value());
      if (*step) {
        bodies.emplace_back((*step)->view());
        EXPECT_EQ(buf.capacity(), c.capacity);
        continue;
      }
      ASSERT_LT(at, stream.size());
      auto [p, room] = buf.prepare();
      const std::size_t n = std::min({room, c.read, stream.size() - at});
      std::memcpy(p, stream.data() + at, n);
      buf.commit(n);
      at += n;
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{std::string(c.size, 'a'), std::string(c.size, 'b'),
                                                std::string(c.size, 'c')}));
  }

  ReadBuffer buf(buffer_limit_for(kMaxIncomingBody));
  FrameDecoder dec(kMaxIncomingBody);
  buf.append(std::string("\x00\x00\x10\x00", 4) + std::string(kInitialBufferSize - 4, 'z'));
  auto step = dec.decode(buf);
  ASSERT_TRUE(step.has_value());
  EXPECT_FALSE(*step);
  EXPECT_EQ(buf.capacity(), kInitialBufferSize);
  buf.append("zzzz");  // full again, its header gone
  buf.prepare();
  EXPECT_EQ(buf.capacity(), 2 * kInitialBufferSize);
}

// A body that fills half its buffer or more is the buffer's storage too; a
// smaller one is copied, and the buffer keeps its storage for what follows.
TEST(FrameDecoder, ABodyIsTakenWhenItFillsHalfItsBuffer) {
  // `after`: the bytes of the frame that follows, which the buffer grows for.
  const struct {
    std::size_t size;
    std::size_t after;
    bool taken;
  } kCases[] = {{100, 0, false},
                {kInitialBufferSize / 2 - 1, 0, false},
                {kInitialBufferSize / 2, 0, true},
                {20000, 0, true},
                {40000, 60000, false},
                {65536, 200000, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.size);
    const std::string body(c.size, 'h');
    const std::string stream = frame(body) + frame(std::string(c.after, 'x'));
    ReadBuffer buf(buffer_limit_for(kMaxIncomingBody));
    ASSERT_EQ(buf.append(stream), stream.size());
    const std::size_t grown = buf.capacity();
    const char* body_bytes = buf.bytes().data() + kFrameHeaderSize;
    FrameDecoder dec(kMaxIncomingBody);
    auto first = dec.decode(buf);
    ASSERT_TRUE(first.has_value() && first->has_value());
    EXPECT_EQ((*first)->view(), body);
    EXPECT_EQ((*first)->data() == body_bytes, c.taken);
    EXPECT_EQ(buf.capacity(), grown);
    auto second = dec.decode(buf);
    ASSERT_TRUE(second.has_value() && second->has_value());
    EXPECT_EQ((*second)->view(), std::string(c.after, 'x'));
  }
}

TEST(AppendFrame, WritesHeaderAndBodyAndRefusesOversize) {
  std::vector<unsigned char> out;
  ASSERT_THAT(append_frame(out, "hi"), IsOk());
  EXPECT_EQ(std::string(out.begin(), out.end()), std::string("\x02\x00\x00\x00hi", 6));

  std::string exact(kMaxOutgoingBody, 'a');
  out.clear();
  ASSERT_THAT(append_frame(out, exact), IsOk());
  EXPECT_EQ(out.size(), kMaxOutgoingBody + 4);
  EXPECT_EQ(out[2], 0x10);

  out.clear();
  exact.push_back('a');
  EXPECT_THAT(append_frame(out, exact),
              ErrorIs(IoError::custom(IoErrorKind::kInvalidInput, "frame size too big")));
  EXPECT_TRUE(out.empty());
}

// A frame built in place is the frame append_frame() writes; one over the
// limit is refused and left as it was.
TEST(SealFrame, MakesTheFrameAppendFrameWrites) {
  for (std::size_t size : {std::size_t{0}, std::size_t{2}, std::size_t{70000}, kMaxOutgoingBody}) {
    SCOPED_TRACE(size);
    const std::string body(size, 'a');
    std::string built = frame_with_room(size);
    built += body;
    ASSERT_THAT(seal_frame(built), IsOk());
    std::vector<unsigned char> out;
    ASSERT_THAT(append_frame(out, body), IsOk());
    EXPECT_EQ(built, std::string(out.begin(), out.end()));
  }
  std::string over = frame_with_room(4);
  over += "abcd";
  const std::string before = over;
  EXPECT_THAT(seal_frame(over, 3),
              ErrorIs(IoError::custom(IoErrorKind::kInvalidInput, "frame size too big")));
  EXPECT_EQ(over, before);
}

TEST(LengthDelimitedCodec, EnforcesTheLimitBothWays) {
  LengthDelimitedCodec codec;
  std::vector<unsigned char> out;
  EXPECT_THAT(codec.encode(std::string(kMaxOutgoingBody + 1, 'b'), out),
              ErrorIs(IoError::custom(IoErrorKind::kInvalidInput, "frame size too big")));
  EXPECT_TRUE(out.empty());

  ReadBuffer buf(codec.buffer_limit());
  unsigned char head[4] = {0x01, 0x00, 0x10, 0x00};  // 0x100001
  buf.append(std::string_view(reinterpret_cast<char*>(head), 4));
  EXPECT_THAT(codec.decode(buf),
              ErrorIs(IoError::custom(IoErrorKind::kInvalidData, "frame size too big")));
}

TEST(IoErrorFrom, MapsSystemErrors) {
  EXPECT_EQ(io_error_from(std::make_error_code(std::errc::broken_pipe)).kind(),
            IoErrorKind::kBrokenPipe);
}

}  // namespace
}  // namespace qv::ipc
