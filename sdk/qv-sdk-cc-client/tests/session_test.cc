// Session establishment and enclave requests against the stand-in enclave
// (in process), every misbehaviour with its error, and the wire pieces.
#include "qv/cc_client/session.h"

#include <gtest/gtest.h>

#include "qv/encoding/encoding.h"
#include "qv/stand_in_enclave/stand_in_enclave.h"
#include "qv/test_pki/test_pki.h"

namespace qv::cc_client {
namespace {

using stand_in_enclave::Misbehaviour;
using stand_in_enclave::StandInEnclave;

struct Rig {
  StandInEnclave enclave;
  SessionOptions options;
  explicit Rig(Misbehaviour m = Misbehaviour::kNone)
      : Rig(stand_in_enclave::Options{.misbehaviour = m}) {}
  explicit Rig(stand_in_enclave::Options o)
      : enclave(std::move(o)),
        options{*url::parse("https://127.0.0.1:8443/"),
                enclave.transport(),
                enclave.trust_material(),
                {}} {
    // Echoes path and body so a test can see what arrived inside the sealed request. The path
    // /v1/fail answers 500, which gives an error status that comes from the enclave itself and not
    // from the bridge.
    enclave.set_handler([](std::string_view path, std::string_view body) {
      return StandInEnclave::Answer{path == "/v1/fail" ? std::uint16_t{500} : std::uint16_t{200},
                                    "echo:" + std::string(path) + ":" + std::string(body)};
    });
  }
};

// A view of the characters without a copy, so the text must outlive the span. The callers pass
// string literals, which do.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Session, RequestsGoSealedOverOneSession) {
  Rig rig;
  SessionManager manager(rig.options);
  // The environment comes from the URL's host, and a loopback address matches neither production
  // nor testing.
  EXPECT_EQ(manager.environment(), ServiceEnvironment::kOther);
  auto a =
      cc_request(manager, "POST", "/v1/x", {{"Authorization", "Bearer t"}}, bytes("{\"a\":1}"));
  ASSERT_TRUE(a.has_value()) << api_client::to_text(a.error());
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(a->body.view(), "echo:/v1/x:{\"a\":1}");
  // The caller sees the headers of the opened inner answer: x-enclave, set by the enclave, is
  // there, and the bridge's own proxy-status is not.
  EXPECT_FALSE(a->headers.contains("proxy-status"));
  EXPECT_EQ(a->headers.at("x-enclave"), "stand-in");
  // Any status comes back opened; the session is reused.
  auto b = cc_request(manager, "POST", "/v1/fail", {}, {});
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->status, 500);
  // Two requests over one handshake. A second session here would mean that the 500 was taken for a
  // session failure.
  EXPECT_EQ(rig.enclave.sessions_created(), 1);
  EXPECT_EQ(rig.enclave.enclave_requests(), 2);
}

// The same over HTTPS on loopback with the real transport: the bridge, the
// revocation download and the sealed exchange.
TEST(Session, EndToEndOverHttps) {
  stand_in_enclave::StandInEnclaveServer server;
  server.enclave().set_handler([](std::string_view path, std::string_view body) {
    return StandInEnclave::Answer{201, std::string(path) + "|" + std::string(body)};
  });
  http_fetcher::FetcherOptions fo;
  fo.proxies = {};
  // The transport has to accept the test server's certificate, which this CA file vouches for.
  // That is apart from the enclave's trust material given to the manager below, which is for
  // checking the attestation and the release.
  fo.ca_file = stand_in_enclave::StandInEnclaveServer::ca_file();
  SessionManager manager({*url::parse(server.base_url()),
                          http_fetcher::ClientHttpFetcher::build(fo),
                          server.enclave().trust_material(),
                          {}});
  // The query string must reach the handler as part of the path. The handler joins path and body
  // with a bar, so one comparison covers both.
  auto r = cc_request(manager, "POST", "/credential-broker/v1/variables?x=1", {},
                      bytes("{\"payload\":\"p\"}"));
  ASSERT_TRUE(r.has_value()) << api_client::to_text(r.error());
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->body.view(), "/credential-broker/v1/variables?x=1|{\"payload\":\"p\"}");
  EXPECT_EQ(server.enclave().sessions_created(), 1);
}

