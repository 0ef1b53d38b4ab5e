// Path verification at a given time, for a key purpose, with and without
// revocation lists; and the few certificate fields callers read.
#include "qv/x509/x509.h"

#include <gtest/gtest.h>

#include "qv/test_pki/test_pki.h"

namespace qv::x509 {
namespace {

using test_pki::CertSpec;
using test_pki::Key;
using test_pki::KeyKind;

constexpr std::int64_t kT = 1'800'000'000;  // the verification time

// A chain of three: root signs mid and mid signs leaf. Tests vary only the leaf's end and the
// purposes of leaf and mid; with the defaults the path passes at kT for server authentication.
struct Pki {
  Key root_key = Key::generate(KeyKind::kP384);
  Key mid_key = Key::generate(KeyKind::kP384);
  Key leaf_key = Key::generate(KeyKind::kP384);
  test_pki::Cert root, mid, leaf;

  // By default the leaf ends before its issuers, at kT + 1000 against kT + 5000, so a time between
  // the two tests the leaf's expiry alone.
  explicit Pki(std::vector<std::string> leaf_eku = {"serverAuth"},
               std::int64_t leaf_end = kT + 1000, std::vector<std::string> mid_eku = {}) {
    // A null issuer and the same key in both places make this certificate self-signed. The order
    // of the three steps matters: mid needs the finished root, and leaf the finished mid.
    root = test_pki::issue(
        {.subject = {{"CN", "root"}}, .not_before = kT - 1000, .not_after = kT + 5000, .ca = true},
        root_key, nullptr, root_key);
    mid = test_pki::issue({.subject = {{"CN", "mid"}},
                           .not_before = kT - 1000,
                           .not_after = kT + 5000,
                           .ca = true,
                           .eku = mid_eku,
                           .crl_urls = {"http://127.0.0.1/root.crl"}},
                          mid_key, &root, root_key);
    // The URLs are there to be read back as a field; revocation lists reach verify_path as
    // arguments.
    leaf = test_pki::issue({.subject = {{"C", "US"}, {"CN", "leaf"}},
                            .not_before = kT - 1000,
                            .not_after = leaf_end,
                            .eku = leaf_eku,
                            .crl_urls = {"http://127.0.0.1/mid.crl", "https://127.0.0.1/b"}},
                           leaf_key, &mid, mid_key);
  }
  Certificate c(const test_pki::Cert& x) const { return Certificate::from_der(x.der).value(); }
  // check decides whether revocation is looked at: with no lists the path passes when it is false
  // and fails when it is true.
  Status<X509Error> verify(std::uint64_t t, KeyPurpose p, std::vector<RevocationList> crls = {},
                           bool check = false) const {
    std::vector<Certificate> inter = {c(mid)};
    return verify_path(c(leaf), inter, c(root), t, p, crls, check);
  }
  // The list is dated kT - 100, and next is when it runs out. It covers certificates issued by its
  // signer, so root's list speaks for mid and mid's list for leaf.
  RevocationList crl(const test_pki::Cert& issuer, const Key& key,
                     std::vector<std::uint64_t> revoked, std::int64_t next) const {
    return RevocationList::from_der(test_pki::make_crl(issuer, key, revoked, kT - 100, next))
        .value();
  }
};

TEST(X509, PathAtTimeAndPurpose) {
  const Pki pki;
  EXPECT_TRUE(pki.verify(kT, KeyPurpose::kServerAuth).has_value());
  // One second past the leaf's end at kT + 1000; both issuers are still valid.
  auto expired = pki.verify(kT + 1001, KeyPurpose::kServerAuth);
  ASSERT_FALSE(expired.has_value());
  EXPECT_EQ(expired.error().text, "certificate has expired");
  // One second before kT - 1000, where all three certificates begin.
  EXPECT_EQ(pki.verify(kT - 1001, KeyPurpose::kServerAuth).error().text,
            "certificate is not yet valid");
  EXPECT_EQ(pki.verify(kT, KeyPurpose::kCodeSigning).error().text,
            "unsupported certificate purpose");
  // No extension on the end entity allows every purpose; an intermediate
  // that restricts its purposes restricts the path.
  EXPECT_TRUE(Pki(std::vector<std::string>{}).verify(kT, KeyPurpose::kCodeSigning).has_value());
  EXPECT_FALSE(Pki({"serverAuth"}, kT + 1000, {"codeSigning"})
                   .verify(kT, KeyPurpose::kServerAuth)
                   .has_value());
}

TEST(X509, OnlyTheGivenAnchorIsTrusted) {
  // Both chains use the same subject names and differ in their keys, so an anchor that matches by
  // name alone must not pass.
  const Pki pki, other;
  std::vector<Certificate> inter = {pki.c(pki.mid)};
  EXPECT_FALSE(verify_path(pki.c(pki.leaf), inter, other.c(other.root), kT, KeyPurpose::kServerAuth)
                   .has_value());
  // The intermediate is not an anchor even when offered as one.
  EXPECT_FALSE(
      verify_path(pki.c(pki.leaf), {}, pki.c(pki.mid), kT, KeyPurpose::kServerAuth).has_value());
  // Missing intermediate.
  EXPECT_FALSE(
      verify_path(pki.c(pki.leaf), {}, pki.c(pki.root), kT, KeyPurpose::kServerAuth).has_value());
}

TEST(X509, RevocationEveryCertificateOfThePath) {
  const Pki pki;
  const auto good_root = pki.crl(pki.root, pki.root_key, {}, kT + 100);
  const auto good_mid = pki.crl(pki.mid, pki.mid_key, {}, kT + 100);
  // Two lists are enough for three certificates: the anchor itself needs none.
  EXPECT_TRUE(pki.verify(kT, KeyPurpose::kServerAuth, {good_root, good_mid}, true).has_value());
  // Each case departs from the passing pair of lists in one respect, so the text points to one
  // cause. In the last case next equals the verification time kT, which shows that a list has
  // already expired at that very second.
  const struct {
    const char* name;
    std::vector<RevocationList> lists;
    const char* text;
  } cases[] = {
      {"leaf revoked",
       {good_root, pki.crl(pki.mid, pki.mid_key, {pki.leaf.serial}, kT + 100)},
       "certificate revoked"},
      {"intermediate revoked",
       {pki.crl(pki.root, pki.root_key, {pki.mid.serial}, kT + 100), good_mid},
       "certificate revoked"},
      {"no list for the intermediate", {good_mid}, "unable to get certificate CRL"},
      {"no lists", {}, "unable to get certificate CRL"},
      {"list at its next update",
       {good_root, pki.crl(pki.mid, pki.mid_key, {}, kT)},
       "CRL has expired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = pki.verify(kT, KeyPurpose::kServerAuth, c.lists, true);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text, c.text);
  }
}

TEST(X509, DecodingIsExact) {
  const Pki pki;
  auto der = pki.leaf.der;
  // One zero byte after a complete structure must cause a refusal, so decoding has to check that
  // the whole input was used, not just stop after the first element.
  der.push_back(0);
  EXPECT_FALSE(Certificate::from_der(der).has_value());
  EXPECT_FALSE(Certificate::from_der({}).has_value());
  auto crl = test_pki::make_crl(pki.root, pki.root_key, {}, kT, kT + 1);
  EXPECT_TRUE(RevocationList::from_der(crl).has_value());
  crl.push_back(0);
  EXPECT_FALSE(RevocationList::from_der(crl).has_value());
  EXPECT_TRUE(Certificate::from_pem(pki.leaf.pem).has_value());
  // PEM and DER input lead to the same stored bytes, so der() does not depend on the form that was
  // read.
  EXPECT_EQ(Certificate::from_pem(pki.leaf.pem)->der(), pki.leaf.der);
}

TEST(X509, FieldsCallersRead) {
  const Pki pki;
  const Certificate leaf = pki.c(pki.leaf);
  EXPECT_EQ(leaf.public_key_type(), "EC");
  EXPECT_EQ(leaf.ec_curve(), "secp384r1");
  EXPECT_EQ(leaf.crl_distribution_points(),
            (std::vector<std::string>{"http://127.0.0.1/mid.crl", "https://127.0.0.1/b"}));
  // The common name stands in the second RDN here: the first has none.
  EXPECT_EQ(leaf.first_rdn_common_name(), std::nullopt);
  EXPECT_EQ(pki.c(pki.mid).first_rdn_common_name(), "mid");
  // A certificate issued without list URLs gives an empty vector, not an error.
  EXPECT_TRUE(pki.c(pki.root).crl_distribution_points().empty());
  // c only decodes, so it also serves for a certificate outside the chain. For an RSA key ec_curve
  // gives an empty string, so callers can ask without checking the key type first.
  const Key rsa = Key::generate(KeyKind::kRsa2048);
  const auto r = test_pki::issue({.subject = {{"CN", "r"}}}, rsa, nullptr, rsa);
  EXPECT_EQ(pki.c(r).public_key_type(), "RSA");
  EXPECT_EQ(pki.c(r).ec_curve(), "");
}

}  // namespace
}  // namespace qv::x509
