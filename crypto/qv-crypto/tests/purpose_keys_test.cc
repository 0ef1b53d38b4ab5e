// Purpose subkeys, item-share keys, credential-broker keys and envelopes.
#include "qv/crypto/purpose_keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/crypto/internal/primitives.h"
#include "qv/crypto_fixtures/key_hierarchy.h"
#include "qv/encoding/encoding.h"
#include "qv/testing/matchers.h"

namespace {

using namespace qv::crypto;
using qv::testing::IsOk;

// Checks how subkeys, share keys and broker keys follow from a parent key or secret, and how
// envelopes carry a wrapped key. Parents are made from a kid and one repeated byte, so a
// derivation can be run twice and compared. The broker tests go from derived key to encrypted
// message to envelope, and from an RSA-wrapped client key back to the key. The last tests cover
// the envelope's byte layout and its JSON form.
SymmetricKey key(std::string_view kid, std::uint8_t fill) {
  std::vector<std::uint8_t> raw(32, fill);
  return SymmetricKey::from_raw(JwkAlg::kA256Gcm, Kid::from_str(kid), raw).value();
}

// Walks the length of a only, so b must be at least as long; the keys compared here are 32 bytes
// each.
bool same_bytes(const SymmetricKey& a, const SymmetricKey& b) {
  return std::equal(a.raw().begin(), a.raw().end(), b.raw().begin());
}

TEST(PurposeKeys, HkdfWithLabelAndEmptySalt) {
  const SymmetricKey parent = key("mp", 1);
  const SymmetricKey search = derive_searchweights_key(parent).value();
  const SymmetricKey resources = derive_accountresources_key(parent).value();
  EXPECT_EQ(search.kid().as_str(), "searchweightskey");
  EXPECT_EQ(derive_k7x_autofill_parent_key(parent).value().kid().as_str(),
            "k7x_autofill_parent_key");
  // Same parent, different label: the label alone has to separate the two keys, and the next line
  // shows that nothing random enters.
  EXPECT_FALSE(same_bytes(search, resources));
  EXPECT_TRUE(same_bytes(search, derive_searchweights_key(parent).value()));
  // HKDF-SHA256(salt = "", ikm = raw, info = label, 32).
  const auto want =
      internal::hkdf(internal::Hash::kSha256, {}, parent.raw(), as_bytes("searchweightskey"), 32);
  // The text that names the key as its kid is also the HKDF info, so changing it would change the
  // key bytes too.
  EXPECT_TRUE(std::equal(want->bytes().begin(), want->bytes().end(), search.raw().begin()));
  EXPECT_EQ(derive_purpose_key_bytes(Purpose::kSrpXKey, parent).size(), 32u);
}

TEST(ItemShareKeys, DerivedFromTheSecret) {
  const auto secret = qv::SecretBuffer(std::vector<std::uint8_t>(32, 0x42));
  // from_secret is handed a clone so that the same secret is still there for the second
  // derivation.
  const ItemShareKeys a = ItemShareKeys::from_secret(secret.clone()).value();
  const ItemShareKeys b = ItemShareKeys::from_secret(secret.clone()).value();
  EXPECT_EQ(a.uuid, b.uuid);
  EXPECT_EQ(a.token, b.token);
  EXPECT_TRUE(same_bytes(a.key, b.key));
  // 26 characters is what 16 bytes take in unpadded base32: 128 bits over 5, rounded up.
  EXPECT_EQ(a.uuid.size(), 26u);
  EXPECT_EQ(a.token.size(), 26u);
  // Both come from one secret and have the same length, so this guards against one derivation
  // serving for both.
  EXPECT_NE(a.uuid.view(), a.token);
  EXPECT_EQ(a.key.kid(), Kid::uuid(a.uuid));
  // The lower-case base32 alphabet, which has no 0, 1, 8 or 9.
  for (char c : a.uuid.view()) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '2' && c <= '7'));
  const ItemShareKeys g = ItemShareKeys::generate().value();
  const std::string text = g.secret_text();
  // 32 bytes are 256 bits, at 6 bits a character 43 characters; padding would make it 44.
  EXPECT_EQ(text.size(), 43u);
  EXPECT_EQ(text.find('='), std::string::npos);
  EXPECT_EQ(qv::encoding::base64url_decode(text).value(),
            std::vector<std::uint8_t>(g.secret.bytes().begin(), g.secret.bytes().end()));
}