TEST(Session, EstablishmentFailuresByKind) {
  using K = CreateSessionErrorKind;
  // Each row sets one misbehaviour and names the outer kind and the text of the wrapped error. The
  // inner text is empty for the two kinds that are expected without a wrapped cause, the failed
  // fetch and the tlog fingerprint mismatch.
  const struct {
    Misbehaviour m;
    K kind;
    const char* inner;
  } cases[] = {
      {Misbehaviour::kExpiredDocument, K::kAttestationDocumentVerificationFailed, "Expired"},
      {Misbehaviour::kBadSignature, K::kAttestationDocumentVerificationFailed, "InvalidSignature"},
      {Misbehaviour::kMismatchedKey, K::kAttestationDocumentVerificationFailed,
       "MismatchedPublicKey"},
      {Misbehaviour::kWrongPcr, K::kReleaseVerificationFailed,
       "BundleVerificationError(artifact digest does not match the bundle)"},
      {Misbehaviour::kRevokedCertificate, K::kReleaseVerificationFailed,
       "BundleVerificationError(certificate chain: certificate revoked)"},
      {Misbehaviour::kNoRevocationUrl, K::kReleaseVerificationFailed, "RevocationParsingError"},
      {Misbehaviour::kMissingCrl, K::kFetch, ""},
      {Misbehaviour::kWrongTlogFingerprint, K::kTlogFingerprintMismatch, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.m));
    // A new enclave for each row, so no session or misbehaviour carries over from the row before.
    Rig rig(c.m);
    auto s = establish_session(rig.options, ServiceEnvironment::kOther);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().kind(), c.kind) << s.error().to_string();
    EXPECT_EQ(s.error().inner(), c.inner) << s.error().to_string();
  }
  // Trust material of another enclave: the chain does not reach our root.
  Rig rig;
  Rig other;
  // Only the attestation root is exchanged; the document is still signed under the first enclave's
  // own chain. The failure must therefore be the chain and not the signature or the release.
  rig.options.trust.attestation_root_test = other.enclave.trust_material().attestation_root_test;
  auto s = establish_session(rig.options, ServiceEnvironment::kOther);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().attestation_kind(),
            cc_attestation::AttestationErrorKind::kInvalidCertificateChain);
  // Production and testing use the vendor's root, which the test enclave
  // does not chain to.
  Rig prod;
  // The environment is passed as an argument here, so production checks apply although the URL is
  // a loopback address.
  EXPECT_FALSE(establish_session(prod.options, ServiceEnvironment::kProduction).has_value());
  // The root CA fingerprint is examined first.
  Rig root;
  // Exchanging only the non-production release root leaves the attestation valid, so establishment
  // gets as far as the release. The expected kind is then the failed release verification, not
  // kRootCaFingerprintMismatch.
  root.options.trust.release_root_non_production =
      other.enclave.trust_material().release_root_non_production;
  auto r = establish_session(root.options, ServiceEnvironment::kOther);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(),
            K::kReleaseVerificationFailed);  // the bundle is checked before the prints
}

