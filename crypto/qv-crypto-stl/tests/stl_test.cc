// The transport layer against a server mirror that derives its keys, checks
// the MAC and opens and seals bodies from the formats themselves (with the
// platform primitives only, never the client's functions).
#include "qv/crypto_stl/stl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/crypto/internal/primitives.h"
#include "qv/encoding/encoding.h"
#include "qv/testing/matchers.h"

namespace {

using namespace qv::crypto_stl;
using namespace qv::crypto::internal;
using qv::crypto::SessionKey;
using qv::testing::IsOk;

// Both sides start from these same 32 bytes: the client through SessionKey::from_raw, the mirror
// as HKDF input.
const std::vector<std::uint8_t> kRaw(32, 0x21);
const std::string kSession = "abcdefghijklmnopqrstuvwxya";  // an identifier

// Gives the lowest n bytes of v, least significant first, and drops higher ones: le(258, 2) is {2,
// 1}.
std::vector<std::uint8_t> le(std::uint64_t v, int n) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

// Derives in two steps: the raw session key gives a 32-byte process subkey, and that subkey gives
// the MAC key and the body key. The constructor runs this once, and the const methods then only
// read the two keys.
struct ServerMirror {
  qv::SecretBuffer mac_key, body_key;
  ServerMirror() {
    std::vector<std::uint8_t> info(as_bytes("QV_SESSION_KEY_PROCESS_SUBKEY_").begin(),
                                   as_bytes("QV_SESSION_KEY_PROCESS_SUBKEY_").end());
    // The tests pass 0 to StlKeys::derive, and these two zero bytes are its counterpart in the
    // info.
    info.push_back(0);
    info.push_back(0);
    auto sub = hkdf(Hash::kSha384, {}, kRaw, info, 32).value();
    // Both keys come from the same subkey, so the info label is all that separates them; a changed
    // label breaks agreement with the client.
    mac_key = hkdf(Hash::kSha384, {}, sub.bytes(), as_bytes("QV_SESSION_REQUEST_MAC_KEY_v2"), 32).value();
    body_key = hkdf(Hash::kSha384, {}, sub.bytes(), as_bytes("QV_SESSION_HTTP_BODY_ENCRYPTION_KEY_v2"), 32).value();
  }
  // Rebuilds the MAC input byte by byte. Each text is preceded by its 8-byte length, so bytes
  // cannot move between neighbouring fields: "ab" then "c" differs from "a" then "bc". The id has
  // a fixed width and needs no length.
  std::array<std::uint8_t, 48> tag(std::string_view method, std::string_view host, std::string_view pq,
                                   std::uint64_t id, bool body) const {
    std::vector<std::uint8_t> ctx = {2};
    auto text = [&](std::string_view s) {
      auto l = le(s.size(), 8);
      ctx.insert(ctx.end(), l.begin(), l.end());
      ctx.insert(ctx.end(), s.begin(), s.end());
    };
    text(kSession);
    auto l = le(id, 8);
    ctx.insert(ctx.end(), l.begin(), l.end());
    text(method);
    text(host);
    text(pq);
    ctx.push_back(body ? 1 : 0);
    std::array<std::uint8_t, 48> t{};
    PreparedHmac(Hash::kSha384, mac_key.bytes()).sign(ctx, t);
    return t;
  }
  // One direction byte, three random bytes and the 8-byte id make the 12-byte GCM nonce. Requests
  // use 0x41 and responses 0x42, which keeps their nonces apart although both directions share the
  // body key and the id.
  std::vector<std::uint8_t> nonce(std::uint8_t dir, std::span<const std::uint8_t> random, std::uint64_t id) const {
    std::vector<std::uint8_t> n = {dir};
    n.insert(n.end(), random.begin(), random.end());
    auto l = le(id, 8);
    n.insert(n.end(), l.begin(), l.end());
    return n;
  }
  // A response envelope: format 1, kid, purpose, version, random || sealed.
  std::vector<std::uint8_t> respond(std::string_view plaintext, const std::array<std::uint8_t, 48>& request_tag,
                                    std::uint64_t id, std::string_view kid = kSession,
                                    std::string_view purpose = "QV_SESSION_RESPONSE_BODY", std::uint16_t version = 2,
                                    std::uint8_t dir = 0x42) const {
    // Only these three nonce bytes travel in the envelope. The client has to supply the direction
    // and the id itself, which is why changing either in a test makes decryption fail.
    const std::array<std::uint8_t, 3> random = {7, 8, 9};
    std::vector<std::uint8_t> aad(as_bytes("RESPONSE_").begin(), as_bytes("RESPONSE_").end());
    // Authenticating the request's tag ties the answer to that one request.
    aad.insert(aad.end(), request_tag.begin(), request_tag.end());
    std::vector<std::uint8_t> sealed;
    EXPECT_TRUE(aes256_gcm_seal(body_key.bytes(), nonce(dir, random, id), aad, as_bytes(plaintext), sealed));
    // The defaulted arguments produce a well-formed answer; a test overrides one or two of them to
    // provoke a particular error.
    std::vector<std::uint8_t> out = {1};
    auto put = [&](std::string_view s) {
      auto l = le(s.size(), 2);
      out.insert(out.end(), l.begin(), l.end());
      out.insert(out.end(), s.begin(), s.end());
    };
    put(kid);
    put(purpose);
    auto v = le(version, 2);
    out.insert(out.end(), v.begin(), v.end());
    out.insert(out.end(), random.begin(), random.end());
    out.insert(out.end(), sealed.begin(), sealed.end());
    return out;
  }
};

// The host is fixed and the body flag comes from method_has_body. The closing 2 corresponds to the
// version byte that starts the mirror's MAC input.
StlMacContext context(std::string method, std::string pq, std::uint64_t id) {
  return {qv::SecretString(kSession), method, "api.example", std::move(pq), id, method_has_body(method), 2};
}

TEST(Stl, KeysAndRequestMac) {
  const SessionKey session = SessionKey::from_raw(kSession, kRaw).value();
  const StlKeys keys = StlKeys::derive(session, 0);
  const ServerMirror server;
  EXPECT_TRUE(std::equal(server.body_key.bytes().begin(), server.body_key.bytes().end(), keys.body_key().raw().begin()));
  EXPECT_EQ(keys.body_key().kid().kind(), qv::crypto::Kid::Kind::kCek);
  // Deriving again from the same session key has to give the same bytes, since the server derives
  // its copy separately.
  const StlKeys again = StlKeys::derive(session, 0);
  EXPECT_TRUE(std::equal(again.body_key().raw().begin(), again.body_key().raw().end(), keys.body_key().raw().begin()));

  struct Case {
    const char* method;
    const char* pq;
    std::uint64_t id;
    bool body;
  };
  // The body column is written out by hand, so the tag comparison also checks method_has_body. The
  // path with a bare trailing "?" must be authenticated as it stands, as the mirror includes that
  // character.
  const Case cases[] = {{"GET", "/api/v1/x", 5, false}, {"POST", "/api/v1/x?", 6, true},
                        {"PATCH", "/a?b=1", 7, true},   {"PUT", "/", 8, true},
                        {"DELETE", "/d", 9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const StlRequestMac mac = stl_request_mac(keys, context(c.method, c.pq, c.id));
    EXPECT_EQ(mac.tag, server.tag(c.method, "api.example", c.pq, c.id, c.body));
    // The payload is 2 + 8 + 48 = 58 bytes, which unpadded base64url turns into 78 characters; the
    // "v2|" prefix brings the header to 81.
    ASSERT_EQ(mac.header.size(), 81u);
    EXPECT_EQ(mac.header.substr(0, 3), "v2|");
    const auto payload = qv::encoding::base64url_decode(mac.header.substr(3)).value();
    ASSERT_EQ(payload.size(), 58u);
    EXPECT_EQ(payload[0] | (payload[1] << 8), 0);
    // The id follows the two leading bytes, low byte first, and the ids used here fit in one byte.
    // The tag starts after it, at 2 + 8 = 10.
    EXPECT_EQ(payload[2], c.id);
    EXPECT_TRUE(std::equal(mac.tag.begin(), mac.tag.end(), payload.begin() + 10));
    EXPECT_EQ(stl_request_mac_for_send(keys, context(c.method, c.pq, c.id)), mac.header);
  }
  // With all else equal, a new id alone must change the tag.
  EXPECT_NE(stl_request_mac(keys, context("GET", "/", 1)).tag, stl_request_mac(keys, context("GET", "/", 2)).tag);
  // The 42 fixed bytes are the version, four 8-byte lengths, the 8-byte id and the body flag: 1 +
  // 32 + 8 + 1. The other terms are the session, "GET", the host and "/".
  EXPECT_EQ(context("GET", "/", 1).bytes().size(), 42 + kSession.size() + 3 + 11 + 1);
}

TEST(Stl, SealedRequestOpensAtTheServer) {
  const SessionKey session = SessionKey::from_raw(kSession, kRaw).value();
  const StlKeys keys = StlKeys::derive(session, 0);
  const ServerMirror server;
  for (std::string_view body : {std::string_view(""), std::string_view("{\"a\":1}")}) {
    auto sealed = stl_seal_request(keys, context("POST", "/api/v2/x", 42), as_bytes(body));
    ASSERT_THAT(sealed, IsOk());
    // Copied out first, because the next line moves the sealed request into the encoder and the
    // tag is still needed for the associated data.
    const auto tag = sealed->tag;
    const auto bytes = stl_encode_request_envelope(std::move(*sealed)).value();
    // format, kid, purpose, version 2, then random || ciphertext || tag.
    const std::size_t head = 1 + 2 + kSession.size() + 2 + 23 + 2;
    // head is 56, so the empty body gives 56 + 3 + 0 + 16 = 75 bytes and the 7-byte JSON body
    // gives 82.
    ASSERT_EQ(bytes.size(), head + 3 + body.size() + 16);
    EXPECT_EQ(std::string(bytes.begin() + 3, bytes.begin() + 3 + 26), kSession);
    // The kid ends at 29 and the purpose's two length bytes follow, so its 23 characters run from
    // 31 to 54.
    EXPECT_EQ(std::string(bytes.begin() + 31, bytes.begin() + 54), "QV_SESSION_REQUEST_BODY");
    std::vector<std::uint8_t> aad(as_bytes("REQUEST_").begin(), as_bytes("REQUEST_").end());
    aad.insert(aad.end(), tag.begin(), tag.end());
    qv::SecretBuffer plain;
    ASSERT_TRUE(aes256_gcm_open(server.body_key.bytes(),
                                server.nonce(0x41, std::span(bytes).subspan(head, 3), 42), aad,
                                std::span(bytes).subspan(head + 3), plain));
    EXPECT_EQ(plain.view(), body);
  }
}

TEST(Stl, OpensAndChecksAnswers) {
  const SessionKey session = SessionKey::from_raw(kSession, kRaw).value();
  const StlKeys keys = StlKeys::derive(session, 0);
  const ServerMirror server;
  // The context carries over the request's tag and its id, 11, which the client needs to rebuild
  // the associated data and the nonce.
  const StlResponseContext ctx = stl_seal_request(keys, context("POST", "/x", 11), as_bytes("q")).value().response_context();
  auto opened = stl_open_response(keys, ctx, server.respond("answer", ctx.tag, 11));
  ASSERT_THAT(opened, IsOk()) << opened.error().debug_string();
  EXPECT_EQ(opened->view(), "answer");
  // An empty answer is still authenticated and opens as an empty buffer, not as an error.
  EXPECT_TRUE(stl_open_response(keys, ctx, server.respond("", ctx.tag, 11)).value().empty());

  auto fails = [&](std::vector<std::uint8_t> body) { return stl_open_response(keys, ctx, body).error().debug_string(); };
  EXPECT_EQ(fails(server.respond("a", ctx.tag, 11, kSession, "QV_SESSION_REQUEST_BODY")), "Envelope(Purpose(<String>))");
  // The kid is malformed here too, yet the version is what gets reported: the version check comes
  // before the kid is parsed.
  EXPECT_EQ(fails(server.respond("a", ctx.tag, 11, "short", "QV_SESSION_RESPONSE_BODY", 1)),
            "Envelope(PurposeVersion(1))");
  EXPECT_EQ(fails(server.respond("a", ctx.tag, 11, "short")), "Envelope(SessionId(InvalidEncoding))");
  EXPECT_EQ(fails(server.respond("a", ctx.tag, 11, std::string(24, '\0'))), "Envelope(SessionId(CannotBeZero))");
  // This kid is well formed but names another session, so it passes parsing and fails the
  // comparison.
  EXPECT_EQ(fails(server.respond("a", ctx.tag, 11, "abcdefghijklmnopqrstuvwxye")), "IncorrectSessionUuid");
  // Sealed under id 12 while the context holds 11, so the nonces differ and the GCM tag does not
  // verify.
  EXPECT_EQ(fails(server.respond("a", ctx.tag, 12)), "Crypto(GcmFailedToDecrypt)");
  EXPECT_EQ(fails(server.respond("a", ctx.tag, 11, kSession, "QV_SESSION_RESPONSE_BODY", 2, 0x41)),
            "Crypto(GcmFailedToDecrypt)");
  auto short_body = server.respond("", ctx.tag, 11);
  // With an empty plaintext the content is 3 random bytes plus a 16-byte tag, 19 in all. One byte
  // fewer cannot hold both, so it is refused as a format error before any decryption.
  short_body.pop_back();
  EXPECT_EQ(fails(short_body), "Envelope(ContentFormat)");
  EXPECT_EQ(fails({}), "Envelope(ContentFormat)");
}

}  // namespace
