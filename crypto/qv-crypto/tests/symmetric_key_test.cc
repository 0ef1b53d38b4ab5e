/*
 * Exercises AES-256-GCM keys from construction through JWK text to sealed records, then HMAC keys
 * and the general error type that the key errors convert to. key_with supplies keys with known
 * bytes, so two keys can share a kid and still differ. Sealing makes a JweB with a fresh nonce,
 * and opening checks its fields as well as its tag. Many cases compare the exact error text, so
 * changing the wording or nesting of an error breaks them.
 */
#include "qv/crypto/symmetric_key.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qv/crypto/internal/primitives.h"
#include "qv/encoding/encoding.h"
#include "qv/testing/matchers.h"

namespace {

using namespace qv::crypto;
using qv::testing::IsOk;

SymmetricKey key_with(std::string_view kid, std::uint8_t fill = 7) {
  std::vector<std::uint8_t> raw(32, fill);
  return SymmetricKey::from_raw(JwkAlg::kA256Gcm, Kid::from_str(kid), raw).value();
}

// Copies the bytes out, so the result outlives a temporary buffer passed in.
std::string text_of(const qv::SecretBuffer& b) { return std::string(b.view()); }

TEST(SymmetricKey, ConstructionRules) {
  std::vector<std::uint8_t> b32(32), b31(31), b33(33);
  const Kid kid = Kid::from_str("k");
  // 32 bytes is a valid length, which leaves the algorithm as the only cause. from_raw nests that
  // cause in Jwk(...), while from_raw_mapped gives it bare.
  EXPECT_EQ(SymmetricKey::from_raw(JwkAlg::kRsaOaep, kid, b32).error().to_string(),
            "Jwk(WrongKeyType(Oct))");
  EXPECT_EQ(SymmetricKey::from_raw_mapped(JwkAlg::kRsaOaep, kid, b32).error().to_string(),
            "WrongKeyType(Oct)");
  // One byte short and one byte long: neither is padded or cut to 32.
  for (const auto* raw : {&b31, &b33}) {
    EXPECT_EQ(SymmetricKey::from_raw(JwkAlg::kA256Gcm, kid, *raw).error().to_string(),
              "SymmetricKeyConstructionParam");
  }
  auto a = SymmetricKey::generate().value();
  auto b = SymmetricKey::generate().value();
  ASSERT_TRUE(a.kid().is_uuid());
  EXPECT_EQ(a.kid().as_str().size(), 26u);
  EXPECT_NE(a.kid(), b.kid());
  EXPECT_FALSE(std::equal(a.raw().begin(), a.raw().end(), b.raw().begin()));
}

TEST(SymmetricKey, JwkTextRoundTripAndTrailingBytes) {
  const SymmetricKey key = key_with("x");
  const std::string json = text_of(key.to_jwk_json());
  // This comparison fixes the member order and the absence of blanks. The 32 key bytes appear as
  // 43 base64url characters without padding.
  EXPECT_EQ(json, R"({"kty":"oct","kid":"x","alg":"A256GCM","k":")" +
                      qv::encoding::base64url_encode_nopad(key.raw()) +
                      R"(","ext":true,"key_ops":["encrypt","decrypt"]})");
  // A newline after the object is accepted, while the letter appended further down is an error.
  auto back = SymmetricKey::from_jwk_json(json + "\n");
  ASSERT_THAT(back, IsOk());
  EXPECT_EQ(back->kid(), key.kid());
  EXPECT_TRUE(std::equal(back->raw().begin(), back->raw().end(), key.raw().begin()));
  auto trailing = SymmetricKey::from_jwk_json(json + "x");
  ASSERT_FALSE(trailing.has_value());
  EXPECT_EQ(trailing.error().kind(), SymmetricKeyError::Kind::kJson);
  // The syntax error is shown whole; a data error is redacted.
  EXPECT_EQ(trailing.error().to_string(),
            "Json(trailing characters at line 1 column " + std::to_string(json.size() + 1) + ")");
  // from_jwk_bytes reports JSON trouble as JsonError, where from_jwk_json above says Json.
  EXPECT_EQ(SymmetricKey::from_jwk_bytes(R"({"kid":5})").error().to_string(),
            "JsonError(<redacted json data error>)");
  // Missing k or alg name the record's kid.
  EXPECT_EQ(SymmetricKey::from_jwk_json(R"({"kid":"mp","alg":"A256GCM"})").error().to_string(),
            "SymmetricKeyBadFields(Mp)");
  // The k here decodes to only two bytes, yet the error is about the missing alg: the fields are
  // checked for presence before the key length.
  EXPECT_EQ(SymmetricKey::from_jwk_bytes(R"({"kid":"r","k":"AQI"})").error().to_string(),
            "SymmetricKeyBadFields(Uuid(r))");
}

