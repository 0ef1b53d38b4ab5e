// The release statement, the service id, the trust-root comparison and the
// revocation addresses of a signature bundle.
#include "qv/release_signing/release_signing.h"

#include <gtest/gtest.h>

#include "qv/encoding/encoding.h"
#include "qv/json/json.h"
#include "qv/test_pki/test_pki.h"

namespace qv::release_signing {
namespace {

using test_pki::Key;
using test_pki::KeyKind;

// A null error marks a text that must parse. The rejected texts put the hyphen at the start, at
// the end and doubled, and try a capital, an underscore and a space, so a looser pattern fails on
// at least one of them.
TEST(ServiceId, KebabCaseOnly) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"session-bridge", nullptr},
      {"a", nullptr},
      {"v2-api-3", nullptr},
      {"", "Service id is empty"},
      {"Session-bridge", "Service id is not a valid kebab-case string"},
      {"session_bridge", "Service id is not a valid kebab-case string"},
      {"session--bridge", "Service id is not a valid kebab-case string"},
      {"-session", "Service id is not a valid kebab-case string"},
      {"session-", "Service id is not a valid kebab-case string"},
      {"session bridge", "Service id is not a valid kebab-case string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto id = ServiceId::parse(c.text);
    if (c.error) {
      // ASSERT stops the test here because the next line reads the error, which exists only when
      // parsing failed. The other branch guards its access to the id in the same way.
      ASSERT_FALSE(id.has_value());
      EXPECT_EQ(id.error(), c.error);
    } else {
      ASSERT_TRUE(id.has_value());
      EXPECT_EQ(id->text(), c.text);
    }
  }
}

// The verifier hashes these bytes, so key order, the absence of spaces and lower-case digits are
// all part of the contract. A change that leaves the JSON equivalent would still break existing
// signatures.
TEST(ServiceIdentity, StatementBytes) {
  Measurements m;
  m.pcr0.fill(0xab);
  m.pcr1.fill(0x01);
  m.pcr2.fill(0xf0);
  const Bytes out = write_service_identity({}, m, *ServiceId::parse("session-bridge"));
  std::string want = "{\"keyRingIds\":[],\"measurements\":{\"pcr0\":\"";
  // Each measurement is 48 bytes long, so its fill byte appears as 48 pairs of digits, 96
  // characters in all.
  for (int i = 0; i < 48; ++i) want += "ab";
  want += "\",\"pcr1\":\"";
  for (int i = 0; i < 48; ++i) want += "01";
  want += "\",\"pcr2\":\"";
  for (int i = 0; i < 48; ++i) want += "f0";
  want += "\"},\"serviceId\":\"session-bridge\"}";
  EXPECT_EQ(std::string(out.begin(), out.end()), want);
  const Bytes ids = write_service_identity({"k\"1", "k2"}, m, *ServiceId::parse("x"));
  // The prefix is 28 characters long, with the backslash that escapes the quote in the first id
  // counted as one. Changing the ids means changing this number.
  EXPECT_EQ(std::string(ids.begin(), ids.begin() + 28), R"({"keyRingIds":["k\"1","k2"],)");
}

// Members are initialised in the order they are declared, so the keys must stay above the
// certificates built from them.
struct Material {
  Key prod_key = Key::generate(KeyKind::kP384);
  Key test_key = Key::generate(KeyKind::kP384);
  Key log_key = Key::generate(KeyKind::kP256);
  test_pki::Cert prod =
      test_pki::issue({.subject = {{"CN", "prod"}}, .ca = true}, prod_key, nullptr, prod_key);
  test_pki::Cert test =
      test_pki::issue({.subject = {{"CN", "test"}}, .ca = true}, test_key, nullptr, test_key);
  // The two roots go into different slots, so a check that reads the wrong slot gives a different
  // fingerprint. The application identity is left unset, as the fingerprint comparison gets by
  // without it.
  TrustMaterial material() const {
    TrustMaterial m;
    m.release_root_production = prod.pem;
    m.release_root_non_production = test.pem;
    m.transparency_log_key = log_key.public_pem();
    return m;
  }
};

