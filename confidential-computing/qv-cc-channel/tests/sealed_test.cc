// Sealed messages: framing, pieces, prelude time checks, and the faults a
// peer or the path between can introduce.
#include "qv/cc_channel/sealed.h"

#include <gtest/gtest.h>

#include "qv/testing/matchers.h"

namespace qv::cc_channel {
namespace {

using ::qv::testing::ErrorIs;
using ::testing::Property;

auto kind_is(SecureChannelErrorKind k) { return ErrorIs(Property(&SecureChannelError::kind, k)); }

// A fixed clock value: the functions under test take the time as an argument, so results do not
// depend on when the test runs.
constexpr std::uint64_t kNow = 1'750'000'000;

// The client end comes from the handshake's initiator and the enclave end from its responder.
struct Channels {
  TransportChannel client;
  TransportChannel enclave;
};

// Runs a full handshake with random keys, so both counters start at 0 on each new connection.
Channels connect() {
  auto i = HandshakeState::initiator();
  auto r = HandshakeState::responder(KeyPair::generate());
  EXPECT_TRUE(r.read_message(i.write_message({}).value()).has_value());
  EXPECT_TRUE(i.read_message(r.write_message({}).value()).has_value());
  return {std::move(i).into_transport().value(), std::move(r).into_transport().value()};
}

// The pattern repeats after 256 bytes, and 65500 is not a multiple of that. The second piece
// starts with 7 where the first starts with 3, so misplaced pieces would show up in a comparison.
Bytes body_of(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

// Frames of a sealed message: (offset, length including the 2-byte header).
std::vector<std::pair<std::size_t, std::size_t>> frames_of(const Bytes& sealed) {
  // Follows the length headers without checking bounds, so the input must be a whole sealed
  // message.
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t at = 0; at < sealed.size();) {
    const std::size_t len = (std::size_t{sealed[at]} << 8) | sealed[at + 1];
    out.emplace_back(at, len + 2);
    at += len + 2;
  }
  return out;
}

TEST(Sealed, RoundTripAtPieceBoundaries) {
  // The pieces: none but the empty last one, exactly one full piece, one
  // byte over, and several.
  const struct {
    std::size_t size;
    // Counts the prelude frame too: 3 * 65500 + 10 bytes give one prelude, three full pieces and
    // one of 10 bytes.
    std::size_t frames;
  } cases[] = {{0, 2}, {1, 2}, {65500, 2}, {65501, 3}, {3 * 65500 + 10, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    auto ch = connect();
    const Bytes body = body_of(c.size);
    auto sealed = seal_request(ch.client, "/v1/x?y=1", body, kNow);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(frames_of(*sealed).size(), c.frames);
    auto opened = open_message(ch.enclave, *sealed, kNow);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->prelude, (Prelude{"/v1/x?y=1", kNow, std::nullopt}));
    EXPECT_EQ(Bytes(opened->body.bytes().begin(), opened->body.bytes().end()), body);
  }
}

TEST(Sealed, PreludeJsonForm) {
  // The quote in the path is escaped, and an absent maxTtl is left out instead of being written as
  // null.
  EXPECT_EQ(write_prelude({"/a\"b", 12, std::nullopt}),
            R"({"remoteMethod":"/a\"b","createdAt":12})");
  EXPECT_EQ(write_prelude({"/a", 12, 30}), R"({"remoteMethod":"/a","createdAt":12,"maxTtl":30})");
}

// Reuses one connection for three rounds, so later messages open only if both directions keep
// their counters in step.
TEST(Sealed, AnswerDirectionAndSequence) {
  auto ch = connect();
  for (int round = 0; round < 3; ++round) {
    const Bytes req = body_of(10 + round);
    auto sealed = seal_request(ch.client, "/p", req, kNow);
    ASSERT_TRUE(open_message(ch.enclave, *sealed, kNow).has_value());
    // 70000 bytes take two pieces, of 65500 and 4500 bytes, after the prelude.
    auto answer = seal_message(ch.enclave, {"/p", kNow, 30}, body_of(70000));
    // Thirty seconds after creation with a limit of 30 is still accepted.
    auto opened = open_response(ch.client, *answer, kNow + 30);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->size(), 70000u);
  }
}