TEST(CredentialBroker, AuthKeyAndMessages) {
  // The part of the kid after the fixed prefix is carried over to the derived kid. It may be
  // empty, as here.
  EXPECT_EQ(derive_credential_broker_auth_key(key("QV_RESOURCE_KEY_CLIENT_KEY_", 3))
                .value()
                .kid()
                .as_str(),
            "QV_CREDENTIAL_BROKER_AUTH_KEY_");
  EXPECT_EQ(derive_credential_broker_auth_key(key("QV_RESOURCE_KEY_CLIENT_KEY_abc", 3))
                .value()
                .kid()
                .as_str(),
            "QV_CREDENTIAL_BROKER_AUTH_KEY_abc");
  // The first kid stops two characters short of the required prefix, the second has another prefix
  // of the right shape. Both are refused before a key comes out.
  for (std::string_view bad : {"QV_RESOURCE_KEY_CLIENT_KE", "QV_RESOURCE_KEY_OTHER_KEY_x"}) {
    EXPECT_EQ(derive_credential_broker_auth_key(key(bad, 3)).error().kind(),
              CryptoError::Kind::kSymmetricKeyBadFields);
  }
  const SymmetricKey auth =
      derive_credential_broker_auth_key(key("QV_RESOURCE_KEY_CLIENT_KEY_1", 3)).value();
  // Encrypting the same text twice must give different nonces: AES-GCM breaks down when a nonce is
  // used again under one key.
  const auto m1 = credential_broker_message_crypt(auth, as_bytes("client key")).value();
  const auto m2 = credential_broker_message_crypt(auth, as_bytes("client key")).value();
  EXPECT_NE(m1.nonce, m2.nonce);
  EXPECT_NE(m1.ciphertext, m2.ciphertext);
  EXPECT_EQ(m1.kid, "QV_CREDENTIAL_BROKER_AUTH_KEY_1");
  // The broker's side opens it with the associated data.
  const GcmNonce n = GcmNonce::of12(m1.nonce);
  // The associated data is covered by the tag, so both sides must use this exact string or the
  // opening fails.
  EXPECT_EQ(
      auth.aes_gcm_decrypt_with_aad(n, as_bytes("QV_CREDENTIAL_BROKER_MESSAGE_AAD"), m1.ciphertext)
          .value()
          .view(),
      "client key");
  // LEB128 lengths: 40, 12, 200 (0xC8 0x01).
  CredentialBrokerMessage m{std::string(40, 'k'), {}, Bytes(200, 7)};
  const Envelope e = encode_credential_broker_message(m).value();
  EXPECT_EQ(e.purpose, "QV_CREDENTIAL_BROKER_MESSAGE");
  EXPECT_EQ(e.purpose_version, 1);
  // Each field follows its own length: kid length at 0, kid at 1 to 40, nonce length at 41, nonce
  // at 42 to 53, then the ciphertext length at 54. 200 does not fit in 7 bits, so it takes two
  // bytes: its low 7 bits, 0x48, with the continuation bit give 0xC8, and the rest is 0x01.
  ASSERT_EQ(e.content.size(), 1 + 40 + 1 + 12 + 2 + 200u);
  EXPECT_EQ(e.content[0], 40);
  EXPECT_EQ(e.content[41], 12);
  EXPECT_EQ(e.content[54], 0xc8);
  EXPECT_EQ(e.content[55], 0x01);
}

TEST(CredentialBroker, ClientKeyFromEnvelope) {
  auto workload = RsaPrivateKey::from_jwk_json(
                      qv::crypto_fixtures::pooled_rsa_jwk_json(0, "workload", JwkAlg::kRsaOaep256))
                      .value();
  const SymmetricKey client = key("QV_RESOURCE_KEY_CLIENT_KEY_w", 5);
  const JweB wrapped = workload->public_key()
                           .encrypt_to_jweb(client_key_to_jwk_bytes(client).value().bytes())
                           .value();
  // The envelope carries the kid of the wrapping key and the bare RSA ciphertext; the other
  // members of the JweB are not passed on.
  const Envelope env("workload", std::string(kEncryptedClientKeyPurpose), 1, *wrapped.data);
  const auto text = envelope_to_base64url(env).value();
  const auto back = envelope_from_base64url(text).value();
  auto opened = client_key_from_envelope(back.kid, back.content, *workload);
  ASSERT_THAT(opened, IsOk());
  EXPECT_TRUE(same_bytes(*opened, client));
  // The ciphertext is the good one, so the refusal comes from the kid, which does not name the
  // workload key.
  EXPECT_EQ(client_key_from_envelope("someone", back.content, *workload).error().kind(),
            CryptoError::Kind::kRsaDecryptFailed);
}