TEST(TrustRoots, FingerprintsOfTheChosenRootThenTheLogKey) {
  const Material mat;
  const TrustMaterial m = mat.material();
  const std::string prod256 = fingerprint_hex("SHA-256", mat.prod.der);
  const std::string test384 = fingerprint_hex("SHA-384", mat.test.der);
  // The log is identified by the DER of its bare public key, while the roots are identified by the
  // DER of a whole certificate.
  const std::string log512 = fingerprint_hex("SHA-512", mat.log_key.public_der());
  // Two digits per byte: 32, 48 and 64 bytes give 64, 96 and 128 characters.
  EXPECT_EQ(prod256.size(), 64u);
  EXPECT_EQ(test384.size(), 96u);
  EXPECT_EQ(log512.size(), 128u);
  using E = ServiceEnvironment;
  using C = FingerprintCheck;
  // The cases vary the environment, the root and the log fingerprint. Where both fingerprints are
  // wrong the result must be the root mismatch, which fixes the order of the two comparisons. The
  // digest of one algorithm declared under the name of another must fail as well.
  const struct {
    const char* name;
    E env;
    DeclaredFingerprint root, tlog;
    C result;
  } cases[] = {
      {"production", E::kProduction, {"SHA-256", prod256}, {"SHA-512", log512}, C::kMatch},
      {"testing uses the second root",
       E::kTesting,
       {"SHA-384", test384},
       {"SHA-512", log512},
       C::kMatch},
      {"other uses the second root",
       E::kOther,
       {"SHA-384", test384},
       {"SHA-512", log512},
       C::kMatch},
      {"production with the second root",
       E::kProduction,
       {"SHA-384", test384},
       {"SHA-512", log512},
       C::kRootCaMismatch},
      {"testing with the first root",
       E::kTesting,
       {"SHA-256", prod256},
       {"SHA-512", log512},
       C::kRootCaMismatch},
      {"root right, log wrong",
       E::kProduction,
       {"SHA-256", prod256},
       {"SHA-512", prod256},
       C::kTlogMismatch},
      {"both wrong: root first",
       E::kProduction,
       {"SHA-256", log512},
       {"SHA-512", prod256},
       C::kRootCaMismatch},
      {"algorithm not the digest's",
       E::kProduction,
       {"SHA-384", prod256},
       {"SHA-512", log512},
       C::kRootCaMismatch},
      {"upper-case digits",
       E::kProduction,
       {"SHA-256", "AB"},
       {"SHA-512", log512},
       C::kRootCaMismatch},
      {"unknown algorithm", E::kProduction, {"MD5", ""}, {"SHA-512", log512}, C::kRootCaMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_trust_root_fingerprints(m, c.env, c.root, c.tlog), c.result);
  }
  // Upper-case hexadecimal never matches.
  std::string upper = prod256;
  // The "AB" case above differs in length too, so this full-length digest is what shows that case
  // alone prevents a match. The cast to unsigned char is needed because toupper is undefined for
  // negative values other than EOF.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(
      check_trust_root_fingerprints(m, E::kProduction, {"SHA-256", upper}, {"SHA-512", log512}),
      C::kRootCaMismatch);
  // Missing material never matches.
  EXPECT_EQ(check_trust_root_fingerprints({}, E::kProduction, {"SHA-256", ""}, {"SHA-512", ""}),
            C::kRootCaMismatch);
}

// Values read from a text borrow from it: the text stays with the tree.
struct Doc {
  // Held through a pointer so that moving a Doc leaves the characters where they are. A plain
  // string member could keep short text inside itself, and a move would then leave the tree
  // pointing at the old place.
  std::unique_ptr<std::string> text;
  json::Value value;
  // Lets a Doc be passed straight to functions that take a json::Value. A temporary Doc lives
  // until the end of the full expression, so a reference to its value must not be kept beyond
  // that.
  operator const json::Value&() const { return value; }
};

// The reader runs over the heap copy and not over the parameter, which is gone once the function
// returns. The text has to be well-formed JSON, since the result is unwrapped without a check.
Doc parse(std::string text) {
  auto owned = std::make_unique<std::string>(std::move(text));
  json::Value v = json::Reader(*owned).read_document().value();
  return {std::move(owned), std::move(v)};
}

