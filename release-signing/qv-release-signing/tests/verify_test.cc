// The release verifier against bundles from a test signer and log: each
// check of the procedure, the revocation settings and the trust-material
// choice.
#include <gtest/gtest.h>

#include "qv/json/json.h"
#include "qv/release_fixture/release_fixture.h"
#include "qv/release_signing/release_signing.h"

namespace qv::release_signing {
namespace {

namespace fx = qv::release_fixture;
// Serves both as the name given to the signing certificate and as the identity the verifier
// expects, so the default Signer passes the identity policy.
constexpr const char* kIdentity = "com.quorvane.enclave.credential-broker";

// Gives each register its own value: seed 1 fills them with 1, 2 and 3, and seed 9 with 9, 10 and
// 11. Two seeds therefore lead to different statements and digests.
Measurements measurements(std::uint8_t seed) {
  Measurements m;
  m.pcr0.fill(seed);
  m.pcr1.fill(seed + 1);
  m.pcr2.fill(seed + 2);
  return m;
}

// Must use the same empty key ring list and service id as verify_release. If they drift apart,
// bundles built from it fail on the artifact digest.
Bytes statement(const Measurements& m) {
  return write_service_identity({}, m, *ServiceId::parse("session-bridge"));
}

// Each instance has a PKI of its own. The tests rely on this when they use a second Signer as a
// foreign issuer or an unrelated root.
struct Signer {
  fx::ReleasePki pki;
  explicit Signer(const fx::SignerOptions& o = {})
      : pki(fx::ReleasePki::make(kIdentity, {"http://127.0.0.1/r.crl"}, o)) {}
  // Fills one root slot and leaves the other empty, so choosing an environment that reads the
  // empty slot ends in UnknownError and not in a chain error.
  TrustMaterial trust(bool production_root = false) const {
    TrustMaterial t;
    (production_root ? t.release_root_production : t.release_root_non_production) = pki.root.pem;
    t.transparency_log_key = pki.log_key_pem();
    t.application_identity = kIdentity;
    return t;
  }
  // The defaults describe a passing run: measurements of seed 1, the current time, and the testing
  // environment, which reads the slot that trust() fills. A test overrides just what it examines.
  // EXPECT is used because ASSERT cannot appear in a function that returns a value.
  Status<ReleaseVerificationError> verify(
      const std::string& bundle_json, std::vector<Bytes> crls,
      const Measurements& m = measurements(1),
      std::uint64_t time = static_cast<std::uint64_t>(test_pki::now_secs()),
      ServiceEnvironment env = ServiceEnvironment::kTesting,
      const std::optional<TrustMaterial>& t = std::nullopt) const {
    json::Reader r(bundle_json);
    auto v = r.read_document();
    EXPECT_TRUE(v.has_value());
    auto bundle = SignatureBundle::from_json(*v);
    EXPECT_TRUE(bundle.has_value());
    return verify_release(*bundle, crls, m, time, env, t ? *t : trust());
  }
};

// Turns success into a string as well, so one comparison covers both outcomes and a failure prints
// the reason.
std::string text(const Status<ReleaseVerificationError>& s) {
  return s ? "ok" : s.error().to_string();
}

TEST(VerifyRelease, AValidReleaseVerifies) {
  const Signer s;
  const std::string bundle = fx::make_bundle(s.pki, statement(measurements(1)));
  EXPECT_EQ(text(s.verify(bundle, {s.pki.root_crl({})})), "ok");
  // Production picks the other root.
  EXPECT_EQ(text(s.verify(bundle, {s.pki.root_crl({})}, measurements(1), test_pki::now_secs(),
                          ServiceEnvironment::kProduction, s.trust(true))),
            "ok");
}

TEST(VerifyRelease, RevocationLists) {
  const Signer s;
  const std::string bundle = fx::make_bundle(s.pki, statement(measurements(1)));
  // An empty set of lists is refused outright and is not taken to mean that nothing was revoked.
  EXPECT_EQ(text(s.verify(bundle, {})), "RevocationParsingError");
  Bytes extra = s.pki.root_crl({});
  // A single byte after a complete list makes it unreadable. The list before it is good, so this
  // also shows that one bad list fails the whole set.
  extra.push_back(0);
  EXPECT_EQ(text(s.verify(bundle, {s.pki.root_crl({}), extra})), "RevocationParsingError");
  // An empty DER sequence: well-formed encoding, but not a revocation list.
  EXPECT_EQ(text(s.verify(bundle, {Bytes{0x30, 0x00}})), "RevocationParsingError");
  EXPECT_EQ(text(s.verify(bundle, {s.pki.root_crl({s.pki.signer.serial})})),
            "BundleVerificationError(certificate chain: certificate revoked)");
  const std::int64_t now = test_pki::now_secs();
  // The list's end and the time of the check are the same second, which already counts as expired.
  EXPECT_EQ(text(s.verify(bundle, {s.pki.root_crl({}, now)}, measurements(1), now)),
            "BundleVerificationError(certificate chain: CRL has expired)");
  // A list of another issuer covers nothing.
  const Signer other;
  EXPECT_EQ(text(s.verify(bundle, {other.pki.root_crl({})})),
            "BundleVerificationError(certificate chain: unable to get certificate CRL)");
}

// Each bundle departs from a good one in a single respect and must fail with the message of the
// matching check. The checks before it have to pass, so the table also guards their order.
TEST(VerifyRelease, EveryCheckOfTheProcedure) {
  const Signer s;
  const Bytes good = statement(measurements(1));
  const auto crls = std::vector<Bytes>{s.pki.root_crl({})};
  const std::int64_t now = test_pki::now_secs();
  // The first two cases look alike but fail apart: other measurements change the expected digest,
  // while signed_digest leaves the recorded digest right and spoils only the signature.
  const struct {
    const char* name;
    std::string bundle;
    const char* error;
  } cases[] = {
      {"other measurements", fx::make_bundle(s.pki, statement(measurements(9))),
       "BundleVerificationError(artifact digest does not match the bundle)"},
      {"signature over another digest",
       fx::make_bundle(s.pki, good, {.signed_digest = Bytes(32, 1)}),
       "BundleVerificationError(signature does not verify)"},
      {"tampered signature", fx::make_bundle(s.pki, good, {.tamper_signature = true}),
       "BundleVerificationError(signature does not verify)"},
      {"no inclusion proof", fx::make_bundle(s.pki, good, {.drop_inclusion_proof = true}),
       "BundleVerificationError(log entry has no inclusion proof)"},
      {"tampered proof", fx::make_bundle(s.pki, good, {.tamper_proof = true}),
       "BundleVerificationError(inclusion proof does not lead to the root hash)"},
      {"checkpoint of another log", fx::make_bundle(s.pki, good, {.foreign_checkpoint_key = true}),
       "BundleVerificationError(checkpoint is not signed by the log)"},
      {"integrated before validity",
       fx::make_bundle(s.pki, good, {.integrated_time = now - 2 * 86400}),
       "BundleVerificationError(log entry was integrated outside the certificate's validity)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(s.verify(c.bundle, crls)), c.error);
  }
}

TEST(VerifyRelease, SigningCertificateRules) {
  const std::int64_t now = test_pki::now_secs();
  // The options change the certificate while the statement stays good. In the case with two RDNs
  // the right name is present, but in the second one, and the verifier reads the first alone.
  const struct {
    const char* name;
    fx::SignerOptions options;
    const char* error;
  } cases[] = {
      {"no digital signature",
       {.key_usage = "keyEncipherment"},
       "BundleVerificationError(signing certificate does not allow digital signatures)"},
      {"not for code signing",
       {.eku = {"serverAuth"}},
       "BundleVerificationError(signing certificate is not for code signing)"},
      {"another application",
       {.subject = {{"CN", "com.quorvane.enclave.other"}}},
       "BundleVerificationError(CommonName: expected com.quorvane.enclave.credential-broker, found "
       "com.quorvane.enclave.other)"},
      {"name in the second RDN",
       {.subject = {{"C", "US"}, {"CN", kIdentity}}},
       "BundleVerificationError(no identity found)"},
      {"expired at the start time",
       {.not_before = now - 3 * 86400, .not_after = now - 86400},
       "BundleVerificationError(certificate chain: certificate has expired)"},
      {"an Ed25519 key", {.key_kind = test_pki::KeyKind::kEd25519}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Skipping here also keeps the null error text of this case away from the comparison below.
    if (c.options.key_kind == test_pki::KeyKind::kEd25519) continue;  // it cannot sign a digest
    const Signer s(c.options);
    // The expired certificate was valid from three days ago to one day ago. Dating the log entry
    // two days ago puts it inside that window, so the caller's time is the one thing out of range.
    const std::int64_t at = c.options.not_after && c.options.not_after < now ? now - 2 * 86400 : 0;
    const std::string bundle =
        fx::make_bundle(s.pki, statement(measurements(1)), {.integrated_time = at});
    EXPECT_EQ(text(s.verify(bundle, {s.pki.root_crl({})})), c.error);
  }
}

TEST(VerifyRelease, TrustMaterialChoice) {
  const Signer s;
  const std::string bundle = fx::make_bundle(s.pki, statement(measurements(1)));
  const auto crls = std::vector<Bytes>{s.pki.root_crl({})};
  const std::int64_t now = test_pki::now_secs();
  // Chained to the non-production root, checked as production (and back).
  EXPECT_EQ(text(s.verify(bundle, crls, measurements(1), now, ServiceEnvironment::kProduction,
                          [&] {
                            // Starts from the matching non-production root and adds a readable but
                            // unrelated production root. The failure therefore comes from building
                            // the chain and not from an empty slot.
                            TrustMaterial t = s.trust();
                            t.release_root_production = Signer().pki.root.pem;
                            return t;
                          }())),
            "BundleVerificationError(certificate chain: unable to get local issuer certificate)");
  // The environment kOther reads the non-production slot, which trust(true) leaves empty. The good
  // production root is not used as a fallback.
  EXPECT_EQ(
      text(s.verify(bundle, crls, measurements(1), now, ServiceEnvironment::kOther, s.trust(true))),
      "UnknownError");
  TrustMaterial no_log = s.trust();
  // The log key is parsed before the bundle is examined, so a missing key gives UnknownError
  // although the rest is valid.
  no_log.transparency_log_key.clear();
  EXPECT_EQ(
      text(s.verify(bundle, crls, measurements(1), now, ServiceEnvironment::kTesting, no_log)),
      "UnknownError");
}

}  // namespace
}  // namespace qv::release_signing
