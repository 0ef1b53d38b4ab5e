// COSE_Sign1 (the RFC 9052 / RFC 8152 example C.2.1 and the working
// group's failure cases) and the attestation document checks, in order.
#include "qv/cc_attestation/attestation.h"

#include <gtest/gtest.h>

#include "qv/attestation_fixture/attestation_fixture.h"
#include "qv/crypto/internal/primitives.h"
#include "qv/encoding/encoding.h"
#include "qv/testing/matchers.h"

namespace qv::cc_attestation {
namespace {

namespace fx = qv::attestation_fixture;
using ::qv::testing::ErrorIs;
using ::testing::Property;

// For literals that are known to be well formed; the result is taken without a test. Both letter
// cases are used below.
Bytes hex(std::string_view h) { return encoding::hex_decode(h).value(); }

// Compares only the kind, for cases where the detail text does not matter; text_is compares the
// whole printed form.
auto kind_is(AttestationErrorKind k) { return ErrorIs(Property(&AttestationError::kind, k)); }
auto text_is(std::string t) { return ErrorIs(Property(&AttestationError::to_string, t)); }

// RFC 9052 C.2.1 (identical in RFC 8152): ES256 with the key "11".
constexpr std::string_view kC21 =
    "D28443A10126A10442313154546869732069732074686520636F6E74656E742E"
    "58408EB33E4CA31D1C465AB05AAC34CC6B23D58FEF5C083106C4D25A91AEF0B0117E"
    "2AF9A291AA32E14AB834DC56ED2A223444547E01F11D3B0916E5A4C345CACB36";
// The expected result of cose_sign1_signature_input for the message above, with empty external
// data.
constexpr std::string_view kC21ToBeSigned =
    "846A5369676E61747572653143A101264054546869732069732074686520636F6E74656E742E";
constexpr std::string_view kKey11 =
    "04bac5b11cad8f99f9c72b05cf4b9e26d244dc189f745228255a219a86d6a09eff"
    "20138bf82dc1b6d562be0fa54ab7804a3a64b6d72ccfed6b6fb6ed28bbfc117e";

// Follows the published example from decoding to verification. It calls the ECDSA primitive
// directly with SHA-256, because verify_attestation_signature accepts only secp384r1 keys.
TEST(CoseSign1, Rfc9052ExampleC21) {
  auto cose = decode_cose_sign1(hex(kC21));
  ASSERT_TRUE(cose.has_value()) << cose.error().to_string();
  EXPECT_EQ(cose->protected_header, hex("A10126"));
  ASSERT_EQ(cose->unprotected_header.entries().size(), 1u);
  EXPECT_EQ(cose->unprotected_header.entries()[0].first.number(), 4u);
  EXPECT_EQ(cose->payload, hex("546869732069732074686520636F6E74656E742E"));
  const Bytes input = cose_sign1_signature_input(*cose);
  // Comparing the rebuilt bytes first separates an encoder error from a verification error in the
  // expectation after it.
  EXPECT_EQ(input, hex(kC21ToBeSigned));
  auto key = crypto::internal::p256_public_from_point(hex(kKey11));
  ASSERT_TRUE(key);
  EXPECT_TRUE(crypto::internal::ecdsa_verify_fixed(key.get(), crypto::internal::Hash::kSha256,
                                                   input, cose->signature));
  // The untagged form carries the same signature (sign1-pass-02 style).
  EXPECT_TRUE(decode_cose_sign1(hex(kC21.substr(2))).has_value());
  // A changed signature no longer verifies (sign-fail-02).
  Bytes changed = hex(kC21);
  // The last byte belongs to the signature string, so the message still decodes and bad can be
  // dereferenced; only verification changes.
  changed.back() ^= 1;
  auto bad = decode_cose_sign1(changed);
  EXPECT_FALSE(crypto::internal::ecdsa_verify_fixed(key.get(), crypto::internal::Hash::kSha256,
                                                    cose_sign1_signature_input(*bad),
                                                    bad->signature));
}

TEST(CoseSign1, StructureErrors) {
  // Two hex digits are one byte, here the tag head: 0xC0 | 18 = 0xD2. What remains is the bare
  // array.
  const std::string body(kC21.substr(2));
  // The expected kind depends on where decoding stops. A lone ff is InvalidCbor, but ff inside the
  // protected header is InvalidCoseSign1, because that string is decoded separately. In 8440A1F640
  // the map takes F6 and 40 as its entry, so the array runs out of input at its third element.
  const struct {
    std::string hex;
    AttestationErrorKind kind;
  } cases[] = {
      {"D903E6" + body, AttestationErrorKind::kInvalidCoseSign1},  // tag 998 (sign-fail-01)
      {"A0", AttestationErrorKind::kInvalidCoseSign1},             // a map
      {"83404040", AttestationErrorKind::kInvalidCoseSign1},       // three elements
      {"8401A0F640", AttestationErrorKind::kInvalidCoseSign1},     // protected not bytes
      {"8441FFA0F640", AttestationErrorKind::kInvalidCoseSign1},   // protected not a map
      {"8440A1F640", AttestationErrorKind::kInvalidCbor},          // truncated map
      {"8440F6F640", AttestationErrorKind::kInvalidCoseSign1},     // unprotected not a map
      {"8440A00140", AttestationErrorKind::kInvalidCoseSign1},     // payload an integer
      {"8440A0F601", AttestationErrorKind::kInvalidCoseSign1},     // signature an integer
      {"ff", AttestationErrorKind::kInvalidCbor},
      {body + "00", AttestationErrorKind::kInvalidCbor},  // trailing byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_THAT(decode_cose_sign1(hex(c.hex)), kind_is(c.kind));
  }
  EXPECT_THAT(decode_cose_sign1(hex("A0")),
              text_is("InvalidCoseSign1(expected an array, found map)"));
  // A null payload is a valid structure, so the first step succeeds and the second one reports the
  // absence.
  auto nil = decode_cose_sign1(hex("8440A0F640"));
  ASSERT_TRUE(nil.has_value());
  EXPECT_THAT(decode_attestation_doc(*nil), text_is("MissingPayload"));
}

// A fixed time in seconds, so that the results do not depend on the clock of the machine.
constexpr std::int64_t kNow = 1'800'000'000;

// A certificate chain valid for an hour either side of kNow, and a document made for it. chain has
// to be declared before doc, whose initialiser reads it.
struct Fixture {
  fx::Chain chain = fx::Chain::make(kNow - 3600, kNow + 3600);
  fx::Document doc = fx::document_for(chain, kNow);
  // Encodes and signs anew at each call, so edits made to doc beforehand are covered by the
  // signature and reach the check they aim at instead of failing as a bad signature.
  Bytes cose() const { return fx::sign1(fx::encode_document(doc), chain.leaf_key); }
  // All the checks, in the order the session runs them.
  Status<AttestationError> check(const Bytes& root, std::uint64_t time = kNow) const {
    // These macros return at the first error, so a test that expects a late error also shows that
    // the earlier steps passed.
    QV_ASSIGN_OR_RETURN(CoseSign1 c, decode_cose_sign1(cose()));
    QV_ASSIGN_OR_RETURN(AttestationDoc d, decode_attestation_doc(c));
    QV_TRY(validate_attestation_doc_fields(d));
    QV_TRY(verify_attestation_chain(d.certificate, d.cabundle, root, time));
    QV_TRY(check_cabundle_root(d, root));
    QV_TRY(verify_attestation_signature(c, d));
    // The values are discarded; what counts here is that the required PCRs are present.
    QV_TRY(extract_pcrs(d));
    return {};
  }
  // An overload because a default argument cannot name a non-static member such as chain.
  Status<AttestationError> check() const { return check(chain.root.der); }
};

// Sets the three optional fields as well, so that their accepted form goes through encoding,
// decoding and validation.
TEST(Attestation, ValidDocumentPassesEveryCheck) {
  Fixture f;
  f.doc.public_key = Bytes(32, 7);
  f.doc.user_data = Bytes{'{', '}'};
  f.doc.nonce = Bytes(16, 1);
  ASSERT_TRUE(f.check().has_value()) << f.check().error().to_string();
  auto c = decode_cose_sign1(f.cose());
  auto d = decode_attestation_doc(*c);
  EXPECT_EQ(d->module_id, f.doc.module_id);
  EXPECT_EQ(d->timestamp, f.doc.timestamp);
  // Decoding keeps the whole map, not just the five PCRs that are extracted later.
  EXPECT_EQ(d->pcrs.size(), 16u);
  EXPECT_EQ(d->public_key, Bytes(32, 7));
  auto pcrs = extract_pcrs(*d);
  // The first bytes differ between PCR 2 and PCR 8, so values copied to the wrong slot would show.
  EXPECT_EQ(pcrs->pcr2[0], 0xa2);
  EXPECT_EQ(pcrs->pcr8[0], 0xa8);
  // The tagged form is accepted too.
  EXPECT_TRUE(
      decode_cose_sign1(fx::sign1(fx::encode_document(f.doc), f.chain.leaf_key, true)).has_value());
}

TEST(Attestation, DocumentDecodingErrors) {
  // Only the payload is filled in, as decode_attestation_doc reads nothing else of the structure.
  // No signature is needed for these cases.
  auto decode_payload = [](const Bytes& payload) {
    CoseSign1 c;
    c.payload = payload;
    return decode_attestation_doc(c);
  };
  Fixture f;
  Bytes good = fx::encode_document(f.doc);
  EXPECT_TRUE(decode_payload(good).has_value());
  EXPECT_THAT(decode_payload(hex("ff")),
              text_is("InvalidAttestationDoc(unexpected break at offset 0)"));
  EXPECT_THAT(decode_payload(hex("80")),
              text_is("InvalidAttestationDoc(expected a map, found array)"));
  // Changes the fixture after good was encoded, so only the next expectation sees the unknown
  // digest.
  f.doc.digest = "SHA256";
  EXPECT_THAT(decode_payload(fx::encode_document(f.doc)),
              kind_is(AttestationErrorKind::kInvalidAttestationDoc));
  // A missing field: the map with only "module_id".
  EXPECT_THAT(decode_payload(hex("a1696d6f64756c655f69646178")),
              text_is("InvalidAttestationDoc(missing field `digest`)"));
  // A repeated key.
  EXPECT_THAT(decode_payload(hex("a2696d6f64756c655f69646178696d6f64756c655f69646179")),
              text_is("InvalidAttestationDoc(duplicate field `module_id`)"));
  // A wrong type: module_id as bytes.
  EXPECT_THAT(decode_payload(hex("a1696d6f64756c655f69644178")),
              text_is("InvalidAttestationDoc(invalid type for field `module_id`)"));
}

// Tries values on both sides of several limits, such as index 31 and 32 or a public key of 1024
// and 1025 bytes.
TEST(Attestation, FieldSizeChecksInOrder) {
  using F = DocField;
  struct Case {
    const char* name;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*edit)(fx::Document&);
    // The field that has to be named, or nullopt when the edited document has to pass.
    std::optional<F> field;
  };
  const Case cases[] = {
      {"empty module id", [](fx::Document& d) { d.module_id.clear(); }, F::kModuleId},
      {"no pcrs", [](fx::Document& d) { d.pcrs.clear(); }, F::kPcrs},
      {"33 pcrs",
       [](fx::Document& d) {
         // Adds 17 entries, 16 to 32, to the fixture's 16, which makes 33 and exceeds the limit of
         // 32.
         for (std::uint64_t i = 16; i < 33; ++i) d.pcrs.emplace_back(i, Bytes(48));
       },
       F::kPcrs},
      {"index 32", [](fx::Document& d) { d.pcrs.back().first = 32; }, F::kPcrs},
      {"index 31", [](fx::Document& d) { d.pcrs.back().first = 31; }, std::nullopt},
      {"pcr of 47 bytes", [](fx::Document& d) { d.pcrs[3].second.resize(47); }, F::kPcrs},
      {"empty certificate", [](fx::Document& d) { d.certificate.clear(); }, F::kCertificate},
      {"certificate of 1025 bytes", [](fx::Document& d) { d.certificate.resize(1025); },
       F::kCertificate},
      {"empty cabundle", [](fx::Document& d) { d.cabundle.clear(); }, F::kCaBundle},
      {"empty cabundle entry", [](fx::Document& d) { d.cabundle.push_back({}); }, F::kCaBundle},
      {"cabundle entry of 1025 bytes", [](fx::Document& d) { d.cabundle.push_back(Bytes(1025)); },
       F::kCaBundle},
      {"public key of 1024 bytes", [](fx::Document& d) { d.public_key = Bytes(1024); },
       std::nullopt},
      {"public key of 1025 bytes", [](fx::Document& d) { d.public_key = Bytes(1025); },
       F::kPublicKey},
      {"user data of 513 bytes", [](fx::Document& d) { d.user_data = Bytes(513); }, F::kUserData},
      {"nonce of 513 bytes", [](fx::Document& d) { d.nonce = Bytes(513); }, F::kNonce},
      {"nonce of 512 bytes", [](fx::Document& d) { d.nonce = Bytes(512); }, std::nullopt},
      {"first failure wins",
       [](fx::Document& d) {
         // Breaks the first and the last field tested; only the first may be reported.
         d.module_id.clear();
         d.nonce = Bytes(513);
       },
       F::kModuleId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made inside the loop so that an edit does not carry over to the next case.
    Fixture f;
    c.edit(f.doc);
    auto d = decode_attestation_doc(*decode_cose_sign1(f.cose()));
    // The edits have to survive decoding, since sizes and indices are judged only by validation. A
    // failure here would mean that a limit had moved into the decoder.
    ASSERT_TRUE(d.has_value());
    auto r = validate_attestation_doc_fields(*d);
    if (c.field)
      EXPECT_THAT(r, ErrorIs(Property(&AttestationError::field, c.field)));
    else
      EXPECT_TRUE(r.has_value());
  }
  EXPECT_EQ(AttestationError::content(F::kCaBundle).to_string(),
            "InvalidAttestationDocContent(CaBundle)");
}

TEST(Attestation, ChainAtTheGivenTimeToTheGivenRoot) {
  Fixture f;
  // One second past the end of validity, which is kNow + 3600; the next case is one second before
  // its start. Validity is measured against the time passed in, not the system clock.
  EXPECT_THAT(f.check(f.chain.root.der, kNow + 3601),
              text_is("InvalidCertificateChain(certificate has expired)"));
  EXPECT_THAT(f.check(f.chain.root.der, kNow - 3601),
              text_is("InvalidCertificateChain(certificate is not yet valid)"));
  // Built with the same validity period, so that time cannot be the cause; only the root differs
  // from the one the document's chain leads to.
  const fx::Chain other = fx::Chain::make(kNow - 3600, kNow + 3600);
  EXPECT_THAT(f.check(other.root.der), kind_is(AttestationErrorKind::kInvalidCertificateChain));
  // A leaf for code signing only is not a server certificate.
  Fixture signing;
  // The key kind is spelled out only to reach the parameter after it, the list of purposes.
  signing.chain = fx::Chain::make(kNow - 3600, kNow + 3600, fx::KeyKind::kP384, {"codeSigning"});
  // doc was initialised from the fixture's first chain, so it has to be rebuilt to carry the new
  // certificates.
  signing.doc = fx::document_for(signing.chain, kNow);
  EXPECT_THAT(signing.check(signing.chain.root.der),
              text_is("InvalidCertificateChain(unsupported certificate purpose)"));
}

TEST(Attestation, CabundleMustStartWithTheRoot) {
  Fixture f;
  // Both certificates are present and only their order is changed. Entry 0 is now the
  // intermediate, so check_cabundle_root refuses what verify_attestation_chain accepted.
  f.doc.cabundle = {f.chain.mid.der, f.chain.root.der};  // the chain still verifies
  EXPECT_THAT(f.check(), text_is("InvalidAttestationDocContent(CaBundle)"));
}

// Calls the signature step directly, without the chain check, so that the certificates and keys
// used here cannot fail earlier for another reason.
TEST(Attestation, SignatureChecks) {
  {
    Fixture f;
    Bytes cose = f.cose();
    // The signature is the last element of the message, so the fifth byte from the end lies within
    // it. The structure and the document still decode, and the error can only come from
    // verification.
    cose[cose.size() - 5] ^= 1;
    auto c = decode_cose_sign1(cose);
    auto d = decode_attestation_doc(*c);
    EXPECT_THAT(verify_attestation_signature(*c, *d), text_is("InvalidSignature"));
    // Signed by another key.
    auto c2 = decode_cose_sign1(fx::sign1(fx::encode_document(f.doc), f.chain.mid_key));
    EXPECT_THAT(verify_attestation_signature(*c2, *decode_attestation_doc(*c2)),
                text_is("InvalidSignature"));
  }
  // RSA and Ed25519 are refused by key type. P-256 is an EC key on another curve, so it passes
  // that test and is reported as the content of PublicKey instead.
  const struct {
    fx::KeyKind kind;
    std::string text;
  } keys[] = {{fx::KeyKind::kRsa2048, "UnsupportedKeyType(RSA)"},
              {fx::KeyKind::kEd25519, "UnsupportedKeyType(ED25519)"},
              {fx::KeyKind::kP256, "InvalidAttestationDocContent(PublicKey)"}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.text);
    Fixture f;
    f.chain = fx::Chain::make(kNow - 3600, kNow + 3600, k.kind);
    f.doc = fx::document_for(f.chain, kNow);
    // Signing with the intermediate's key is enough, because the leaf's key type or curve is
    // refused before the signature is looked at.
    auto c = decode_cose_sign1(fx::sign1(fx::encode_document(f.doc), f.chain.mid_key));
    EXPECT_THAT(verify_attestation_signature(*c, *decode_attestation_doc(*c)), text_is(k.text));
  }
  Fixture f;
  // Three bytes satisfy decoding and the size limits but are not a certificate. In this step that
  // is reported as the Certificate field, whereas verify_attestation_chain would report
  // InvalidCertificateChain.
  f.doc.certificate = Bytes{1, 2, 3};
  auto c = decode_cose_sign1(f.cose());
  EXPECT_THAT(verify_attestation_signature(*c, *decode_attestation_doc(*c)),
              text_is("InvalidAttestationDocContent(Certificate)"));
}

TEST(Attestation, PcrsZeroToThreeAndEight) {
  // Both ends of the range 0 to 3, and the separate index 8. The 15 PCRs that remain satisfy the
  // validation limits, so the error comes from extract_pcrs.
  for (std::uint64_t missing : {0u, 3u, 8u}) {
    SCOPED_TRACE(missing);
    Fixture f;
    std::erase_if(f.doc.pcrs, [&](const auto& p) { return p.first == missing; });
    EXPECT_THAT(f.check(), text_is("InvalidAttestationDocContent(Pcrs)"));
  }
  // The counterpart: only the five required PCRs are kept, which shows that the others may be
  // absent.
  Fixture f;
  std::erase_if(f.doc.pcrs,
                [](const auto& p) { return p.first > 8 || (p.first > 3 && p.first < 8); });
  EXPECT_TRUE(f.check().has_value());
}

TEST(Attestation, ErrorTextsOfEveryKind) {
  using K = AttestationErrorKind;
  // Pairs an error with its exact text. Kinds that carry a value print it in parentheses, and the
  // others print the bare name.
  const struct {
    AttestationError e;
    const char* text;
  } cases[] = {
      {AttestationError::here(K::kInvalidCbor), "InvalidCbor"},
      {AttestationError::here(K::kInvalidCoseSign1, "x"), "InvalidCoseSign1(x)"},
      {AttestationError::here(K::kMissingPayload), "MissingPayload"},
      {AttestationError::here(K::kInvalidAttestationDoc, "y"), "InvalidAttestationDoc(y)"},
      {AttestationError::content(DocField::kNonce), "InvalidAttestationDocContent(Nonce)"},
      {AttestationError::here(K::kInvalidSignature), "InvalidSignature"},
      {AttestationError::here(K::kUnsupportedKeyType, "RSA"), "UnsupportedKeyType(RSA)"},
      {AttestationError::here(K::kInvalidCertificateChain, "z"), "InvalidCertificateChain(z)"},
      {AttestationError::here(K::kMismatchedPublicKey), "MismatchedPublicKey"},
      {AttestationError::here(K::kExpired), "Expired"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.e.to_string(), c.text);
  // The recorded file is this one and not the one that defines here(), because the default source
  // location is evaluated at the call.
  EXPECT_EQ(std::string_view(cases[0].e.file()), std::source_location::current().file_name());
}

}  // namespace
}  // namespace qv::cc_attestation
