/*
 * Checks that a framed transport turns a byte stream into whole messages and back, however the
 * stream cuts its reads and writes. Most tests script a synchronous in-memory stream, so that
 * short reads, errors and refused writes fall at chosen bytes; two run the asynchronous calls over
 * a real socket pair and a real pipe. On the read side a result is a frame, an error or the end,
 * and the tests pin the order of the three. On the write side frames queue up until a flush, and
 * the bytes that reached the stream are compared with frames built by append_frame().
 */
#include "qv/ipc/framed_transport.h"

#include <asio/connect_pipe.hpp>
#include <asio/io_context.hpp>
#include <asio/local/connect_pair.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/readable_pipe.hpp>
#include <asio/writable_pipe.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "qv/ipc/length_delimited.h"
#include "qv/testing/matchers.h"

namespace qv::ipc {
namespace {

using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;
using ::qv::testing::IsOkAndHolds;
using ::testing::Eq;
using ::testing::Optional;

// The bytes a body has on the wire: a 4-byte little-endian length, then the body. "one" gives 7
// bytes, 03 00 00 00 and the three letters.
std::string frame(std::string_view body) {
  std::vector<unsigned char> out;
  EXPECT_THAT(append_frame(out, body), IsOk());
  return std::string(out.begin(), out.end());
}

// A synchronous stream that hands out scripted reads: each entry is the bytes of
// one read_some (cut to the caller's room) or an error.
struct ScriptedStream {
  // When `error` is set it wins: read_some() reports it and drops the entry without looking at
  // `bytes`.
  struct Read {
    std::string bytes;
    std::error_code error;
  };
  std::deque<Read> reads;
  std::size_t max_read = SIZE_MAX;
  std::size_t write_limit = SIZE_MAX;  // bytes accepted per write_some (0: write zero)
  std::string written;