TEST(SymmetricKey, SealAndOpenRecords) {
  const SymmetricKey key = key_with("vault-key");
  for (std::string_view plain : {std::string_view(""), std::string_view("item overview")}) {
    SCOPED_TRACE(plain);
    JweB rec = key.encrypt_to_jweb(as_bytes(plain)).value();
    EXPECT_EQ(rec.cty, "k7+jwk+json");
    EXPECT_EQ(rec.kid, key.kid());
    EXPECT_EQ(rec.iv->size(), 12u);
    // The 16 extra bytes are the GCM tag. An empty plaintext thus still has 16 bytes of data,
    // which keeps it distinct from a record without data; the 13-byte text gives 29.
    EXPECT_EQ(rec.data->size(), plain.size() + 16);
    EXPECT_FALSE(rec.alg || rec.p2c || rec.p2s);
    EXPECT_EQ(text_of(key.decrypt_jweb(rec).value()), plain);
    // The JSON form opens the same way.
    EXPECT_EQ(text_of(key.decrypt_jweb_json(rec.to_json()).value()), plain);
  }
  const JweB rec = key.encrypt_to_jweb(as_bytes("secret")).value();
  // Same kid, other bytes; and every flipped bit of data and iv.
  EXPECT_EQ(key_with("vault-key", 8).decrypt_jweb(rec).error().to_string(), "GcmFailedToDecrypt");
  // The step of five samples 36 of the 176 bits of data and 20 of the 96 bits of iv. Since 5 and 8
  // share no factor, the samples reach all eight bit positions within a byte. A new copy of rec
  // each time limits the damage to one bit.
  for (auto member : {&JweB::data, &JweB::iv}) {
    for (std::size_t i = 0; i < (rec.*member)->size() * 8; i += 5) {
      JweB bad = rec;
      (*(bad.*member))[i / 8] ^= static_cast<std::uint8_t>(1u << (i % 8));
      EXPECT_EQ(key.decrypt_jweb(bad).error().kind(), SymmetricKeyError::Kind::kGcmFailedToDecrypt);
    }
  }
}