// The handshake answer's own checks (payload, user data, key binding,
// expiry at the start time).
TEST(Session, HandshakeAnswerChecks) {
  namespace afx = attestation_fixture;
  // Read once, so that the expiry and the start time in the last two cases are offsets from the
  // same instant. Two reads could fall on either side of a second and blur the boundary under
  // test.
  const std::int64_t now = test_pki::now_secs();
  // Builds an edit that replaces the document's user data. The text is captured by value because
  // the edit runs later, when the enclave makes its document, and by then the argument is gone.
  auto user_data = [](std::string text) {
    return [text](afx::Document& d) { d.user_data = Bytes(text.begin(), text.end()); };
  };
  struct Case {
    const char* name;
    stand_in_enclave::Options options;
    std::uint64_t start;  // 0: now
    std::string error;    // "" for success
  };
  const std::string fp = R"({"alg":"SHA-256","fingerprint":"00"})";
  // Options not named in a case keep their defaults, so each case departs from a good answer in
  // one respect. The last two fix the expiry boundary: starting at now + 100, an expiry of now +
  // 100 is already expired and now + 101 is accepted, so the expiry must be strictly later than
  // the start. The extra key is inserted at position 1, just behind the opening brace, and must be
  // skipped with everything nested in it. Column 23 is the closing brace of the payload that holds
  // only the bundle.
  const Case cases[] = {
      {"only the bundle",
       {.edit_payload = [](std::string& p) { p = R"({"signature_bundle":{}})"; }},
       0,
       "Serialization(missing field `attestation_document` at line 1 column 23)"},
      {"an extra key of nested objects",
       {.edit_payload = [](std::string& p) { p.insert(1, R"("extra":[{"a":{"b":[]}}],)"); }},
       0,
       ""},
      {"not JSON",
       {.edit_payload = [](std::string& p) { p = "x"; }},
       0,
       "Serialization(expected value at line 1 column 1)"},
      {"user data an array",
       {.edit_document = user_data("[]")},
       0,
       "AttestationDocumentVerificationFailed(InvalidAttestationDocContent(UserData))"},
      {"user data without tlog",
       {.edit_document = user_data(R"({"rootCa":)" + fp + R"(,"expiry":9999999999})")},
       0,
       "AttestationDocumentVerificationFailed(InvalidAttestationDocContent(UserData))"},
      {"no user data",
       {.edit_document = [](afx::Document& d) { d.user_data.reset(); }},
       0,
       "AttestationDocumentVerificationFailed(InvalidAttestationDocContent(UserData))"},
      {"no public key",
       {.edit_document = [](afx::Document& d) { d.public_key.reset(); }},
       0,
       "AttestationDocumentVerificationFailed(InvalidAttestationDocContent(PublicKey))"},
      {"no PCR8",
       {.edit_document = [](afx::Document& d) { d.pcrs.erase(d.pcrs.begin() + 8); }},
       0,
       "AttestationDocumentVerificationFailed(InvalidAttestationDocContent(Pcrs))"},
      {"root last in the bundle",
       {.edit_document =
            [](afx::Document& d) { std::swap(d.cabundle.front(), d.cabundle.back()); }},
       0,
       "AttestationDocumentVerificationFailed(InvalidAttestationDocContent(CaBundle))"},
      {"expiry at the start",
       {.expiry = now + 100},
       static_cast<std::uint64_t>(now + 100),
       "AttestationDocumentVerificationFailed(Expired)"},
      {"expiry a second after the start",
       {.expiry = now + 101},
       static_cast<std::uint64_t>(now + 100),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.options);
    // A start of 0 leaves the options' own clock in place. Otherwise the clock is frozen at the
    // given second, which makes the expiry cases independent of how long the handshake takes.
    if (c.start) rig.options.clock = [start = c.start] { return start; };
    auto s = establish_session(rig.options, ServiceEnvironment::kOther);
    if (c.error.empty()) {
      // The streamed text is evaluated only when the expectation fails, so error() is not called
      // on a result that holds a session.
      EXPECT_TRUE(s.has_value()) << s.error().to_string();
    } else {
      ASSERT_FALSE(s.has_value());
      // Compares kind_text, which holds the kind and its wrapped cause. The full to_string would
      // add the source file and line where the error was raised.
      EXPECT_EQ(s.error().kind_text(), c.error);
    }
  }
}

TEST(Session, FailuresOfARequest) {
  // Whatever goes wrong inside, the caller of a request gets this one error. The tests therefore
  // tell the causes apart by the state left in the manager and by the enclave's counters.
  const api_client::ApiClientError failed{api_client::ApiClientErrorKind::kMessage,
                                          "confidential computing request failed"};
  {
    Rig rig(Misbehaviour::kStalePrelude);
    SessionManager manager(rig.options);
    auto r = cc_request(manager, "POST", "/v1/x", {}, {});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), failed);
    EXPECT_TRUE(manager.has_session());  // opening failed: the session stays
  }
  {
    Rig rig(Misbehaviour::kSessionExpired);
    SessionManager manager(rig.options);
    auto r = cc_request(manager, "POST", "/v1/x", {}, {});
    ASSERT_FALSE(r.has_value());
    // The first answer reports the session as expired, so the manager drops it, makes a second one
    // and sends again. That one is refused as well, and the request gives up after two sessions
    // and keeps neither.
    EXPECT_EQ(rig.enclave.sessions_created(), 2);  // one retry with a new session
    EXPECT_FALSE(manager.has_session());
  }
  {
    Rig rig(Misbehaviour::kExpiredDocument);
    SessionManager manager(rig.options);
    EXPECT_FALSE(cc_request(manager, "POST", "/v1/x", {}, {}).has_value());
    // A failed handshake leaves nothing behind in the manager. The next request starts a new
    // handshake, so it succeeds on the same manager once the enclave behaves.
    EXPECT_FALSE(manager.has_session());
    rig.enclave.set_misbehaviour(Misbehaviour::kNone);
    EXPECT_TRUE(cc_request(manager, "POST", "/v1/x", {}, {}).has_value());
  }
}

