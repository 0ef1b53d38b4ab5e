// RSA, P-256 and Ed25519 key records and keys.
#include "qv/crypto/asymmetric.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/crypto_fixtures/key_hierarchy.h"
#include "qv/encoding/encoding.h"
#include "qv/testing/matchers.h"

namespace {

using namespace qv::crypto;
using qv::crypto_fixtures::new_p256_jwk_json;
using qv::crypto_fixtures::pooled_rsa_jwk_json;
using qv::crypto_fixtures::rsa_public_jwk_json;
using qv::testing::IsOk;

// Copies the message into an owned string, so the comparison does not lean on the temporary result
// that held the error.
std::string msg(const qv::json::Error& e) { return std::string(e.message()); }

// Edits a JSON object text: replaces the value of `key` (a JSON text) or
// removes it when `value` is empty.
std::string with_member(std::string_view json, std::string_view key, std::string_view value) {
  qv::json::Reader r(json);
  qv::json::Value v = r.read_document().value();
  qv::json::Value out = qv::json::Value::object();
  bool done = false;
  for (const auto& m : v.members()) {
    if (m.key() == key) {
      // Without this flag a replaced member would be appended a second time after the loop.
      done = true;
      if (!value.empty()) out.append(m.key(), qv::json::Reader(value).read_document().value());
    } else {
      out.append(m.key(), m.value);
    }
  }
  if (!done && !value.empty()) out.append(key, qv::json::Reader(value).read_document().value());
  return qv::json::to_json(out);
}

// The pool index is fixed at 0, so keys made here match records that a test builds itself from
// `pooled_rsa_jwk_json(0, ...)`, as the wrap test does for the public half.
std::shared_ptr<const RsaPrivateKey> rsa(std::string_view kid, JwkAlg alg = JwkAlg::kRsaOaep256) {
  return RsaPrivateKey::from_jwk_json(pooled_rsa_jwk_json(0, kid, alg)).value();
}

// Pins the exact error texts of the record readers. A record may come as an object or as an array
// whose elements are taken by position, and the two forms fail in different ways.
TEST(KeyRecords, ShapesAndMessages) {
  const std::string priv = pooled_rsa_jwk_json(0, "k", JwkAlg::kRsaOaep);
  EXPECT_THAT(read_jwk_rsa(priv), IsOk());
  // `ext` and `key_ops` may be null or absent; the array cases below leave them out altogether.
  EXPECT_THAT(read_jwk_rsa(with_member(with_member(priv, "ext", "null"), "key_ops", "null")),
              IsOk());
  EXPECT_EQ(msg(read_jwk_rsa(with_member(priv, "qi", "")).error()), "missing field `qi`");
  // Two fields are gone but just `d` is named: the reader stops at the first missing field in its
  // own order, not in the order of removal.
  EXPECT_EQ(msg(read_jwk_rsa(with_member(with_member(priv, "d", ""), "p", "")).error()),
            "missing field `d`");
  // Reading does not judge `kty`. For EC records that check sits in EcSigningKey::from_jwk, so a
  // record that reads well may still be refused as a key.
  EXPECT_THAT(read_jwk_rsa(with_member(priv, "kty", "\"oct\"")), IsOk());
  // A value of the wrong JSON type and a string outside the base64url alphabet give different
  // errors; `+` belongs to the standard alphabet, not to base64url.
  EXPECT_EQ(msg(read_jwk_rsa(with_member(priv, "n", "5")).error()),
            "data did not match any variant of untagged enum MaybeOwnedStr");
  EXPECT_EQ(msg(read_jwk_rsa(with_member(priv, "n", "\"a+b\"")).error()), "JwkBadEncoding");
  EXPECT_EQ(msg(read_jwk_rsa(R"("x")").error()),
            "invalid type: string \"x\", expected struct JwkRsa");
  // Three names and seven components make 10 elements, one short. Eleven are enough, as the next
  // case shows, because the last two are optional, yet the message counts the full 13.
  EXPECT_EQ(
      msg(read_jwk_rsa(R"(["RSA","k","RSA-OAEP","AQ","AQ","AQ","AQ","AQ","AQ","AQ"])").error()),
      "invalid length 10, expected struct JwkRsa with 13 elements");
  EXPECT_THAT(read_jwk_rsa(R"(["RSA","k","RSA-OAEP","AQ","AQ","AQ","AQ","AQ","AQ","AQ","AQ"])"),
              IsOk());
  // Eleven required elements, two nulls for the optional ones and one more make 14. The surplus is
  // reported as trailing characters, not as a wrong length.
  EXPECT_EQ(msg(read_jwk_rsa(
                    R"(["RSA","k","RSA-OAEP","AQ","AQ","AQ","AQ","AQ","AQ","AQ","AQ",null,null,1])")
                    .error()),
            "trailing characters");
  EXPECT_EQ(msg(read_jwk_rsa("[]").error()),
            "invalid length 0, expected struct JwkRsa with 13 elements");
  // The third and fourth elements are optional, so arrays of 2, 3 and 4 elements all fail at the
  // fifth. The length reported is the index of that first required element, 4, not the number of
  // elements given.
  for (std::string_view arr : {R"(["EC","k"])", R"(["EC","k",null])", R"(["EC","k",null,null])"}) {
    EXPECT_EQ(msg(read_jwk_ec(arr).error()),
              "invalid length 4, expected struct JwkEc with 8 elements");
  }
  // A member the record does not use, here `alg`, may hold any JSON value, and white space after
  // the document is accepted. The curve is not judged at this stage either.
  EXPECT_EQ(
      read_jwk_ec(R"({"kty":"EC","kid":"mp","crv":"X25519","x":"AQ","y":"AQ","d":"AQ","alg":{}})"
                  "\n ")
          .value()
          .kid,
      "mp");
  using Pub = JwkEcPublicKey;
  // In the array form the fourth place belongs to the algorithm, so leaving it out shifts the
  // first coordinate into it. A null has to hold the place, as in the next case.
  EXPECT_EQ(msg(qv::json::from_json<Pub>(R"(["EC","k","P-256","AQ","AQ"])").error()),
            "unknown variant `AQ`, expected one of `RSA-OAEP`, `RSA-OAEP-256`, `A256GCM`, "
            "`ECDH-ES`, `ES256`");
  EXPECT_THAT(qv::json::from_json<Pub>(R"(["EC","k","P-256",null,"AQ","AQ"])"), IsOk());
  EXPECT_EQ(msg(qv::json::from_json<Pub>(R"(["EC","k","P-256",null,"AQ"])").error()),
            "invalid length 5, expected struct JwkEcPublicKey with 8 elements");
  EXPECT_EQ(msg(qv::json::from_json<JwkRsaPublicKey>(R"({"kty":"RSA","kid":"k","alg":"RSA-OAEP"})")
                    .error()),
            "missing field `e`");
}

// The largest plaintext for OAEP is the modulus length less two hash lengths less 2. With 256
// bytes that is 256 - 40 - 2 = 214 for SHA-1 and 256 - 64 - 2 = 190 for SHA-256.
TEST(RsaKeys, WrapAndUnwrapWithBothHashes) {
  for (JwkAlg alg : {JwkAlg::kRsaOaep, JwkAlg::kRsaOaep256}) {
    SCOPED_TRACE(json_name(alg));
    auto key = rsa("ks", alg);
    const RsaPublicKey pub = key->public_key();
    const std::size_t max = alg == JwkAlg::kRsaOaep ? 214 : 190;
    std::vector<std::uint8_t> plain(max, 0x5a);
    JweB rec = pub.encrypt_to_jweb(plain).value();
    // RSA-OAEP takes no IV, so the record leaves it unset. `enc` must name the algorithm, because
    // decrypt_jweb compares it with that of the key.
    EXPECT_FALSE(rec.iv.has_value());
    EXPECT_EQ(rec.enc, alg);
    EXPECT_EQ(rec.data->size(), 256u);
    EXPECT_EQ(key->decrypt_jweb(rec).value().size(), max);
    // One byte over the limit must fail in encryption instead of being cut.
    plain.push_back(0);
    EXPECT_EQ(pub.encrypt_to_jweb(plain).error().to_string(), "RsaEncryptFailed");
    // The public record form gives the same key.
    auto from_record = RsaPublicKey::from_jwk(
        qv::json::from_json<JwkRsaPublicKey>(rsa_public_jwk_json(pooled_rsa_jwk_json(0, "ks", alg)))
            .value());
    ASSERT_THAT(from_record, IsOk());
    // Takes off the byte added for the overflow case; otherwise the plaintext would still be too
    // long for the key built from the record.
    plain.pop_back();
    EXPECT_EQ(key->decrypt_jweb(from_record->encrypt_to_jweb(plain).value()).value().size(), max);
  }
}

// Each bad record starts as a copy of `good` with one thing changed, so the error can be put down
// to that change.
TEST(RsaKeys, DecryptionChecksInOrder) {
  auto key = rsa("mine", JwkAlg::kRsaOaep);
  const JweB good = key->public_key().encrypt_to_jweb(as_bytes("x")).value();
  // The ciphertext still fits the key, so it is the kid comparison that refuses it. The error
  // carries both kids, the key's first.
  JweB other_kid = good;
  other_kid.kid = Kid::mp();
  EXPECT_EQ(key->decrypt_jweb(other_kid).error().to_string(),
            "RsaDecryptFailed { decryption_kid: Uuid(mine), specified_kid: Mp, alg: RSAOAEP }");
  // The `alg` in the error is the one the record asks for, RSAOAEP256, not the RSAOAEP of the key.
  JweB other_enc = good;
  other_enc.enc = JwkAlg::kRsaOaep256;
  EXPECT_EQ(key->decrypt_jweb(other_enc).error().to_string(),
            "RsaDecryptFailed { decryption_kid: Uuid(mine), specified_kid: Uuid(mine), alg: "
            "RSAOAEP256 }");
  // A record without data has an error of its own, which names neither kid nor algorithm.
  JweB no_data = good;
  no_data.data.reset();
  EXPECT_EQ(key->decrypt_jweb(no_data).error().to_string(), "InvalidDataToDecrypt");
  JweB flipped = good;
  (*flipped.data)[100] ^= 1;
  // One flipped bit makes the padding check fail. The error has the same kind as a wrong kid, and
  // the two equal kids in it are what tells the cases apart.
  EXPECT_EQ(
      key->decrypt_jweb(flipped).error().to_string(),
      "RsaDecryptFailed { decryption_kid: Uuid(mine), specified_kid: Uuid(mine), alg: RSAOAEP }");
  // RSA ciphertext is as long as the modulus, so 255 bytes in place of 256 cannot be valid.
  JweB short_data = good;
  short_data.data->pop_back();
  EXPECT_EQ(key->decrypt_jweb(short_data).error().kind(), CryptoError::Kind::kRsaDecryptFailed);
  // key_ops without decrypt is refused before the kid is compared.
  auto enc_only = RsaPrivateKey::from_jwk_json(
      with_member(pooled_rsa_jwk_json(0, "mine", JwkAlg::kRsaOaep), "key_ops", R"(["encrypt"])"));
  // The key itself was formed without complaint: an RSA private key checks `key_ops` when it is
  // used, whereas EcSigningKey refuses at construction.
  EXPECT_EQ(enc_only.value()->decrypt_jweb(other_kid).error().to_string(),
            "KeyOperationNotAllowed(Decrypt)");
}

TEST(RsaKeys, ConstructionRules) {
  const std::string priv = pooled_rsa_jwk_json(1, "k", JwkAlg::kRsaOaep);
  // A valid key with another alg is refused only after the pair was built.
  EXPECT_EQ(
      RsaPrivateKey::from_jwk_json(with_member(priv, "alg", "\"A256GCM\"")).error().to_string(),
      "WrongKeyType(RSA)");
  // The new `d` is well-formed base64url, so reading succeeds and the refusal comes from comparing
  // it with the other components.
  EXPECT_EQ(RsaPrivateKey::from_jwk_json(with_member(priv, "d", "\"AQAB\"")).error().to_string(),
            "RsaInvalidPublicKey(InconsistentComponents)");
  // Each component that does not fit the others is refused; a swap keeps
  // every value well formed and of the right length.
  auto member_text = [&](std::string_view key) {
    // Returns the value with quotes around it, since with_member parses its argument as JSON. A
    // name not in the record gives an empty text, which with_member would take as a removal.
    qv::json::Value v = qv::json::Reader(priv).read_document().value();
    for (const auto& m : v.members())
      if (m.key() == key) return "\"" + std::string(m.value.as_string()) + "\"";
    return std::string();
  };
  const std::pair<const char*, const char*> swaps[] = {
      {"p", "q"}, {"dp", "dq"}, {"qi", "dp"}, {"dq", "qi"}};
  for (const auto& [target, source] : swaps) {
    SCOPED_TRACE(target);
    EXPECT_EQ(RsaPrivateKey::from_jwk_json(with_member(priv, target, member_text(source)))
                  .error()
                  .to_string(),
              "RsaInvalidPublicKey(InconsistentComponents)");
  }
  // Exchanging both primes leaves their product equal to `n`, so a check of the product alone
  // would pass. It is `dp`, `dq` and `qi` that no longer belong to the prime in their place.
  auto swapped = with_member(with_member(priv, "p", member_text("q")), "q", member_text("p"));
  EXPECT_EQ(RsaPrivateKey::from_jwk_json(swapped).error().to_string(),
            "RsaInvalidPublicKey(InconsistentComponents)");
  EXPECT_EQ(RsaPrivateKey::from_jwk_json("{").error().to_string(),
            "JsonError(EOF while parsing an object at line 1 column 1)");
  // Modulus sizes are checked before anything else: an odd n of the size
  // with the other components of a real key shows which sizes pass.
  auto with_n_bits = [&](std::size_t bits) {
    // 0xc5 has its top bit set, so the number is exactly `bits` long: 1024 gives 128 bytes. It is
    // odd already; the next line keeps it odd if the fill byte is changed.
    std::vector<std::uint8_t> n(bits / 8, 0xc5);
    n.back() |= 1;
    return with_member(priv, "n", "\"" + qv::encoding::base64url_encode_nopad(n) + "\"");
  };
  EXPECT_EQ(RsaPrivateKey::from_jwk_json(with_n_bits(1024)).error().to_string(),
            "RsaInvalidPublicKey(TooSmall)");
  // 2560 is itself 5 times 512, but a prime of such a modulus has half its length, 1280 bits, and
  // that is not a multiple of 512.
  EXPECT_EQ(RsaPrivateKey::from_jwk_json(with_n_bits(2560)).error().to_string(),
            "RsaInvalidPublicKey(PrivateModulusLenNotMultipleOf512Bits)");
  // Private and public keys have different upper limits: the same 4608-bit modulus is refused in a
  // private key and accepted in a public one. 8200 bits, or 1025 bytes, is too much for a public
  // key as well.
  const std::string big = with_n_bits(4608);
  EXPECT_EQ(RsaPrivateKey::from_jwk_json(big).error().to_string(), "RsaInvalidPublicKey(TooLarge)");
  auto big_pub = qv::json::from_json<JwkRsaPublicKey>(rsa_public_jwk_json(big)).value();
  EXPECT_THAT(RsaPublicKey::from_jwk(big_pub), IsOk());
  auto huge_pub =
      qv::json::from_json<JwkRsaPublicKey>(rsa_public_jwk_json(with_n_bits(8200))).value();
  EXPECT_EQ(RsaPublicKey::from_jwk(huge_pub).error().to_string(), "RsaInvalidPublicKey(TooLarge)");
  // Exponent rules of public keys.
  auto pub = qv::json::from_json<JwkRsaPublicKey>(rsa_public_jwk_json(priv)).value();
  struct Case {
    std::vector<std::uint8_t> e;
    const char* error;
  };
  // In order: 65537 with a leading zero byte, the even number 65538, the odd but small 3, and
  // 0x200000001, which is odd and 34 bits long. Each breaks a different rule, so each gets its own
  // error.
  const Case cases[] = {{{0, 1, 0, 1}, "RsaInvalidPublicKey(InvalidEncoding)"},
                        {{1, 0, 2}, "RsaInvalidPublicKey(InvalidComponent)"},
                        {{3}, "RsaInvalidPublicKey(TooSmall)"},
                        {{2, 0, 0, 0, 1}, "RsaInvalidPublicKey(TooLarge)"}};
  for (const Case& c : cases) {
    auto p = qv::json::from_json<JwkRsaPublicKey>(rsa_public_jwk_json(priv)).value();
    // Sets the exponent bytes directly in the record, past the JSON reader, so the error comes
    // from RsaPublicKey::from_jwk.
    p.e = qv::SecretBuffer(std::span<const std::uint8_t>(c.e));
    EXPECT_EQ(RsaPublicKey::from_jwk(p).error().to_string(), c.error);
  }
  // The record is otherwise the valid one of the real key, so the algorithm alone causes the
  // refusal.
  pub.alg = JwkAlg::kEs256;
  EXPECT_EQ(RsaPublicKey::from_jwk(pub).error().to_string(), "WrongKeyType(RSA)");
}

TEST(EcSigningKey, ChecksAndSigns) {
  const std::string good = new_p256_jwk_json("s");
  auto key = EcSigningKey::from_jwk(read_jwk_ec(good).value());
  ASSERT_THAT(key, IsOk());
  const auto sig = (*key)->sign(as_bytes("message")).value();
  EXPECT_TRUE((*key)->verify(as_bytes("message"), sig));
  EXPECT_FALSE((*key)->verify(as_bytes("other"), sig));

  // Starts from the good record on every call, so edits do not add up. The edited record must
  // still read, since `.value()` is taken; the errors checked below come from forming the key.
  auto edit = [&](std::string_view k, std::string_view v) {
    return EcSigningKey::from_jwk(read_jwk_ec(with_member(good, k, v)).value());
  };
  EXPECT_EQ(edit("kty", "\"RSA\"").error().to_string(), "WrongKeyType(EC)");
  EXPECT_EQ(edit("crv", "\"X25519\"").error().to_string(), "WrongKeyCurve(P256)");
  EXPECT_EQ(edit("key_ops", R"(["verify"])").error().to_string(), "KeyOperationNotAllowed(Sign)");
  // A P-256 scalar has 32 bytes; 33 are refused even though shorter coordinates are padded.
  EXPECT_EQ(
      edit("d",
           "\"" + qv::encoding::base64url_encode_nopad(std::vector<std::uint8_t>(33, 1)) + "\"")
          .error()
          .to_string(),
      "BadEcKeyFields");
  // Another key's d does not belong to this point.
  const JwkEc other = read_jwk_ec(new_p256_jwk_json("o")).value();
  EXPECT_EQ(edit("d", "\"" + qv::encoding::base64url_encode_nopad(other.d.bytes()) + "\"")
                .error()
                .to_string(),
            "BadEcKeyFields");
  EXPECT_EQ(edit("d", "\"AA\"").error().to_string(), "BadEcKeyFields");
  // A coordinate with its leading zero byte dropped is padded back.
  for (int i = 0; i < 200; ++i) {
    // About one key in 256 has an x that starts with a zero byte, so new keys are drawn until one
    // turns up or 200 have been tried.
    const std::string j = new_p256_jwk_json("z");
    const JwkEc ec = read_jwk_ec(j).value();
    if (ec.x[0] != 0) continue;
    // Drops the zero byte, leaving 31 bytes that stand for the same number. from_jwk has to widen
    // them to 32 again to find the same point.
    const std::vector<std::uint8_t> x31(ec.x.bytes().begin() + 1, ec.x.bytes().end());
    EXPECT_THAT(
        EcSigningKey::from_jwk(
            read_jwk_ec(
                with_member(j, "x", "\"" + qv::encoding::base64url_encode_nopad(x31) + "\""))
                .value()),
        IsOk());
    break;
  }
}

TEST(Ed25519, Pkcs8FormsOfRfc8410) {
  // The RFC 8032 test 1 key in both shapes of the public-key member.
  const auto seed =
      qv::encoding::hex_decode("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60")
          .value();
  const auto pub =
      qv::encoding::hex_decode("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")
          .value();
  // The 16 bytes here, the 32-byte seed, 5 more bytes and the 32-byte public key add up to the 85
  // checked below.
  std::vector<std::uint8_t> explicit_form = {0x30, 0x53, 0x02, 0x01, 0x01, 0x30, 0x05, 0x06,
                                             0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};
  explicit_form.insert(explicit_form.end(), seed.begin(), seed.end());
  for (std::uint8_t b : {0xa1, 0x23, 0x03, 0x21, 0x00}) explicit_form.push_back(b);
  explicit_form.insert(explicit_form.end(), pub.begin(), pub.end());
  ASSERT_EQ(explicit_form.size(), 85u);
  const auto implicit_form = ed25519_pkcs8_explicit_to_implicit(explicit_form).value();
  // Implicit tagging replaces the inner tag and length where explicit tagging wraps them, which
  // saves two bytes: 85 - 2 = 83.
  ASSERT_EQ(implicit_form.size(), 83u);
  // The way back must give the very same bytes, so the conversion loses nothing.
  EXPECT_EQ(ed25519_pkcs8_implicit_to_explicit(implicit_form).value(), explicit_form);
  const std::vector<std::uint8_t>* docs[] = {&explicit_form, &implicit_form};
  for (const std::vector<std::uint8_t>* doc : docs) {
    auto pair = ed25519_key_pair_from_pkcs8(*doc);
    ASSERT_THAT(pair, IsOk());
    EXPECT_EQ(qv::encoding::hex_encode_lower(pair->public_key()),
              qv::encoding::hex_encode_lower(pub));
  }
  // The document stays well formed, so the mismatch is found by comparing the stored public key
  // with the one that belongs to the seed.
  auto wrong_pub = explicit_form;
  wrong_pub.back() ^= 1;
  EXPECT_EQ(ed25519_key_pair_from_pkcs8(wrong_pub).error(), Ed25519Rejection::kPublicKeyMismatch);
  // A v1 document (no public key) is not accepted.
  std::vector<std::uint8_t> v1(explicit_form.begin(), explicit_form.begin() + 48);
  // The cut keeps 48 bytes, the header and the seed. 0x2e is 46, the length after the two outer
  // bytes, so the document is not refused merely for a length that does not fit.
  v1[1] = 0x2e;
  v1[4] = 0x00;
  EXPECT_EQ(ed25519_key_pair_from_pkcs8(v1).error(), Ed25519Rejection::kInvalidEncoding);
  // Each converter takes one form and gives no value for the other; a document already in the
  // target form is not passed through.
  EXPECT_FALSE(ed25519_pkcs8_implicit_to_explicit(explicit_form).has_value());
  EXPECT_FALSE(ed25519_pkcs8_explicit_to_implicit(implicit_form).has_value());
}

}  // namespace