// Each case changes one member of a record that otherwise opens, so the expected error belongs to
// that member alone. Field errors name the key's kid, mine, even where the record says other. Data
// shorter than the 16-byte tag gives the same error as a wrong tag, while a nonce of bad length
// has an error of its own.
TEST(SymmetricKey, OpeningChecksInOrder) {
  const SymmetricKey key = key_with("mine");
  const JweB good = key.encrypt_to_jweb(as_bytes("x")).value();
  struct Case {
    const char* name;
    void (*edit)(JweB&);
    const char* error;
  };
  const Case cases[] = {
      {"cty with a blank", [](JweB& r) { r.cty += " "; }, "SymmetricKeyBadFields(Uuid(mine))"},
      {"enc", [](JweB& r) { r.enc = JwkAlg::kRsaOaep; }, "SymmetricKeyBadFields(Uuid(mine))"},
      {"other kid", [](JweB& r) { r.kid = Kid::from_str("other"); },
       "SymmetricKeyBadFields(Uuid(mine))"},
      {"no iv", [](JweB& r) { r.iv.reset(); }, "SymmetricKeyBadFields(Uuid(mine))"},
      {"13-byte iv", [](JweB& r) { r.iv = Bytes(13); }, "Nonce(GcmBadNonceLen(13))"},
      {"15-byte data", [](JweB& r) { r.data = Bytes(15); }, "GcmFailedToDecrypt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JweB r = good;
    c.edit(r);
    EXPECT_EQ(key.decrypt_jweb(r).error().to_string(), c.error);
  }
  // Without data nothing else is looked at.
  JweB empty = good;
  empty.data.reset();
  empty.kid = Kid::from_str("other");
  empty.cty = "x";
  // Success here means that there was nothing to open, not that the key matched: kid and cty are
  // both wrong.
  EXPECT_TRUE(key.decrypt_jweb(empty).value().empty());
  // A data text that does not decode reads as absent but does not open.
  auto undecodable =
      JweB::from_json_bytes(R"({"cty":"x","kid":"other","enc":"A256GCM","data":"+"})");
  ASSERT_THAT(undecodable, IsOk());
  EXPECT_FALSE(undecodable->data.has_value());
  // The record keeps undecodable data apart from absent data, although the member is empty in both
  // cases. Its kid and cty are wrong as well, yet the data error is the one reported.
  EXPECT_EQ(key.decrypt_jweb(*undecodable).error().to_string(), "GcmFailedToDecrypt");
  EXPECT_EQ(key.decrypt_jweb_json("[1]").error().to_string(),
            "Jweb(BadEncoding(<redacted json data error>))");
  EXPECT_EQ(to_crypto_error(key.decrypt_jweb_json("[1]").error()).to_string(),
            "EncData(BadEncoding(<redacted json data error>))");
}

TEST(SymmetricKey, SixteenByteInitializationVector) {
  // 128-bit IV: GHASH of the IV gives the first counter block.
  const SymmetricKey key = key_with("k");
  std::vector<std::uint8_t> iv(16, 3);
  std::vector<std::uint8_t> sealed;
  // No additional data is passed because decrypt_jweb uses none; sealing with some would make the
  // tag check fail.
  ASSERT_TRUE(
      qv::crypto::internal::aes256_gcm_seal(key.raw(), iv, {}, as_bytes("sixteen"), sealed));
  // Sealing a throwaway text supplies the cty, enc and kid that opening expects. iv and data must
  // then be replaced together, since the tag depends on both.
  JweB rec = key.encrypt_to_jweb(as_bytes("ignored")).value();
  rec.iv = iv;
  rec.data = sealed;
  EXPECT_EQ(text_of(key.decrypt_jweb(rec).value()), "sixteen");
}

TEST(SymmetricKey, NoncesAndFields) {
  EXPECT_EQ(nonce_from_slice(Bytes(12)).value().size(), 12u);
  EXPECT_EQ(nonce_from_slice(Bytes(16)).value().size(), 16u);
  EXPECT_EQ(nonce_from_slice(Bytes(13)).error().to_string(), "GcmBadNonceLen(13)");
  EXPECT_NE(random_gcm_nonce().value(), random_gcm_nonce().value());
  EXPECT_EQ(decode_base64url_field("AQI").value().size(), 2u);
  EXPECT_EQ(decode_base64url_field("AQI=").value().size(), 2u);
  // The plus sign belongs to the standard base64 alphabet, not the URL one, so it is refused; the
  // padding in the line above is tolerated.
  EXPECT_EQ(decode_base64url_field("A+I").error().to_string(), "JwkBadEncoding");
  const SymmetricKey key = key_with("k");
  auto a = key.aes_gcm_encrypt(as_bytes("same")).value();
  auto b = key.aes_gcm_encrypt(as_bytes("same")).value();
  // Reusing a nonce under one GCM key reveals the XOR of the plaintexts and weakens the tag, so
  // each call has to draw a new one even for equal input.
  EXPECT_NE(a.nonce, b.nonce);
  EXPECT_NE(a.ciphertext, b.ciphertext);
  EXPECT_EQ(text_of(key.aes_gcm_decrypt(b.nonce, b.ciphertext).value()), "same");
}

// One prepared key opens record after record, whatever the last one left in
// its context: nonces of both lengths in turn, with and without additional
// data, a damaged record between good ones; and from several threads at once.
TEST(PreparedGcmOpen, OpensRecordsInTurnAndAtOnce) {
  using namespace qv::crypto::internal;
  const std::vector<std::uint8_t> key(32, 9);
  struct Case {
    std::size_t nonce_size;
    std::string_view aad;
    bool damaged;
  };
  // The order matters: each record differs from the one before in nonce length, additional data or
  // outcome, so state left behind in a reused context would spoil the next result.
  constexpr Case kCases[] = {{12, "", false}, {16, "", false},   {16, "head", false},
                             {12, "", true},  {12, "ad", false}, {16, "", true},
                             {16, "", false}, {12, "", false}};
  struct Sealed {
    std::vector<std::uint8_t> nonce, aad, sealed;
    std::string plain;
    bool damaged;
  };
  std::vector<Sealed> records;
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    // The nonce is the index repeated, 12 zeros for record 0 and 16 ones for record 1, so no two
    // records share a nonce under the common key.
    Sealed r{std::vector<std::uint8_t>(c.nonce_size, static_cast<std::uint8_t>(i)),
             std::vector<std::uint8_t>(c.aad.begin(), c.aad.end()),
             {},
             "record " + std::to_string(i),
             c.damaged};
    ASSERT_TRUE(aes256_gcm_seal(
        key, r.nonce, r.aad,
        {reinterpret_cast<const std::uint8_t*>(r.plain.data()), r.plain.size()}, r.sealed));
    // The tag stands at the end of sealed, so this flips one tag bit and leaves the ciphertext
    // whole.
    if (c.damaged) r.sealed.back() ^= 1;
    records.push_back(std::move(r));
  }
  const PreparedGcmOpen prepared(key);
  // Opens every record once; true when each came out as sealed.
  auto open_all = [&] {
    bool all = true;
    for (const Sealed& r : records) {
      qv::SecretBuffer out;
      const bool opened = prepared.open(r.nonce, r.aad, r.sealed, out);
      all = all && opened == !r.damaged && (!opened || out.view() == r.plain);
    }
    return all;
  };
  // The second round starts after the opener has already been through every record. Checking
  // record by record with a trace names the one that fails, which the single bool of open_all
  // cannot.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (std::size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE(i);
      qv::SecretBuffer out;
      const bool opened = prepared.open(records[i].nonce, records[i].aad, records[i].sealed, out);
      EXPECT_EQ(opened, !records[i].damaged);
      if (opened) {
        EXPECT_EQ(out.view(), records[i].plain);
      }
    }
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each of the four threads makes 300 passes over the eight records, 9600 opens in all on one
    // const object. The threads only count failures; the assertion is left to the main thread.
    threads.emplace_back([&] {
      for (int n = 0; n < 300; ++n)
        if (!open_all()) ++failures;
    });
  }
  // The threads use locals by reference, so they must all end before the count is read and those
  // locals are destroyed.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(HmacKey, FromRecordsAndExport) {
  Jwk jwk;
  jwk.kid = Kid::from_str("file");
  EXPECT_EQ(HmacKey::from_jwk(std::move(jwk)).error().to_string(),
            "SymmetricKeyBadFields(Uuid(file))");
  // Four key bytes and an RSA algorithm are both accepted: neither the 32-byte rule nor the
  // algorithm check of SymmetricKey applies to an HmacKey.
  Jwk with = read_jwk(R"({"kid":"file","k":"AQIDBA","alg":"RSA-OAEP"})").value();
  HmacKey key = HmacKey::from_jwk(std::move(with)).value();
  EXPECT_EQ(key.raw().size(), 4u);
  // Export writes A256GCM in place of the RSA-OAEP that was read, so the record does not come back
  // unchanged.
  EXPECT_EQ(
      std::string(write_jwk(key.to_jwk()).view()),
      R"({"kty":"oct","kid":"file","alg":"A256GCM","k":"AQIDBA","ext":true,"key_ops":["encrypt","decrypt"]})");
}

