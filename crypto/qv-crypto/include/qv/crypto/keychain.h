// File: qv/crypto/keychain.h
//
// The account's opened key material: the keysets opened from the unlock key
// (the one keyset whose encryptedBy is "mp"), then every keyset wrapped to
// an opened one; the vault keys unwrapped to them; sealing and opening of
// vault records by vault identifier.
//
//   QV_ASSIGN_OR_RETURN(Keychain chain, Keychain::from_keysets(unlock_key, std::move(sets)));
//   QV_ASSIGN_OR_RETURN(SymmetricKey vk, chain.decrypt_vault_key(vault_access.enc_vault_key));
//   chain.register_vault_key(vault_id, std::move(vk));
//   QV_ASSIGN_OR_RETURN(SecretBuffer overview, chain.decrypt_jweb(item.enc_overview, vault_id));
//
// Threading: lookups only read and may run on several threads at once;
// register_vault_key needs exclusive access, which the owner provides (debug
// builds check both). Keys
// are shared, so an opened keyset stays valid after the keychain is gone.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/check.h"
#include "qv/crypto/asymmetric.h"
#include "qv/crypto/error.h"
#include "qv/crypto/keyset.h"
#include "qv/crypto/symmetric_key.h"
#include "qv/result.h"
#include "qv/shared_string.h"

namespace qv::crypto {

class KeychainError {
 public:
  enum class Kind {
    kFormingSymmetricKey,
    kFormingEncryptedKey,
    kFormingRsaKey,
    kFormingSigningKey,
    kDecryptingPrivateKey,
    kDecryptingAllKeysets,
    kDecryptingSymmetricKey,
    kFindingVaultKey,
    kUnknownVault,
    kDuplicateVaultKey,
    kDecryptingWithVaultKey,
    kEncryptingItem,
    kDerivingMukSubKey,
    kSrpXCryptionFailed,
    // Not one keyset encrypted by the unlock key (carries the count).
    kPrimaryKeysetCount,
    // The primary keyset's uuid names no opened keyset.
    kMissingPrimaryKeyset,
  };
  // kDecryptingAllKeysets, kFindingVaultKey, kDuplicateVaultKey,
  // kMissingPrimaryKeyset.
  explicit KeychainError(Kind kind) : kind_(kind) {}
  static KeychainError crypto(Kind kind, CryptoError e) {
    return KeychainError(kind, std::move(e));
  }
  static KeychainError unknown_vault(std::string vault_id);
  static KeychainError primary_keyset_count(std::size_t count);

  Kind kind() const noexcept { return kind_; }
  const CryptoError* crypto_error() const noexcept { return crypto_ ? &*crypto_ : nullptr; }
  const std::string& vault_id() const noexcept { return text_; }
  // The debug form: "DecryptingSymmetricKey(RsaDecryptFailed { ... })",
  // "UnknownVault(<id>)", "DecryptingAllKeysets"; the count error reads
  // "There should only ever be 1 keyset encrypted by the account's unlock
  // credentials, but N were found!".
  std::string to_string() const;
  static std::string_view name(Kind kind);

 private:
  KeychainError(Kind kind, CryptoError e) : kind_(kind), crypto_(std::move(e)) {}
  Kind kind_;
  std::optional<CryptoError> crypto_;
  std::string text_;
};

std::ostream& operator<<(std::ostream& out, const KeychainError& e);

// Records that the key of one vault could not be provided: one error record
// "<error> for vault <id>" under the target "QV:qv-crypto\src\keychain:456".
// Vault listing and unlocking call it and go on; it cannot fail.
void keychain_log_key_for_vault(const KeychainError& e, const SharedString& vault_id);

struct DecryptedKeyset {
  SymmetricKey symmetric_key;
  SharedString uuid;
  std::shared_ptr<const RsaPrivateKey> private_key;
  std::shared_ptr<const EcSigningKey> signing_key;  // null without encSPriKey
  std::int64_t sn = 0;

  // A JweB wrapped to this keyset's RSA key, holding a symmetric key's JWK.
  Result<SymmetricKey, CryptoError> decrypt_symmetric_key(const JweB& wrapped) const;
  RsaPublicKey rsa_public_key() const { return private_key->public_key(); }
};

// Opening single keysets (the steps the keychain is built from).
namespace keyset {
// encSymKey opened with `key` (its cty, enc and kid must match the key).
Result<DecryptedKeyset, KeychainError> decrypt_with_symmetric_key(const SymmetricKey& key,
                                                                  const EncryptedKeyset& record);
inline Result<DecryptedKeyset, KeychainError> decrypt_with_unlock_key(
    const SymmetricKey& key, const EncryptedKeyset& record) {
  return decrypt_with_symmetric_key(key, record);
}
// encSymKey opened with `opener`'s RSA private key.
Result<DecryptedKeyset, KeychainError> decrypt_with_private_key(const DecryptedKeyset& opener,
                                                                const EncryptedKeyset& record);
// From the plaintext of encSymKey: the symmetric key, then encPriKey and
// encSPriKey under it.
Result<DecryptedKeyset, KeychainError> decrypt_keys(const SecretBuffer& sym_key_json,
                                                    const EncryptedKeyset& record);
}  // namespace keyset

struct SharedStringLess {
  using is_transparent = void;
  bool operator()(const SharedString& a, const SharedString& b) const {
    return a.view() < b.view();
  }
  bool operator()(const SharedString& a, std::string_view b) const { return a.view() < b; }
  bool operator()(std::string_view a, const SharedString& b) const { return a < b.view(); }
};
struct KidLess {
  bool operator()(const Kid& a, const Kid& b) const;
};

class Keychain {
 public:
  // Keyed by text in ordered maps: the keys come from the server, so no
  // unkeyed hash is used for them.
  using KeysetMap = std::map<SharedString, DecryptedKeyset, SharedStringLess>;