TEST(Wire, ProxyStatusVerdict) {
  using V = ProxyVerdict;
  // The first SessionBridge member decides; members with other names before it are passed over.
  // With no error parameter the answer counts as sealed whatever its status, and session_not_found
  // means expired only together with status 401. A header that does not parse as a list, such as
  // one with a trailing comma, is foreign, and so is a quoted name, which is a string and not a
  // token. The control character's literal is split in two because a hex escape takes every hex
  // digit after it and would swallow the B of Bridge.
  const struct {
    std::optional<std::string> header;
    std::uint16_t status;
    V verdict;
  } cases[] = {
      {std::nullopt, 200, V::kForeign},
      {"SessionBridge", 200, V::kSealed},
      {"SessionBridge", 500, V::kSealed},
      {"SessionBridge; error=session_not_found", 401, V::kExpired},
      {"SessionBridge; error=session_not_found", 403, V::kForeign},
      {"SessionBridge; error=\"text\"", 401, V::kSealed},  // not a token: no error parameter
      {"Other, SessionBridge;received-status=200", 200, V::kSealed},
      {"SessionBridge, SessionBridge; error=x", 401, V::kSealed},  // the first member decides
      {"Other; error=x", 401, V::kForeign},
      {"SessionBridge,", 200, V::kForeign},
      {"Session\x01"
       "Bridge",
       200, V::kForeign},
      {"\"SessionBridge\"", 200, V::kForeign},
      {"", 200, V::kForeign},
  };
  for (const auto& c : cases) {
    // An absent header and an empty one are separate cases with the same verdict, so the trace
    // gives the absent one a name of its own.
    SCOPED_TRACE(c.header.value_or("(none)"));
    EXPECT_EQ(proxy_status_verdict(c.header, c.status), c.verdict);
  }
}

TEST(Wire, CreateSessionAnswer) {
  // 32 bytes are 256 bits, which take 43 base64url characters without padding. The offsets and
  // columns below rest on that length.
  const std::string msg = encoding::base64url_encode_nopad(Bytes(32, 7));
  const std::string uuid = "\"0123456789abcdef0123456789ABCDEF\"";
  // The object form skips the unknown key x with its nested value, and the UUID is accepted
  // without hyphens and in mixed case.
  auto ok = read_create_session_response("{\"x\":[1,{}],\"handshakeMessage\":\"" + msg +
                                         "\",\"sessionUuid\":" + uuid + "}");
  ASSERT_TRUE(ok.has_value()) << ok.error().to_string();
  EXPECT_EQ(ok->handshake_message, Bytes(32, 7));
  // The text form is lower case with hyphens, whatever form was read.
  EXPECT_EQ(uuid_text(ok->session_uuid), "01234567-89ab-cdef-0123-456789abcdef");
  EXPECT_TRUE(read_create_session_response("[\"" + msg + "\"," + uuid + "]").has_value());
  // A symbol is reported by its byte value and its offset inside the string: the padding sign is
  // 61 and comes right after the 43 valid characters, at offset 43. The text a+ fails because plus
  // belongs to the standard alphabet, not the URL one. AB carries 12 bits for one byte, and B
  // leaves a nonzero bit among the four spare ones, so the last symbol is refused. The line and
  // column come from the JSON reader and mark the end of the string, for example 20 + 46 = 66 for
  // the padded message.
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"[\"" + msg + "\"]",
       "invalid length 1, expected struct CreateClientSessionResponse with 2 elements at line 1 "
       "column 47"},
      {"{\"handshakeMessage\":\"" + msg + "=\",\"sessionUuid\":" + uuid + "}",
       "Invalid symbol 61, offset 43. at line 1 column 66"},
      {"{\"handshakeMessage\":\"a+\",\"sessionUuid\":" + uuid + "}",
       "Invalid symbol 43, offset 1. at line 1 column 24"},
      {"{\"handshakeMessage\":\"AB\",\"sessionUuid\":" + uuid + "}",
       "Invalid last symbol 66, offset 1. at line 1 column 24"},
      {"{\"sessionUuid\":" + uuid + "}", "missing field `handshakeMessage` at line 1 column 50"},
      {"{\"handshakeMessage\":\"" + msg + "\"}", "missing field `sessionUuid` at line 1 column 66"},
      {"{\"sessionUuid\":" + uuid + ",\"sessionUuid\":" + uuid + "}",
       "duplicate field `sessionUuid` at line 1 column 63"},
      {"{\"handshakeMessage\":\"" + msg + "\",\"sessionUuid\":\"nope\"}",
       "invalid UUID text at line 1 column 86"},
      {"{\"handshakeMessage\":\"" + msg + "\",\"sessionUuid\":" + uuid + "} x",
       "trailing characters at line 1 column 117"},
      {"7",
       "invalid type: integer `7`, expected struct CreateClientSessionResponse at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = read_create_session_response(c.body);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), c.error);
  }
}