TEST(CryptoError, TextForms) {
  EXPECT_EQ(CryptoError::rsa_decrypt_failed(Kid::mp(), Kid::from_str("x"), JwkAlg::kRsaOaep256)
                .to_string(),
            "RsaDecryptFailed { decryption_kid: Mp, specified_kid: Uuid(x), alg: RSAOAEP256 }");
  EXPECT_EQ(CryptoError::bad_fields(Kid::from_str("abc")).to_string(),
            "SymmetricKeyBadFields(Uuid(abc))");
  EXPECT_EQ(CryptoError::with_number(CryptoError::Kind::kGcmBadNonceLen, 13).to_string(),
            "GcmBadNonceLen(13)");
  EXPECT_EQ(CryptoError::wrong_key_type(JwkKeyType::kOct).to_string(), "WrongKeyType(Oct)");
  EXPECT_EQ(CryptoError(CryptoError::Kind::kMasterPassword).to_string(),
            "MasterPassword(master password was empty)");
  EXPECT_EQ(CryptoError::key_operation_not_allowed(JwkKeyOperation::kDecrypt).to_string(),
            "KeyOperationNotAllowed(Decrypt)");
  EXPECT_EQ(CryptoError::bad_email(qv::email::EmailAddressError::kStringTooShort).to_string(),
            "BadEmail(The address was too short.)");
  EXPECT_EQ(CryptoError::secret_key({SecretKeyError::Kind::kWrongLength, 3, {}}).to_string(),
            "SecretKey(secret key was the wrong length)");
  // The fixed conversion table.
  using SK = SymmetricKeyError;
  // Conversion removes the Nonce and Jwk wrappers, so GcmBadNonceLen(9) stands bare and no longer
  // tells which layer it came from. A failed random source gives RngError by either route, as a
  // nonce error or as kRng.
  EXPECT_EQ(to_crypto_error(SK::nonce({NonceError::Kind::kRngError})).to_string(), "RngError");
  EXPECT_EQ(to_crypto_error(SK::nonce({NonceError::Kind::kGcmBadNonceLen, 9})).to_string(),
            "GcmBadNonceLen(9)");
  EXPECT_EQ(to_crypto_error(SK::jwk({JwkError::Kind::kJwkBadEncoding})).to_string(),
            "JwkBadEncoding");
  EXPECT_EQ(to_crypto_error(SK::jwk({JwkError::Kind::kBadEcKeyFields})).to_string(),
            "BadEcKeyFields");
  EXPECT_EQ(to_crypto_error(SK(SK::Kind::kRng)).to_string(), "RngError");
  EXPECT_EQ(to_crypto_error(SK::bad_fields(Kid::mp())).to_string(), "SymmetricKeyBadFields(Mp)");
  auto eof = qv::json::Error(qv::json::ErrorCode::kEofWhileParsingValue, 1, 0);
  EXPECT_EQ(to_crypto_error(SK::json(eof)).to_string(),
            "JsonError(EOF while parsing a value at line 1 column 0)");
}

