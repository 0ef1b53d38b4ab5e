// The credential-broker proof: which envelope is chosen, its checks in
// order, and a payload the enclave side can open (decoded here with the
// envelope layout and the message's LEB128 fields, not the builder's code).
#include "qv/cc_client/enclave_payload.h"

#include <gtest/gtest.h>

#include "qv/crypto/purpose_keys.h"
#include "qv/crypto_fixtures/key_hierarchy.h"
#include "qv/encoding/encoding.h"

namespace qv::cc_client {
namespace {

using crypto::Envelope;
using crypto::JwkAlg;
using crypto::Kid;
using crypto::SymmetricKey;

// Fills all 32 bytes, the size A256GCM needs, with one value, so keys with different fills differ.
// value() throws if the key is refused.
SymmetricKey key(std::string_view kid, std::uint8_t fill) {
  const std::vector<std::uint8_t> raw(32, fill);
  return SymmetricKey::from_raw(JwkAlg::kA256Gcm, Kid::from_str(kid), raw).value();
}

// Stands for the workload's side: a keyset whose RSA key has the id "workload-kid", and wrap(),
// which encrypts client keys to it.
struct Workload {
  crypto::DecryptedKeyset keyset{
      key("ks", 1), SharedString::copy_of("ks"),
      crypto::RsaPrivateKey::from_jwk_json(
          crypto_fixtures::pooled_rsa_jwk_json(0, "workload-kid", JwkAlg::kRsaOaep256))
          .value(),
      nullptr, 0};
  // The defaults give an envelope that passes the builder's checks; a test overrides one argument
  // to break one check. The content is encrypted properly in either case, so a wrong label is the
  // only defect.
  Envelope wrap(const SymmetricKey& client, std::string kid = "workload-kid",
                std::string purpose = std::string(crypto::kEncryptedClientKeyPurpose),
                std::uint16_t version = 1) const {
    auto jwk = crypto::client_key_to_jwk_bytes(client).value();
    auto wrapped = keyset.private_key->public_key().encrypt_to_jweb(jwk.bytes()).value();
    return Envelope(std::move(kid), std::move(purpose), version, *wrapped.data);
  }
};

// Reads one LEB128-prefixed field.
std::vector<std::uint8_t> field(const std::vector<std::uint8_t>& b, std::size_t& at) {
  std::uint64_t len = 0;
  // Seven bits per byte, lowest group first, until a byte without the top bit: 0xAC 0x02 gives 44
  // + (2 << 7) = 300. Reading past the end throws through at().
  for (int shift = 0;; shift += 7) {
    const std::uint8_t byte = b.at(at++);
    len |= std::uint64_t{byte & 0x7fu} << shift;
    if (!(byte & 0x80)) break;
  }
  std::vector<std::uint8_t> out(b.begin() + at, b.begin() + at + len);
  at += len;
  return out;
}

TEST(EnclavePayload, SealsTheWorkloadsClientKey) {
  const Workload w;
  const SymmetricKey client = key("QV_RESOURCE_KEY_CLIENT_KEY_abc123", 9);
  // One envelope for another key id, then two that match. Opening the result with the middle key
  // shows that the first is skipped and the third is not reached.
  const std::vector<Envelope> keys = {
      w.wrap(key("QV_RESOURCE_KEY_CLIENT_KEY_x", 2), "someone-else"), w.wrap(client),
      w.wrap(key("QV_RESOURCE_KEY_CLIENT_KEY_y", 3))};
  auto text = build_enclave_payload(keys, w.keyset);
  ASSERT_TRUE(text.has_value()) << text.error().message();
  auto again = build_enclave_payload(keys, w.keyset);
  EXPECT_NE(*text, *again);  // a fresh nonce each time

  // The envelope: 1, kid, purpose, version, body.
  const auto bytes = encoding::base64url_decode(*text).value();
  ASSERT_EQ(bytes[0], 1);
  std::size_t at = 1;
  auto str16 = [&] {
    // A 16-bit length with the low byte first: the 28 characters of the message purpose are stored
    // as 28, 0. The cursor then moves past both length and text.
    const std::size_t n = bytes[at] | (bytes[at + 1] << 8);
    std::string s(bytes.begin() + at + 2, bytes.begin() + at + 2 + n);
    at += 2 + n;
    return s;
  };
  EXPECT_EQ(str16(), "QV_CREDENTIAL_BROKER_AUTH_KEY_abc123");
  EXPECT_EQ(str16(), "QV_CREDENTIAL_BROKER_MESSAGE");
  EXPECT_EQ(bytes[at] | (bytes[at + 1] << 8), 1);
  at += 2;
  const std::vector<std::uint8_t> body(bytes.begin() + at, bytes.end());
  std::size_t b = 0;
  const auto kid = field(body, b);
  const auto nonce = field(body, b);
  const auto sealed = field(body, b);
  // The three fields must use up the body exactly, with no bytes left over.
  EXPECT_EQ(b, body.size());
  EXPECT_EQ(std::string(kid.begin(), kid.end()), "QV_CREDENTIAL_BROKER_AUTH_KEY_abc123");
  // Fatal on purpose, since the copy below writes into an array of 12.
  ASSERT_EQ(nonce.size(), 12u);
  // The enclave derives the auth key from the client key it holds and opens.
  const SymmetricKey auth = crypto::derive_credential_broker_auth_key(client).value();
  std::array<std::uint8_t, 12> n{};
  std::copy(nonce.begin(), nonce.end(), n.begin());
  // Opening succeeds only with the same associated data that was used for sealing, so this pins
  // that text as well as the key.
  auto plain = auth.aes_gcm_decrypt_with_aad(
      crypto::GcmNonce::of12(n), crypto::as_bytes("QV_CREDENTIAL_BROKER_MESSAGE_AAD"), sealed);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->view(), crypto::client_key_to_jwk_bytes(client).value().view());
}

TEST(EnclavePayload, Failures) {
  const Workload w;
  const SymmetricKey client = key("QV_RESOURCE_KEY_CLIENT_KEY_abc", 9);
  const std::string message(crypto::kCredentialBrokerMessagePurpose);
  Envelope corrupt = w.wrap(client);
  // Flips one bit of the ciphertext while key id, purpose and version stay right, so the failure
  // has to come from decryption.
  corrupt.content[10] ^= 1;
  // The rows follow the order of the checks. "workload-ki" shows that a mere prefix of the key id
  // does not match, "both wrong" that purpose is tested before version, and "first match decides"
  // that a good envelope further on is not tried. The last two rows decrypt properly and fail only
  // when the auth key is derived from the client key's id.
  const struct {
    const char* name;
    std::vector<Envelope> keys;
    const char* message;
  } cases[] = {
      {"none", {}, "no client key found for this workload's accessor"},
      {"other accessor",
       {w.wrap(client, "workload-ki")},
       "no client key found for this workload's accessor"},
      {"wrong purpose",
       {w.wrap(client, "workload-kid", message)},
       "encrypted client key envelope has wrong purpose"},
      {"wrong version",
       {w.wrap(client, "workload-kid", std::string(crypto::kEncryptedClientKeyPurpose), 2)},
       "encrypted client key envelope has wrong version"},
      {"both wrong",
       {w.wrap(client, "workload-kid", message, 2)},
       "encrypted client key envelope has wrong purpose"},
      {"first match decides",
       {w.wrap(client, "workload-kid", message), w.wrap(client)},
       "encrypted client key envelope has wrong purpose"},
      {"corrupt", {corrupt}, "failed to decrypt client key"},
      {"not a client key id",
       {w.wrap(key("QV_RESOURCE_KEY_CLIENT_KEZ_abc", 9))},
       "failed to derive auth key from client key"},
      {"short id",
       {w.wrap(key("QV_RESOURCE_KEY_CLIENT", 9))},
       "failed to derive auth key from client key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = build_enclave_payload(c.keys, w.keyset);
    ASSERT_FALSE(r.has_value());
    // Each failure has the same kind, so only the message tells which check refused the input.
    EXPECT_EQ(r.error().kind(), sdk::SdkErrorKind::kInternal);
    EXPECT_EQ(r.error().message(), c.message);
  }
}

}  // namespace
}  // namespace qv::cc_client