TEST(Wire, UuidsAndHosts) {
  const SessionUuid u = *parse_uuid("01234567-89ab-cdef-0123-456789abcdef");
  // The braced, URN and plain forms must all give the same value as the hyphenated text, and
  // upper-case digits count as equal.
  for (std::string_view t :
       {"{01234567-89ab-cdef-0123-456789abcdef}", "urn:uuid:01234567-89AB-cdef-0123-456789abcdef",
        "0123456789abcdef0123456789abcdef"})
    EXPECT_EQ(parse_uuid(t), u) << t;
  // Refused are empty text, a digit outside hex, 31 digits instead of 32, and a text of the right
  // 36 characters in which a 0 stands where the first hyphen belongs. The last one shows that
  // length alone is not enough.
  for (std::string_view t :
       {"", "01234567-89ab-cdef-0123-456789abcdeg", "0123456789abcdef0123456789abcde",
        "01234567089ab-cdef-0123-456789abcdef"})
    EXPECT_EQ(parse_uuid(t), std::nullopt) << t;
  EXPECT_EQ(service_environment_from_url(*url::parse("https://127.0.0.1/")),
            ServiceEnvironment::kOther);
}

TEST(Errors, CreateSessionErrorTexts) {
  // Builds the suffix that an error text carries for its source location: a line break, an arrow
  // written as its UTF-8 bytes, then file and line.
  const auto at = [](const std::source_location& where) {
    return "\n\xE2\x86\xB3 at " + std::string(where.file_name()) + ":" +
           std::to_string(where.line());
  };
  // The location is taken in a statement of its own and handed to the error, so the expected line
  // number is known and does not depend on how the next call is wrapped.
  const auto raised = std::source_location::current();
  const auto e = CreateSessionError::here(CreateSessionErrorKind::kFetch, raised);
  EXPECT_EQ(e.to_string(), "CreateSessionError(Fetch)" + at(raised));
  const auto a = CreateSessionError::attestation(
      cc_attestation::AttestationError::content(cc_attestation::DocField::kPcrs));
  EXPECT_EQ(a.kind_text(),
            "AttestationDocumentVerificationFailed(InvalidAttestationDocContent(Pcrs))");
  const auto r = CreateSessionError::release(release_signing::ReleaseVerificationError::here(
      release_signing::ReleaseVerificationErrorKind::kBundleVerificationError, "x"));
  EXPECT_EQ(r.kind_text(), "ReleaseVerificationFailed(BundleVerificationError(x))");
  // The wrapped channel error brings its own location. It shows up inside kind_text, and to_string
  // adds it again at the end, because the outer error takes over the place where the inner one was
  // raised and not the place of the wrapping.
  const auto channel_raised = std::source_location::current();
  const auto c = CreateSessionError::secure_channel(cc_channel::SecureChannelError::here(
      cc_channel::SecureChannelErrorKind::kFailedToDecrypt, channel_raised));
  EXPECT_EQ(c.kind_text(), "SecureChannel(Error(FailedToDecrypt)" + at(channel_raised) + ")");
  EXPECT_EQ(c.to_string(), "CreateSessionError(SecureChannel(Error(FailedToDecrypt)" +
                               at(channel_raised) + "))" + at(channel_raised));
  // Kinds raised without a wrapped error have no parentheses to add, so kind_text equals the plain
  // name of the kind.
  for (auto k : {CreateSessionErrorKind::kRootCaFingerprintMismatch,
                 CreateSessionErrorKind::kTlogFingerprintMismatch,
                 CreateSessionErrorKind::kMissingPublicKey})
    EXPECT_EQ(CreateSessionError::here(k).kind_text(), to_text(k));
}

}  // namespace
}  // namespace qv::cc_client