// The debug form differs from the text form in quoting kids and strings, with escapes, and in
// naming an enum value such as AddressMissing or Empty instead of giving its sentence. JSON data
// errors stay redacted here too.
TEST(CryptoError, DebugForms) {
  using K = CryptoError::Kind;
  const std::pair<CryptoError, std::string_view> kCases[] = {
      {CryptoError::rsa_decrypt_failed(Kid::from_str("a1"), Kid::mp(), JwkAlg::kRsaOaep),
       R"(RsaDecryptFailed { decryption_kid: Uuid("a1"), specified_kid: Mp, alg: RSAOAEP })"},
      {CryptoError::bad_fields(Kid::ap()), "SymmetricKeyBadFields(Ap)"},
      {CryptoError::with_text(K::kBadDerivationAlg, "x\"y\n"), R"(BadDerivationAlg("x\"y\n"))"},
      {CryptoError::with_text(K::kJwkExportFailure, ""), R"(JwkExportFailure(""))"},
      {CryptoError::bad_email(qv::email::EmailAddressError::kAddressMissing),
       "BadEmail(AddressMissing)"},
      {CryptoError::secret_key({SecretKeyError::Kind::kUnrecognizedVersion, 0, "A9"}),
       "SecretKey(UnrecognizedVersion)"},
      {CryptoError(K::kMasterPassword), "MasterPassword(Empty)"},
      {CryptoError::with_number(K::kInvalidPbkdf2Iterations, 0), "InvalidPbkdf2Iterations(0)"},
      {CryptoError::curve(K::kWrongKeyCurve, JwkCurve::kX25519), "WrongKeyCurve(X25519)"},
      {CryptoError::enc_data({EncDataError::Kind::kValidation, qv::json::Error::data(""), "bad"}),
       R"(EncData(Validation("bad")))"},
      {CryptoError::json(qv::json::Error::data("secret \"value\"")),
       R"(JsonError("<redacted json data error>"))"},
      {CryptoError(K::kUnequalSlices), "UnequalSlices"},
  };
  for (const auto& [error, debug] : kCases) EXPECT_EQ(error.debug_string(), debug);
}

}  // namespace