  // Exactly one record with encryptedBy "mp" (else kPrimaryKeysetCount);
  // it is opened with `unlock_key`, then the others in passes.
  static Result<Keychain, KeychainError> from_keysets(const SymmetricKey& unlock_key,
                                                      std::vector<EncryptedKeyset> records);
  // The opened primary keyset and the other records: a pass opens every
  // record whose encryptedBy names a keyset opened before the pass; a pass
  // that opens nothing ends with kDecryptingAllKeysets.
  static Result<KeysetMap, KeychainError> decrypt_dependent_keysets(
      DecryptedKeyset primary, std::vector<EncryptedKeyset> records);

  const KeysetMap& keysets() const noexcept { return keysets_; }
  const SharedString& primary_keyset_uuid() const noexcept { return primary_uuid_; }
  Result<const DecryptedKeyset*, KeychainError> primary_keyset() const;

  // The vault key in `wrapped` (RSA-OAEP to the keyset its kid names).
  Result<SymmetricKey, KeychainError> decrypt_vault_key(const JweB& wrapped) const;
  // Records the vault's key (an earlier key of the vault is replaced).
  void register_vault_key(std::string_view vault_id, SymmetricKey key);

  // The vault's key where the keychain holds it, without a copy: it stays
  // valid until the vault's key is replaced or the keychain goes.
  Result<const SymmetricKey*, KeychainError> find_vault_key(std::string_view vault_id) const;
  Result<SymmetricKey, KeychainError> find_symmetric_key(std::string_view vault_id) const;
  Result<SymmetricKey, KeychainError> get_symmetric_key(std::string_view vault_id) const {
    return find_symmetric_key(vault_id);
  }
  Result<SecretBuffer, KeychainError> decrypt_jweb(const JweB& record,
                                                   std::string_view vault_id) const;
  Result<JweB, KeychainError> encrypt_with_key(ByteView plaintext, std::string_view vault_id) const;

 private:
  Keychain(KeysetMap keysets, SharedString primary)
      : keysets_(std::move(keysets)), primary_uuid_(std::move(primary)) {}
  static Result<SymmetricKey, KeychainError> decrypt_vault_key_in(const KeysetMap& keysets,
                                                                  const JweB& wrapped);
  KeysetMap keysets_;
  SharedString primary_uuid_;
  std::map<SharedString, Kid, SharedStringLess> vault_key_ids_;
  std::map<Kid, SymmetricKey, KidLess> symmetric_keys_;
  // The threading rule above, checked in debug builds.
  mutable ReadersOrOneWriter vault_keys_use_;
};

// ---- workload keysets ----

// The one error of opening workload keysets; the SDK's messages quote its
// text (to_string) as it is.
class WorkloadKeysetError {
 public:
  enum class Kind {
    kUnexpectedKeysetCount,
    kDeserializeKeyset,
    kNoKeysetMatchesCmk,
    kNoKeysetEncryptedByProvider,
    kCrypto,
  };
  explicit WorkloadKeysetError(Kind kind) : kind_(kind) {}
  static WorkloadKeysetError crypto(KeychainError e);
  static WorkloadKeysetError count(std::size_t n);
  static WorkloadKeysetError deserialize(json::Error e);

  Kind kind() const noexcept { return kind_; }
  const KeychainError* keychain_error() const noexcept { return keychain_ ? &*keychain_ : nullptr; }
  std::size_t count() const noexcept { return count_; }
  std::string to_string() const;

 private:
  Kind kind_;
  std::optional<KeychainError> keychain_;
  std::optional<json::Error> json_;
  std::size_t count_ = 0;
};

// Exactly two keyset texts; the one encrypted by the customer-managed key
// (the provider keyset) and the one encrypted by the provider keyset.
Result<std::array<DecryptedKeyset, 2>, WorkloadKeysetError> decrypt_workload_keyset(
    const std::vector<WorkloadKeysetEntry>& entries, const SymmetricKey& cmk);

}  // namespace qv::crypto