  template <class Buffer>
  std::size_t read_some(const Buffer& b, std::error_code& ec) {
    // A script that has run out reads as end of file on every further call, so a test may go on
    // asking past the end.
    if (reads.empty()) {
      ec = asio::error::eof;
      return 0;
    }
    auto& r = reads.front();
    if (r.error) {
      ec = r.error;
      reads.pop_front();
      return 0;
    }
    // An entry longer than the cut stays at the front with the rest: 7 bytes at max_read 3 come
    // out as 3, 3 and 1. An empty entry without an error is a read of 0 bytes with `ec` clear.
    std::size_t n = std::min({b.size(), r.bytes.size(), max_read});
    std::memcpy(b.data(), r.bytes.data(), n);
    r.bytes.erase(0, n);
    if (r.bytes.empty()) reads.pop_front();
    ec = {};
    return n;
  }
  template <class Buffer>
  std::size_t write_some(const Buffer& b, std::error_code& ec) {
    ec = {};
    // A limit of 0 makes this report success with nothing written, which is how the write-zero
    // test gets a stalled stream.
    std::size_t n = std::min(b.size(), write_limit);
    written.append(static_cast<const char*>(b.data()), n);
    return n;
  }
};

using Transport = FramedTransport<ScriptedStream, LengthDelimitedCodec>;

// An error and the end both give nullopt, while an empty frame gives "", so comparing with "" does
// not mistake the end for a frame. The body is copied, as the result passed in is often a
// temporary.
std::optional<std::string> body_of(const Transport::NextResult& r) {
  if (!r || !*r) return std::nullopt;
  return std::string((*r)->view());
}
// False for an error, so a failure cannot pass for the end of input.
bool is_end(const Transport::NextResult& r) { return r && !*r; }

TEST(FramedTransport, ReadsEveryFrameWhateverTheReadSizes) {
  std::string stream = frame("one") + frame("") + frame(std::string(9000, 'q')) + frame("four");
  // Sizes 1 and 3 split the 4-byte header, 4 ends a read on it, 5 takes one byte beyond it, and
  // 8192 cannot bring the 9000-byte body in one read.
  constexpr std::size_t kReadSizes[] = {1, 3, 4, 5, 8192, SIZE_MAX};
  for (std::size_t read_size : kReadSizes) {
    SCOPED_TRACE(read_size);
    ScriptedStream s;
    s.reads.push_back({stream, {}});
    s.max_read = read_size;
    Transport t(std::move(s), LengthDelimitedCodec());
    EXPECT_EQ(body_of(t.next()), "one");
    EXPECT_EQ(body_of(t.next()), "");
    EXPECT_EQ(body_of(t.next()), std::string(9000, 'q'));
    EXPECT_EQ(body_of(t.next()), "four");
    EXPECT_TRUE(is_end(t.next()));
    EXPECT_TRUE(is_end(t.next()));
  }
}

// Running out of input is an error only while unread bytes are left over. A complete header is
// consumed on its own, so ending right after it leaves nothing and counts as a plain end.
TEST(FramedTransport, EndOfInputInsideAFrame) {
  struct Case {
    const char* name;
    std::string stream;
    bool error;
  };
  // The lengths are explicit because the literals hold zero bytes, at which a plain C string would
  // stop. The literal with a body is split so that "ab" is not read as more hex digits of the
  // escape before it.
  const Case cases[] = {
      {"nothing", "", false},
      {"right after a header", std::string("\x05\x00\x00\x00", 4), false},
      {"inside a header", std::string("\x05\x00", 2), true},
      {"inside a body",
       std::string("\x05\x00\x00\x00"
                   "ab",
                   6),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedStream s;
    s.reads.push_back({c.stream, {}});
    Transport t(std::move(s), LengthDelimitedCodec());
    auto r = t.next();
    if (c.error) {
      EXPECT_THAT(
          r, ErrorIs(IoError::custom(IoErrorKind::kUnexpectedEof, "bytes remaining on stream")));
      EXPECT_TRUE(is_end(t.next()));  // reported once, then the end
    } else {
      EXPECT_TRUE(is_end(r));
    }
  }
}

// An error is followed by one end, and the call after that reads the stream again. The sequence
// here is frame, error, end, frame, error, end, frame, end.
TEST(FramedTransport, AfterAnErrorReportsEndOnceThenReadsOn) {
  ScriptedStream s;
  std::string big_header("\x01\x00\x10\x00", 4);  // 0x100001 > the 1 MiB limit
  s.reads.push_back({frame("a") + big_header, {}});
  // The skip has to count exactly 0x100001 bytes: one more or less and the header of "b" would be
  // read from the wrong place.
  s.reads.push_back({std::string(0x100001, 'z') + frame("b"), {}});
  s.reads.push_back({"", std::make_error_code(std::errc::connection_reset)});
  s.reads.push_back({frame("c"), {}});
  Transport t(std::move(s), LengthDelimitedCodec());
  EXPECT_EQ(body_of(t.next()), "a");
  EXPECT_THAT(t.next(), ErrorIs(IoError::custom(IoErrorKind::kInvalidData, "frame size too big")));
  EXPECT_TRUE(is_end(t.next()));
  EXPECT_EQ(body_of(t.next()), "b");  // the oversize body was skipped, not buffered
  EXPECT_LE(t.read_buffer().capacity(), buffer_limit_for(kMaxOutgoingBody));
  EXPECT_THAT(t.next(),
              ErrorIs(Eq(io_error_from(std::make_error_code(std::errc::connection_reset)))));
  EXPECT_TRUE(is_end(t.next()));
  EXPECT_EQ(body_of(t.next()), "c");
  EXPECT_TRUE(is_end(t.next()));
}

TEST(FramedTransport, WritesWholeFramesAndKeepsBytesOnWriteZero) {
  ScriptedStream s;
  // The two frames are 9 and 5 bytes, so at 3 bytes a write the flush needs at least five writes
  // and must carry on after each short one.
  s.write_limit = 3;
  Transport t(std::move(s), LengthDelimitedCodec());
  ASSERT_THAT(t.send("hello"), IsOk());
  ASSERT_THAT(t.send("x"), IsOk());
  EXPECT_THAT(t.send(std::string(kMaxOutgoingBody + 1, 'o')),
              ErrorIs(IoError::custom(IoErrorKind::kInvalidInput, "frame size too big")));
  ASSERT_THAT(t.flush(), IsOk());
  EXPECT_EQ(t.stream().written, frame("hello") + frame("x"));

  t.stream().write_limit = 0;
  ASSERT_THAT(t.send("y"), IsOk());
  EXPECT_THAT(t.flush(), ErrorIs(IoError::custom(IoErrorKind::kWriteZero,
                                                 "failed to write frame to transport")));
  // The 4 header bytes and "y" are all still queued after the failed flush, so the next flush
  // sends the frame once and whole.
  EXPECT_EQ(t.pending_write_bytes(), 5u);
  t.stream().write_limit = SIZE_MAX;
  ASSERT_THAT(t.flush(), IsOk());
  EXPECT_EQ(t.stream().written, frame("hello") + frame("x") + frame("y"));
}

// Frames built in place go out in the order they were handed over, among
// those appended by send(), whatever the write sizes; one over the limit is
// refused whole, as send() refuses its body, and nothing of it is written.
TEST(FramedTransport, WritesFramesBuiltInPlaceInOrder) {
  // Only leaves room for the header and adds the body. The length is filled in by send_frame(),
  // which is why the output can equal frame().
  auto built = [](std::string_view body) {
    std::string f = frame_with_room(body.size());
    f += body;
    return f;
  };
  for (std::size_t limit : {std::size_t{1}, std::size_t{5}, SIZE_MAX}) {
    SCOPED_TRACE(limit);
    ScriptedStream s;
    s.write_limit = limit;
    Transport t(std::move(s), LengthDelimitedCodec());
    ASSERT_THAT(t.send_frame(built("first")), IsOk());
    ASSERT_THAT(t.send("second"), IsOk());
    ASSERT_THAT(t.send_frame(built("third")), IsOk());
    EXPECT_THAT(t.send_frame(built(std::string(kMaxOutgoingBody + 1, 'o'))),
                ErrorIs(IoError::custom(IoErrorKind::kInvalidInput, "frame size too big")));
    // The bodies are 5, 6 and 5 bytes, 16 in all; the refused frame adds nothing to the count.
    EXPECT_EQ(t.pending_write_bytes(), 3 * kFrameHeaderSize + 16);
    ASSERT_THAT(t.flush(), IsOk());
    ASSERT_THAT(t.send_frame(built("")), IsOk());
    ASSERT_THAT(t.flush(), IsOk());
    EXPECT_EQ(t.pending_write_bytes(), 0u);
    EXPECT_EQ(t.stream().written, frame("first") + frame("second") + frame("third") + frame(""));
  }
}

// A write at once takes what the stream takes now; what it leaves (all of it
// when the stream takes nothing) goes out later, in order, as if no write at
// once had been tried.
TEST(FramedTransport, WriteAtOnceLeavesWhatTheStreamDidNotTake) {
  struct Case {
    std::vector<std::size_t> takes;  // per call, until one takes nothing
    bool all_taken;
  };
  // The frames are 9 and 10 bytes. Taking 9, 3 and 0 leaves 7 bytes of the second; taking 1, 8, 9
  // and 1 makes 19, which is everything.
  const Case cases[] = {
      {{SIZE_MAX, SIZE_MAX}, true},  // the frame built in place, then the buffer
      {{0}, false},
      {{4, 0}, false},
      {{9, 3, 0}, false},  // past the frame built in place, into the buffer
      {{1, 8, 9, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.takes));
    Transport t{ScriptedStream(), LengthDelimitedCodec()};
    std::string f = frame_with_room(5);
    f += "first";
    ASSERT_THAT(t.send_frame(std::move(f)), IsOk());
    ASSERT_THAT(t.send("second"), IsOk());
    std::size_t call = 0, taken = 0;
    const bool all = t.flush_at_once([&](ScriptedStream& s, asio::const_buffer b) {
      const std::size_t n = call < c.takes.size() ? std::min(c.takes[call], b.size()) : 0;
      ++call;
      s.written.append(static_cast<const char*>(b.data()), n);
      taken += n;
      return n;
    });
    EXPECT_EQ(all, c.all_taken);
    EXPECT_EQ(t.pending_write_bytes(), frame("first").size() + frame("second").size() - taken);
    // The stream now takes any size, so `written` ends up with the early bytes and the late ones;
    // a byte lost or sent twice would break the comparison.
    ASSERT_THAT(t.flush(), IsOk());
    EXPECT_EQ(t.stream().written, frame("first") + frame("second"));
  }
}

TEST(FramedTransport, AsyncOverALocalSocketPair) {
  asio::io_context io;
  asio::local::stream_protocol::socket a(io), b(io);
  asio::local::connect_pair(a, b);
  FramedTransport<asio::local::stream_protocol::socket, LengthDelimitedCodec> writer(
      std::move(a), LengthDelimitedCodec());
  FramedTransport<asio::local::stream_protocol::socket, LengthDelimitedCodec> reader(
      std::move(b), LengthDelimitedCodec());

  const std::vector<std::string> bodies = {"first", std::string(100000, 'w'), "", "last"};
  for (const auto& body : bodies) ASSERT_THAT(writer.send(body), IsOk());
  bool flushed = false;
  std::size_t total = 0;
  for (const auto& body : bodies) total += 4 + body.size();
  writer.async_flush([&](Result<std::size_t, IoError> r) {
    EXPECT_THAT(r, IsOkAndHolds(total));
    flushed = true;
    // Closing the sending side gives the reader its end. It waits for the flush to complete, and
    // without it the reader's last read would keep io.run() from returning.
    writer.stream().shutdown(asio::socket_base::shutdown_send);
  });

  std::vector<std::string> got;
  bool ended = false;
  // A std::function, so that the handler can pass itself to the next async_next(). It is captured
  // by reference and must outlive io.run().
  std::function<void(decltype(reader)::NextResult)> on_next = [&](auto r) {
    ASSERT_TRUE(r.has_value());
    if (!*r) {
      ended = true;
      return;
    }
    got.emplace_back((*r)->view());
    reader.async_next(on_next);
  };
  reader.async_next(on_next);
  io.run();
  EXPECT_TRUE(flushed);
  EXPECT_TRUE(ended);
  EXPECT_EQ(got, bodies);
}

// Standard input and output are plain descriptors: the same transport over a pipe,
// with the writer handing the bytes over one at a time.
TEST(FramedTransport, OverAPipeByteByByte) {
  asio::io_context io;
  asio::readable_pipe in(io);
  asio::writable_pipe out(io);
  asio::connect_pipe(in, out);
  FramedTransport<asio::readable_pipe, LengthDelimitedCodec> reader(std::move(in),
                                                                    LengthDelimitedCodec());
  const std::string stream = frame("{\"a\":1}") + frame("") + frame("last");
  std::size_t sent = 0;
  // Writes one byte and starts the next write from its completion, 23 bytes in all. Closing the
  // pipe after the last one is what ends the reader's loop.
  std::function<void()> send_next = [&] {
    if (sent == stream.size()) {
      out.close();
      return;
    }
    // `sent` moves only once the write is complete, and `stream` outlives io.run(), so the buffer
    // stays valid while the byte is in flight.
    asio::async_write(out, asio::buffer(stream.data() + sent, 1),
                      [&](std::error_code ec, std::size_t) {
                        ASSERT_FALSE(ec);
                        ++sent;
                        send_next();
                      });
  };
  send_next();
  std::vector<std::string> got;
  std::function<void(decltype(reader)::NextResult)> on_next = [&](auto r) {
    ASSERT_TRUE(r.has_value());
    if (!*r) return;
    got.emplace_back((*r)->view());
    reader.async_next(on_next);
  };
  reader.async_next(on_next);
  io.run();
  EXPECT_EQ(got, (std::vector<std::string>{"{\"a\":1}", "", "last"}));
}

}  // namespace
}  // namespace qv::ipc