TEST(Envelope, WriteAndRead) {
  Envelope e("kid", "purpose", 2, {1, 2, 3});
  const auto bytes = envelope_write(e).value();
  // 20 bytes: 7 of fixed fields, 3 of kid, 7 of purpose, 3 of content. The content has no stored
  // length and runs to the end, which is why an appended byte below is read as a fourth byte of
  // content.
  EXPECT_EQ(bytes.size(), 7 + 3 + 7 + 3u);
  auto back = envelope_read(bytes).value();
  EXPECT_EQ(back.kid, "kid");
  EXPECT_EQ(back.purpose, "purpose");
  EXPECT_EQ(back.purpose_version, 2);
  EXPECT_EQ(back.content, (std::vector<std::uint8_t>{1, 2, 3}));
  auto more = bytes;
  more.push_back(9);
  EXPECT_EQ(envelope_read(more).value().content.size(), 4u);
  // 17 bytes are everything but the content, which may be empty; each shorter prefix cuts into a
  // required field and must be refused.
  EXPECT_TRUE(envelope_read(std::span(bytes).first(17)).value().content.empty());
  for (std::size_t n = 0; n < 17; ++n)
    EXPECT_FALSE(envelope_read(std::span(bytes).first(n)).has_value()) << n;
  auto wrong_format = bytes;
  wrong_format[0] = 2;
  EXPECT_FALSE(envelope_read(wrong_format).has_value());
  auto bad_utf8 = bytes;
  // 0xff occurs nowhere in valid UTF-8.
  bad_utf8[3] = 0xff;
  EXPECT_FALSE(envelope_read(bad_utf8).has_value());
  // 65535 is the longest kid that can be written, the largest value of a 16-bit length.
  Envelope big(std::string(65535, 'k'), "p", 1, {});
  EXPECT_THAT(envelope_write(big), IsOk());
  // Now kid and purpose are both one byte too long, and the error names the kid. Taking the byte
  // off again leaves the purpose as the only fault.
  big.kid.push_back('k');
  big.purpose = std::string(65536, 'p');
  EXPECT_EQ(envelope_write(big).error(), EnvelopeWriteError::kKidTooLong);
  big.kid.pop_back();
  EXPECT_EQ(envelope_write(big).error(), EnvelopeWriteError::kPurposeTooLong);
  EXPECT_FALSE(envelope_from_base64url("*").has_value());
  EXPECT_TRUE(constant_time_eq({}, {}));
}

TEST(Envelope, ClientKeyAccessors) {
  const std::string env =
      envelope_to_base64url(Envelope("k", "QV_CREDENTIAL_BROKER_ENCRYPTED_CLIENT_KEY", 1, {5}))
          .value();
  // Gives "ok:" and the number of accessors, or the error message. json is taken by value so that
  // the text stays alive while the Reader works on it.
  auto read = [](std::string json) {
    qv::json::Reader r(json);
    auto v = read_client_key_accessor(r);
    return v ? std::string("ok:") + std::to_string(v->size()) : std::string(v.error().message());
  };
  // One accessor as an object with an unknown member, which is skipped, and one as a one-element
  // array: both forms are read.
  EXPECT_EQ(read(R"([{"enc_client_key":")" + env + R"(","x":[1]}, [")" + env + R"("]])"), "ok:2");
  EXPECT_EQ(read("[[]]"), "invalid length 0, expected struct Accessor with 1 element");
  EXPECT_EQ(read(R"([[")" + env + R"(",1]])"), "trailing characters");
  EXPECT_EQ(read("[5]"), "invalid type: integer `5`, expected struct Accessor");
  EXPECT_EQ(read("{}"), "invalid type: map, expected a sequence");
  EXPECT_EQ(read(R"([{}])"), "missing field `enc_client_key`");
  EXPECT_EQ(read(R"([{"enc_client_key":"*"}])"), "failed to decode envelope from string");
  EXPECT_EQ(read(R"([{"enc_client_key":1}])"), "invalid type: integer `1`, expected a string");
  const std::string one = R"([{"enc_client_key":")" + env + R"("}])";
  qv::json::Reader r(one);
  const auto got = read_client_key_accessor(r).value();
  EXPECT_EQ(got[0].enc_client_key.purpose, "QV_CREDENTIAL_BROKER_ENCRYPTED_CLIENT_KEY");

  // Written back as its base64url text; an envelope that cannot be written
  // fails the writer instead of writing null.
  std::string out;
  qv::json::Writer w(out);
  qv::json::write_json(w, got);
  EXPECT_FALSE(w.failed());
  // The output equals the input text, so the object form is the one that is written.
  EXPECT_EQ(out, one);
  std::vector<Accessor> too_long(1);
  // One byte over the kid limit, so encoding the envelope fails inside the JSON writer; the caller
  // learns of it through failed().
  too_long[0].enc_client_key.kid.assign(65536, 'k');
  std::string bad;
  qv::json::Writer bad_writer(bad);
  qv::json::write_json(bad_writer, too_long);
  EXPECT_TRUE(bad_writer.failed());
  EXPECT_EQ(envelope_encode_error().message(), "failed to encode envelope as string");
  EXPECT_EQ(envelope_decode_error().message(), "failed to decode envelope from string");
}

}  // namespace
