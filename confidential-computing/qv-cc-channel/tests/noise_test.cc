// The NX handshake and transport against the cacophony vector (tests/data,
// from noise-c, MIT), and the ways a handshake is refused.
#include "qv/cc_channel/noise.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "qv/encoding/encoding.h"
#include "qv/json/json.h"
#include "qv/testing/matchers.h"

namespace qv::cc_channel {
namespace {

using ::qv::testing::ErrorIs;
using ::testing::Property;

Bytes hex(std::string_view text) { return encoding::hex_decode(text).value(); }
Bytes to_bytes(const SecretBuffer& b) { return Bytes(b.bytes().begin(), b.bytes().end()); }

// The private keys are fixed, ephemeral ones included, so the handshake output can be compared
// byte for byte.
struct Vector {
  Bytes prologue, init_ephemeral, resp_static, resp_ephemeral;
  std::vector<std::pair<Bytes, Bytes>> messages;  // payload, ciphertext
};

Vector load_vector() {
  std::ifstream in(QV_NOISE_VECTORS);
  std::stringstream text;
  text << in.rdbuf();
  const std::string raw = text.str();
  auto doc = json::Reader(raw).read_document();
  EXPECT_TRUE(doc.has_value());
  // Only the first vector in the file is used.
  const json::Value& v = doc->find("vectors")->elements()[0];
  auto str = [&](std::string_view key) { return hex(v.find(key)->as_string()); };
  // Guards against a vector for another cipher suite or pattern, which would otherwise fail later
  // as a puzzling ciphertext mismatch.
  EXPECT_EQ(v.find("name")->as_string(), kProtocolName);
  // Vector keeps a single prologue, which is valid only if both roles use the same one.
  EXPECT_EQ(str("init_prologue"), str("resp_prologue"));
  Vector out{
      str("init_prologue"), str("init_ephemeral"), str("resp_static"), str("resp_ephemeral"), {}};
  for (const json::Value& m : v.find("messages")->elements())
    out.messages.emplace_back(hex(m.find("payload")->as_string()),
                              hex(m.find("ciphertext")->as_string()));
  return out;
}

KeyPair key(const Bytes& private_key) { return KeyPair::from_private(private_key).value(); }

TEST(Noise, KnownAnswerVectorBothRoles) {
  const Vector v = load_vector();
  // Two handshake messages followed by four transport messages.
  ASSERT_EQ(v.messages.size(), 6u);
  auto initiator = HandshakeState::initiator(v.prologue, key(v.init_ephemeral));
  auto responder = HandshakeState::responder(key(v.resp_static), v.prologue, key(v.resp_ephemeral));

  auto m1 = initiator.write_message(v.messages[0].first);
  ASSERT_TRUE(m1.has_value());
  // Compares the wire bytes, not just the round trip: two sides sharing the same mistake would
  // still understand each other.
  EXPECT_EQ(*m1, v.messages[0].second);
  auto p1 = responder.read_message(*m1);
  ASSERT_TRUE(p1.has_value());
  EXPECT_EQ(to_bytes(*p1), v.messages[0].first);

  auto m2 = responder.write_message(v.messages[1].first);
  ASSERT_TRUE(m2.has_value());
  EXPECT_EQ(*m2, v.messages[1].second);
  auto p2 = initiator.read_message(*m2);
  ASSERT_TRUE(p2.has_value());
  EXPECT_EQ(to_bytes(*p2), v.messages[1].first);

  ASSERT_TRUE(initiator.finished() && responder.finished());
  // Equal hashes show that both sides processed the same transcript. This must come before
  // into_transport consumes the states.
  EXPECT_EQ(initiator.handshake_hash(), responder.handshake_hash());
  const PublicKey resp_public = key(v.resp_static).public_key();
  EXPECT_EQ(initiator.remote_static(), resp_public);
  // The initiator has no static key in this pattern, so the responder learns none.
  EXPECT_EQ(responder.remote_static(), std::nullopt);

  auto ti = std::move(initiator).into_transport();
  auto tr = std::move(responder).into_transport();
  ASSERT_TRUE(ti.has_value() && tr.has_value());
  // After the handshake the messages alternate, the initiator first.
  for (std::size_t i = 2; i < v.messages.size(); ++i) {
    SCOPED_TRACE(i);
    // Messages 2 and 4 go from initiator to responder, 3 and 5 the other way.
    TransportChannel& sender = i % 2 == 0 ? *ti : *tr;
    TransportChannel& receiver = i % 2 == 0 ? *tr : *ti;
    auto wire = sender.encrypt(v.messages[i].first);
    ASSERT_TRUE(wire.has_value());
    EXPECT_EQ(*wire, v.messages[i].second);
    auto plain = receiver.decrypt(*wire);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(to_bytes(*plain), v.messages[i].first);
  }
  // Sent messages 2 and 4 and received 3 and 5; the handshake's own encryptions do not count here.
  EXPECT_EQ(ti->sending_nonce(), 2u);
  EXPECT_EQ(ti->receiving_nonce(), 2u);
}

// Fresh random keys and the default prologue. A failed read breaks a state for good, so the cases
// below build a new pair each time.
struct Pair {
  HandshakeState initiator = HandshakeState::initiator();
  HandshakeState responder = HandshakeState::responder(KeyPair::generate());
};

// Leaves the responder ready to write its answer and the initiator waiting to read it. The message
// is returned so that tests can inspect or reuse it.
Bytes first_message(Pair& p) {
  auto m = p.initiator.write_message({});
  EXPECT_TRUE(m.has_value());
  EXPECT_TRUE(p.responder.read_message(*m).has_value());
  return *m;
}

auto kind_is(SecureChannelErrorKind k) { return ErrorIs(Property(&SecureChannelError::kind, k)); }

TEST(Noise, FirstMessageIsTheEphemeralKeyAndPlainPayload) {
  Pair p;
  const Bytes m = first_message(p);
  // Just the public key: with no cipher key yet, the empty payload adds neither bytes nor a tag.
  EXPECT_EQ(m.size(), 32u);
}

TEST(Noise, TamperedOrShortAnswerFailsToDecrypt) {
  // Each byte class of the answer: ephemeral key, encrypted static key, tag
  // of the payload; and answers cut short.
  for (std::size_t flip : {0u, 40u, 95u}) {
    SCOPED_TRACE(flip);
    Pair p;
    first_message(p);
    Bytes answer = p.responder.write_message({}).value();
    // Layout: 0 to 31 ephemeral key, 32 to 79 static key with its tag, 80 to 95 payload tag. The
    // flips at 0, 40 and 95 therefore hit one part each.
    ASSERT_EQ(answer.size(), 96u);
    answer[flip] ^= 1;
    EXPECT_THAT(p.initiator.read_message(answer),
                kind_is(SecureChannelErrorKind::kFailedToDecrypt));
    EXPECT_FALSE(p.initiator.finished());
    // Matters most for the flip at 95: the static key has already decrypted and been stored by
    // then, and the failed payload tag must clear it again.
    EXPECT_EQ(p.initiator.remote_static(), std::nullopt);
  }
  // 0 and 31 are too short for a public key. 79 and 95 pass that first check but stay under the
  // 96-byte minimum of the second message.
  for (std::size_t len : {0u, 31u, 79u, 95u}) {
    SCOPED_TRACE(len);
    Pair p;
    first_message(p);
    Bytes answer = p.responder.write_message({}).value();
    answer.resize(len);
    EXPECT_THAT(p.initiator.read_message(answer),
                kind_is(SecureChannelErrorKind::kFailedToDecrypt));
  }
}

TEST(Noise, StepsOutOfTurnAreRefused) {
  Pair p;
  // The responder has to read first. The refusal leaves its state intact, and first_message below
  // relies on that.
  EXPECT_THAT(p.responder.write_message({}),
              kind_is(SecureChannelErrorKind::kFailedToBuildHandshake));
  // A handshake with no messages exchanged is not finished, so it yields no transport keys.
  EXPECT_THAT(HandshakeState::initiator().into_transport(),
              kind_is(SecureChannelErrorKind::kFailedToBuildHandshake));
  const Bytes m = first_message(p);
  // After its first message the initiator must wait for the answer.
  EXPECT_THAT(p.initiator.write_message({}),
              kind_is(SecureChannelErrorKind::kFailedToBuildHandshake));
  // It is the initiator's turn to read, but its own 32-byte message is too short to be an answer.
  EXPECT_THAT(p.initiator.read_message(m), kind_is(SecureChannelErrorKind::kFailedToDecrypt));
}

TEST(Noise, LowOrderEphemeralKeyIsRefused) {
  // An all-zero point gives an all-zero shared secret.
  Pair p;
  first_message(p);
  Bytes answer = p.responder.write_message({}).value();
  // The first 32 bytes of the answer are the ephemeral key; the rest stays as the responder wrote
  // it.
  std::fill(answer.begin(), answer.begin() + 32, 0);
  // A rejected key agreement is reported under the same kind as a bad tag.
  EXPECT_THAT(p.initiator.read_message(answer), kind_is(SecureChannelErrorKind::kFailedToDecrypt));
}

TEST(Noise, TransportRefusesReplayReorderAndOversize) {
  Pair p;
  first_message(p);
  ASSERT_TRUE(p.initiator.read_message(p.responder.write_message({}).value()).has_value());
  auto a = std::move(p.initiator).into_transport().value();
  auto b = std::move(p.responder).into_transport().value();
  const std::uint8_t one[] = {1}, two[] = {2};
  Bytes w1 = a.encrypt(one).value(), w2 = a.encrypt(two).value();
  // w2 was sealed with nonce 1 while the receiver still expects nonce 0, so the tag does not
  // verify.
  EXPECT_THAT(b.decrypt(w2), kind_is(SecureChannelErrorKind::kFailedToDecrypt));
  EXPECT_EQ(b.receiving_nonce(), 0u);  // a failure does not advance
  // Succeeds only because the failure above left the counter at 0.
  EXPECT_TRUE(b.decrypt(w1).has_value());
  // The replay is opened with nonce 1, but w1 was sealed with nonce 0.
  EXPECT_THAT(b.decrypt(w1), kind_is(SecureChannelErrorKind::kFailedToDecrypt));
  // The same bytes refused earlier now meet the matching counter.
  EXPECT_TRUE(b.decrypt(w2).has_value());

  const Bytes largest(kMaxPlaintextLength, 7), too_large(kMaxPlaintextLength + 1, 7);
  auto big = a.encrypt(largest);
  ASSERT_TRUE(big.has_value());
  // The largest plaintext plus its tag exactly reaches the message limit.
  EXPECT_EQ(big->size(), kMaxMessageLength);
  EXPECT_THAT(a.encrypt(too_large), kind_is(SecureChannelErrorKind::kFailedToEncrypt));
  // big is the third message in this direction, nonce 2 on both sides; the refused plaintext used
  // up no nonce.
  EXPECT_TRUE(b.decrypt(*big).has_value());
}

TEST(Noise, ErrorTextNamesKindAndPlace) {
  // Passed in explicitly, so the expected file and line come from the same object as the error's.
  const auto raised = std::source_location::current();
  const auto e = SecureChannelError::here(SecureChannelErrorKind::kFailedToDecrypt, raised);
  EXPECT_EQ(e.to_string(), "Error(FailedToDecrypt)\n\xE2\x86\xB3 at " +
                               std::string(raised.file_name()) + ":" +
                               std::to_string(raised.line()));
}

}  // namespace
}  // namespace qv::cc_channel
