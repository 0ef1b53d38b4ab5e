/*
 * Derives AES-256-GCM keys, ids and tokens from a parent secret with HKDF-SHA256, where a
 * different info string per output keeps results from the same secret apart. A purpose label
 * serves both as that info string and as the id of the derived key. Item sharing expands one
 * secret into a uuid, a token and an encryption key. For the credential broker, a client key is
 * unwrapped with an RSA key, an auth key is derived from it, and a message sealed under the auth
 * key is packed into the body of an envelope.
 */
#include "qv/crypto/purpose_keys.h"

#include <array>
#include <cctype>

#include "qv/crypto/internal/primitives.h"
#include "qv/encoding/encoding.h"
#include "qv/internal_error.h"
#include "qv/random/random.h"

namespace qv::crypto {

namespace {

using internal::Hash;

// Indexed by the numeric value of Purpose, so the order must match the enumerators. Changing a
// string changes both the derived bytes and the key id, and data sealed under the old key then no
// longer opens.
constexpr std::array<std::string_view, 7> kLabels = {
    "srpxkey",           "accountresourceskey",     "searchweightskey",           "shareitemsettingskey",
    "confirmationsigner", "k7x_autofill_parent_key", "keeper_importer_device_data"};

// 16 and 32 bytes are always within HKDF-SHA256's reach.
SecretBuffer hkdf256(ByteView ikm, std::string_view info, std::size_t n) {
  // The salt is empty, so the result depends on ikm, info and n alone and can be derived again at
  // any time. HKDF-SHA256 yields at most 255 * 32 = 8160 bytes.
  auto out = internal::hkdf(Hash::kSha256, {}, ikm, as_bytes(info), n);
  if (!out) internal_error("Unspecified");
  return std::move(*out);
}

// Each character carries 5 bits and there is no padding, so the 16-byte values used here (128
// bits) become 26 characters.
std::string lower_base32(ByteView bytes) {
  std::string s = encoding::base32_encode_nopad(bytes);
  // The cast to unsigned char matters because std::tolower is undefined for negative char values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string_view purpose_label(Purpose p) { return kLabels[static_cast<std::size_t>(p)]; }

SecretBuffer derive_purpose_key_bytes(Purpose p, const SymmetricKey& parent) {
  return hkdf256(parent.raw(), purpose_label(p), 32);
}

Result<SymmetricKey, CryptoError> derive_purpose_symmetric_key(Purpose p, const SymmetricKey& parent) {
  SecretBuffer bytes = derive_purpose_key_bytes(p, parent);
  return SymmetricKey::from_raw_mapped(JwkAlg::kA256Gcm, Kid::from_str(purpose_label(p)), bytes.bytes());
}

Result<SymmetricKey, CryptoError> derive_accountresources_key(const SymmetricKey& parent) {
  return derive_purpose_symmetric_key(Purpose::kAccountResourcesKey, parent);
}
Result<SymmetricKey, CryptoError> derive_searchweights_key(const SymmetricKey& parent) {
  return derive_purpose_symmetric_key(Purpose::kSearchWeightsKey, parent);
}
Result<SymmetricKey, CryptoError> derive_k7x_autofill_parent_key(const SymmetricKey& parent) {
  return derive_purpose_symmetric_key(Purpose::kK7xAutofillParentKey, parent);
}

Result<ItemShareKeys, CryptoError> ItemShareKeys::generate() {
  SecretBuffer secret(32);
  if (!random::random_bytes(secret.bytes())) return Err(CryptoError(CryptoError::Kind::kRngError));
  return from_secret(std::move(secret));
}

// Deterministic: the same secret gives the same uuid, token and key, so keeping the secret is
// enough to rebuild the whole set.
Result<ItemShareKeys, CryptoError> ItemShareKeys::from_secret(SecretBuffer secret) {
  SharedString uuid = shared_str_from_str(lower_base32(hkdf256(secret.bytes(), "share_item_uuid", 16).bytes()));
  std::string token = lower_base32(hkdf256(secret.bytes(), "share_item_token", 16).bytes());
  SecretBuffer key_bytes = hkdf256(secret.bytes(), "share_item_encryption_key", 32);
  QV_ASSIGN_OR_RETURN(SymmetricKey key,
                      SymmetricKey::from_raw_mapped(JwkAlg::kA256Gcm, Kid::uuid(uuid), key_bytes.bytes()));
  // The secret and the uuid are moved only here, after the derivations and the key id have read
  // them.
  return ItemShareKeys{std::move(key), std::move(secret), std::move(token), std::move(uuid)};
}

// For the 32-byte secret that generate() makes, this is 43 characters.
std::string ItemShareKeys::secret_text() const { return encoding::base64url_encode_nopad(secret.bytes()); }

// ---- credential broker ----

Result<SymmetricKey, CryptoError> client_key_from_envelope(std::string_view kid, ByteView content,
                                                           const RsaPrivateKey& workload_key) {
  // The envelope brings only a key id and the ciphertext, so the content type and the algorithm
  // are filled in here to give decrypt_jweb a complete record.
  JweB rec;
  rec.cty = std::string(kJweContentType);
  rec.kid = Kid::from_str(kid);
  rec.enc = JwkAlg::kRsaOaep256;
  rec.data = Bytes(content.begin(), content.end());
  QV_ASSIGN_OR_RETURN(SecretBuffer plain, workload_key.decrypt_jweb(rec));
  // The decrypted bytes have to be JWK text with both k and alg set, for a 32-byte A256GCM key;
  // otherwise an error comes back.
  return SymmetricKey::from_jwk_bytes(plain.view());
}

// The auth key keeps the suffix of the client key's id under another prefix:
// QV_RESOURCE_KEY_CLIENT_KEY_abc leads to QV_CREDENTIAL_BROKER_AUTH_KEY_abc.
Result<SymmetricKey, CryptoError> derive_credential_broker_auth_key(const SymmetricKey& client_key) {
  constexpr std::string_view kPrefix = "QV_RESOURCE_KEY_CLIENT_KEY_";
  SecretBuffer bytes = hkdf256(client_key.raw(), "QV_CREDENTIAL_BROKER_CLIENT_AUTH_KEY", 32);
  const Kid& kid = client_key.kid();
  // An id shorter than the prefix gives a shorter substr, which compares unequal, so the substr
  // that cuts off the prefix below always starts within the id.
  if (!kid.is_uuid() || kid.as_str().substr(0, kPrefix.size()) != kPrefix) {
    return Err(CryptoError::bad_fields(kid));
  }
  const std::string id = "QV_CREDENTIAL_BROKER_AUTH_KEY_" + std::string(kid.as_str().substr(kPrefix.size()));
  return SymmetricKey::from_raw_mapped(JwkAlg::kA256Gcm, Kid::from_str(id), bytes.bytes());
}

Result<SecretBuffer, CryptoError> client_key_to_jwk_bytes(const SymmetricKey& client_key) {
  return client_key.to_jwk_json();
}

Result<CredentialBrokerMessage, CryptoError> credential_broker_message_crypt(const SymmetricKey& auth_key,
                                                                            ByteView plaintext) {
  auto nonce = random_gcm_nonce();
  if (!nonce) return Err(CryptoError(CryptoError::Kind::kRngError));
  // The associated data is not part of the message, so the receiver must supply the same text or
  // the message will not open.
  auto sealed = auth_key.aes_gcm_encrypt_with_nonce(*nonce, as_bytes("QV_CREDENTIAL_BROKER_MESSAGE_AAD"),
                                                    plaintext);
  if (!sealed) return Err(to_crypto_error(std::move(sealed).error()));
  CredentialBrokerMessage m;
  m.kid = std::string(auth_key.kid().as_str());
  std::copy(nonce->bytes().begin(), nonce->bytes().end(), m.nonce.begin());
  m.ciphertext = std::move(sealed->ciphertext);
  return m;
}

// Writes seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes
// 0xAC 0x02. The do-while makes zero come out as one 0x00 byte instead of nothing.
void append_leb128(Bytes& out, std::uint64_t value) {
  do {
    std::uint8_t b = value & 0x7f;
    value >>= 7;
    if (value != 0) b |= 0x80;
    out.push_back(b);
  } while (value != 0);
}

Result<Envelope, MessageEncodeError> encode_credential_broker_message(const CredentialBrokerMessage& m) {
  constexpr std::size_t kLimit = std::size_t{1} << 31;
  if (m.kid.size() >= kLimit || m.ciphertext.size() >= kLimit) return Err(MessageEncodeError::kFieldTooLong);
  Bytes body;
  // The 15 covers three length prefixes of up to five bytes each: five bytes carry 35 bits, and
  // the lengths checked above stay below 2^31.
  body.reserve(m.kid.size() + m.nonce.size() + m.ciphertext.size() + 15);
  // Each field follows its own length, in the order kid, nonce, ciphertext, so a reader can split
  // the body without separators.
  append_leb128(body, m.kid.size());
  body.insert(body.end(), m.kid.begin(), m.kid.end());
  append_leb128(body, m.nonce.size());
  body.insert(body.end(), m.nonce.begin(), m.nonce.end());
  append_leb128(body, m.ciphertext.size());
  body.insert(body.end(), m.ciphertext.begin(), m.ciphertext.end());
  return Envelope(m.kid, std::string(kCredentialBrokerMessagePurpose), 1, std::move(body));
}

}  // namespace qv::crypto