// With chain set, the certificates are written in order in the standard alphabet, with one '='
// appended whatever the length. Otherwise only certs[0] is written, in the URL-safe alphabet
// without padding. The tests thus cover both places for a certificate and both spellings, and
// certs must not be empty in the second form.
Doc bundle_json(const std::vector<Bytes>& certs, bool chain = true) {
  std::string text =
      R"({"mediaType":"application/vnd.dev.sigstore.bundle.v0.3+json","verificationMaterial":{)";
  if (chain) {
    text += R"("x509CertificateChain":{"certificates":[)";
    for (std::size_t i = 0; i < certs.size(); ++i)
      text += std::string(i ? "," : "") + R"({"rawBytes":")" +
              encoding::base64_encode_nopad(certs[i]) + "=\"}";
    text += "]}";
  } else {
    text += R"("certificate":{"rawBytes":")" + encoding::base64url_encode_nopad(certs[0]) + "\"}";
  }
  // The digest text stands for the bytes 0, 1, 2 and the signature text for 1, 2, 3, which the
  // bundle test compares after parsing.
  text +=
      R"(,"tlogEntries":[]},"messageSignature":{"messageDigest":{"algorithm":"SHA2_256","digest":"AAEC"},"signature":"AQID"}})";
  return parse(text);
}

TEST(Bundle, RevocationAddressesInOrderOnce) {
  const Key k = Key::generate(KeyKind::kP256);
  const auto a =
      test_pki::issue({.subject = {{"CN", "a"}},
                       .crl_urls = {"http://127.0.0.1/1.crl", "https://127.0.0.1:8443/2"}},
                      k, nullptr, k);
  const auto b = test_pki::issue(
      {.subject = {{"CN", "b"}}, .crl_urls = {"http://127.0.0.1/1.crl", "http://127.0.0.1/3"}}, k,
      nullptr, k);
  const auto none = test_pki::issue({.subject = {{"CN", "n"}}}, k, nullptr, k);
  // The first certificate lists /1.crl and /2, the second /1.crl and /3. The expected result is
  // /1.crl, /2, /3: first appearance decides the order and the repeat is dropped.
  auto urls = collect_revocation_urls(bundle_json({a.der, b.der}));
  ASSERT_TRUE(urls.has_value());
  std::vector<std::string> hrefs;
  for (const auto& u : *urls) hrefs.push_back(u.href());
  EXPECT_EQ(hrefs, (std::vector<std::string>{"http://127.0.0.1/1.crl", "https://127.0.0.1:8443/2",
                                             "http://127.0.0.1/3"}));
  // A certificate without revocation addresses gives an empty list and not an error. This call
  // also covers the form with a single certificate.
  auto empty = collect_revocation_urls(bundle_json({none.der}, false));
  ASSERT_TRUE(empty.has_value()) << empty.error().to_string() << " line " << empty.error().line();
  EXPECT_TRUE(empty->empty());
  auto parsed = SignatureBundle::from_json(bundle_json({a.der}));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->certificates[0], a.der);
  EXPECT_EQ(parsed->message_digest, (Bytes{0, 1, 2}));
  EXPECT_EQ(parsed->signature, (Bytes{1, 2, 3}));
}

// Each text is valid JSON, so the failures come from the bundle's shape or content. The fifth
// holds good base64 for three bytes that are no certificate, which shows that the certificates are
// parsed at this stage and not just decoded.
TEST(Bundle, UnreadableBundlesAreParsingErrors) {
  for (
      std::string_view text : {
          R"([])",
          R"({})",
          R"({"verificationMaterial":{},"messageSignature":{"messageDigest":{"digest":"AA"},"signature":"AA"}})",
          R"({"verificationMaterial":{"certificate":{"rawBytes":"!!"}},"messageSignature":{"messageDigest":{"digest":"AA"},"signature":"AA"}})",
          R"({"verificationMaterial":{"certificate":{"rawBytes":"AAEC"}},"messageSignature":{"messageDigest":{"digest":"AA"},"signature":"AA"}})",
          R"({"verificationMaterial":{"x509CertificateChain":{"certificates":[]}},"messageSignature":{}})",
      }) {
    SCOPED_TRACE(text);
    auto r = collect_revocation_urls(parse(std::string(text)));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), "BundleParsingError");
  }
}

TEST(ReleaseVerificationError, Texts) {
  using K = ReleaseVerificationErrorKind;
  // The detail appears in parentheses when there is one; without it the text is the bare kind
  // name. The verifier tests compare these strings exactly.
  EXPECT_EQ(ReleaseVerificationError::here(K::kBundleParsingError).to_string(),
            "BundleParsingError");
  EXPECT_EQ(ReleaseVerificationError::here(K::kRevocationParsingError).to_string(),
            "RevocationParsingError");
  EXPECT_EQ(ReleaseVerificationError::here(K::kBundleVerificationError, "bad").to_string(),
            "BundleVerificationError(bad)");
  EXPECT_EQ(ReleaseVerificationError::here(K::kUnknownError).to_string(), "UnknownError");
}

}  // namespace
}  // namespace qv::release_signing
