// File: qv/crypto/purpose_keys.h
//
// Keys that serve one purpose each: subkeys of the account unlock key, the
// keys of an item share (all from one 32-byte secret), and the credential
// broker's client key, authentication key and sealed messages. HKDF here is
// HKDF-SHA256 with an empty salt and the label as info.
//
//   QV_ASSIGN_OR_RETURN(SymmetricKey k, derive_accountresources_key(unlock_key));
//   QV_ASSIGN_OR_RETURN(ItemShareKeys share, ItemShareKeys::generate());
//   std::string link_secret = share.secret_text();   // 43 base64url characters
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "qv/crypto/asymmetric.h"
#include "qv/crypto/envelope.h"
#include "qv/crypto/error.h"
#include "qv/crypto/symmetric_key.h"
#include "qv/result.h"
#include "qv/secret.h"
#include "qv/shared_string.h"

namespace qv::crypto {

enum class Purpose : std::uint8_t {
  kSrpXKey,                    // "srpxkey"
  kAccountResourcesKey,        // "accountresourceskey"
  kSearchWeightsKey,           // "searchweightskey"
  kShareItemSettingsKey,       // "shareitemsettingskey"
  kConfirmationSigner,         // "confirmationsigner"
  kK7xAutofillParentKey,       // "k7x_autofill_parent_key"
  kKeeperImporterDeviceData,   // "keeper_importer_device_data"
};
std::string_view purpose_label(Purpose p);

// HKDF(parent's 32 raw bytes, label, 32).
SecretBuffer derive_purpose_key_bytes(Purpose p, const SymmetricKey& parent);
// The bytes as an A256GCM key whose kid is the label text.
Result<SymmetricKey, CryptoError> derive_purpose_symmetric_key(Purpose p, const SymmetricKey& parent);
Result<SymmetricKey, CryptoError> derive_accountresources_key(const SymmetricKey& parent);
Result<SymmetricKey, CryptoError> derive_searchweights_key(const SymmetricKey& parent);
Result<SymmetricKey, CryptoError> derive_k7x_autofill_parent_key(const SymmetricKey& parent);

struct ItemShareKeys {
  SymmetricKey key;      // kid = the share uuid
  SecretBuffer secret;   // 32 bytes
  std::string token;     // 26 lower-case base32 characters
  SharedString uuid;     // 26 lower-case base32 characters

  // 32 random bytes (RngError when the source fails), then from_secret.
  static Result<ItemShareKeys, CryptoError> generate();
  // uuid = base32(HKDF(s, "share_item_uuid", 16)), token likewise with
  // "share_item_token", key = HKDF(s, "share_item_encryption_key", 32).
  static Result<ItemShareKeys, CryptoError> from_secret(SecretBuffer secret);
  // The text form: base64url of the secret without padding.
  std::string secret_text() const;
};

// ---- credential broker ----

inline constexpr std::string_view kCredentialBrokerMessagePurpose = "QV_CREDENTIAL_BROKER_MESSAGE";
inline constexpr std::string_view kEncryptedClientKeyPurpose = "QV_CREDENTIAL_BROKER_ENCRYPTED_CLIENT_KEY";

struct CredentialBrokerMessage {
  std::string kid;
  std::array<std::uint8_t, 12> nonce{};
  Bytes ciphertext;  // ciphertext || tag
};

// The envelope content opened as an RSA-OAEP-256 record addressed to `kid`
// with the workload's key, read as a symmetric key's JWK.
Result<SymmetricKey, CryptoError> client_key_from_envelope(std::string_view kid, ByteView content,
                                                           const RsaPrivateKey& workload_key);
// HKDF(client key, "QV_CREDENTIAL_BROKER_CLIENT_AUTH_KEY", 32) with kid
// "QV_CREDENTIAL_BROKER_AUTH_KEY_" + what follows the client key's
// "QV_RESOURCE_KEY_CLIENT_KEY_" prefix (else SymmetricKeyBadFields).
Result<SymmetricKey, CryptoError> derive_credential_broker_auth_key(const SymmetricKey& client_key);
Result<SecretBuffer, CryptoError> client_key_to_jwk_bytes(const SymmetricKey& client_key);
// Sealed under a fresh nonce with the AAD "QV_CREDENTIAL_BROKER_MESSAGE_AAD".
Result<CredentialBrokerMessage, CryptoError> credential_broker_message_crypt(const SymmetricKey& auth_key,
                                                                            ByteView plaintext);

enum class MessageEncodeError { kFieldTooLong };
// kid, nonce and ciphertext, each as an unsigned LEB128 length and its
// bytes; a field of 2^31 bytes or more cannot be encoded.
Result<Envelope, MessageEncodeError> encode_credential_broker_message(const CredentialBrokerMessage& m);
// Unsigned LEB128: 7 bits a byte, least significant group first.
void append_leb128(Bytes& out, std::uint64_t value);

}  // namespace qv::crypto