// Pairs each limit with the value one second past it: equality passes, one more second fails.
TEST(Sealed, PreludeTimeChecks) {
  const struct {
    std::uint64_t created;
    // Absent selects the default age, while 0 is a limit of its own that expires one second after
    // creation.
    std::optional<std::uint16_t> ttl;
    std::uint64_t now;
    std::optional<SecureChannelErrorKind> error;
  } cases[] = {
      {kNow, std::nullopt, kNow + kDefaultMaxAgeSecs, std::nullopt},
      {kNow, std::nullopt, kNow + kDefaultMaxAgeSecs + 1, SecureChannelErrorKind::kPreludeExpired},
      {kNow, 10, kNow + 10, std::nullopt},
      {kNow, 10, kNow + 11, SecureChannelErrorKind::kPreludeExpired},
      {kNow, 0, kNow + 1, SecureChannelErrorKind::kPreludeExpired},
      {kNow + kMaxClockSkewSecs, std::nullopt, kNow, std::nullopt},
      {kNow + kMaxClockSkewSecs + 1, std::nullopt, kNow,
       SecureChannelErrorKind::kPreludeFromFuture},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now - c.created);
    // A refused prelude leaves the body frame undecrypted and the receiver's counter behind the
    // sender's, so the cases cannot share a connection.
    auto ch = connect();
    auto sealed = seal_message(ch.enclave, {"/p", c.created, c.ttl}, body_of(5));
    auto opened = open_response(ch.client, *sealed, c.now);
    if (c.error)
      EXPECT_THAT(opened, kind_is(*c.error));
    else
      EXPECT_TRUE(opened.has_value());
  }
}

TEST(Sealed, DamagedMessagesAreRefused) {
  const Bytes body = body_of(65501);  // prelude, a full piece, a last piece
  using K = SecureChannelErrorKind;
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    Bytes (*damage)(Bytes);
    K kind;
  };
  const Case cases[] = {
      {"empty", [](Bytes) { return Bytes{}; }, K::kMalformedFrame},
      {"cut in a header", [](Bytes b) { return Bytes(b.begin(), b.begin() + 1); },
       K::kMalformedFrame},
      {"cut in a frame",
       [](Bytes b) {
         // The prelude and the full piece still open; the last frame then claims one byte more
         // than remains.
         b.pop_back();
         return b;
       },
       K::kMalformedFrame},
      {"last piece dropped",
       [](Bytes b) {
         // Cuts cleanly at the start of frame 2. The piece before it is marked as having a
         // successor, so the missing end is noticed.
         b.resize(frames_of(b)[2].first);
         return b;
       },
       K::kMalformedFrame},
      {"trailing byte",
       [](Bytes b) {
         // The message itself is complete and opens; the check after the last piece refuses the
         // surplus.
         b.push_back(0);
         return b;
       },
       K::kMalformedFrame},
      {"bit flipped in a piece",
       [](Bytes b) {
         // Offset 9 skips the 2-byte header and lands inside the ciphertext, so the framing stays
         // valid and only the tag can catch the change.
         b[frames_of(b)[1].first + 9] ^= 1;
         return b;
       },
       K::kFailedToDecrypt},
      {"pieces swapped",
       [](Bytes b) {
         // Keeps the prelude and exchanges the two body frames. The last piece, sealed with nonce
         // 2, is then tried with nonce 1.
         auto f = frames_of(b);
         Bytes out(b.begin(), b.begin() + f[1].first);
         out.insert(out.end(), b.begin() + f[2].first, b.end());
         out.insert(out.end(), b.begin() + f[1].first, b.begin() + f[2].first);
         return out;
       },
       K::kFailedToDecrypt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier damage may have moved the receiver's counter, so each case starts from a new
    // connection.
    auto ch = connect();
    auto sealed = seal_request(ch.client, "/p", body, kNow);
    EXPECT_THAT(open_message(ch.enclave, c.damage(*sealed), kNow), kind_is(c.kind));
  }
}

TEST(Sealed, ReplayedMessageFailsOnTheAdvancedChannel) {
  auto ch = connect();
  auto sealed = seal_request(ch.client, "/p", body_of(3), kNow);
  ASSERT_TRUE(open_message(ch.enclave, *sealed, kNow).has_value());
  // The message was sealed with nonces 0 and 1 and the enclave now expects 2, so the prelude frame
  // already fails, before any time check.
  EXPECT_THAT(open_message(ch.enclave, *sealed, kNow),
              kind_is(SecureChannelErrorKind::kFailedToDecrypt));
}

// The texts cover a wrong top-level type, a missing field, a negative time, trailing characters
// and text that is not JSON.
TEST(Sealed, PreludeThatIsNotTheRecordIsRefused) {
  for (std::string_view text :
       {"[]", "{\"createdAt\":1}", "{\"remoteMethod\":\"/\",\"createdAt\":-1}",
        "{\"remoteMethod\":\"/\",\"createdAt\":1} x", "not json"}) {
    SCOPED_TRACE(text);
    auto ch = connect();
    Bytes out;
    // Encrypted through the real channel, so the frame decrypts properly and only the parsing of
    // the prelude can refuse it.
    Bytes head =
        ch.enclave.encrypt({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})
            .value();
    // Writes the two-byte big-endian length by hand, since seal_message would accept only a valid
    // Prelude.
    out.push_back(static_cast<std::uint8_t>(head.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(head.size()));
    out.insert(out.end(), head.begin(), head.end());
    // No body frame follows, yet the error is not kMalformedFrame: the prelude is judged before
    // the first piece is looked for.
    EXPECT_THAT(open_response(ch.client, out, kNow),
                kind_is(SecureChannelErrorKind::kInvalidPrelude));
  }
}

}  // namespace
}  // namespace qv::cc_channel
