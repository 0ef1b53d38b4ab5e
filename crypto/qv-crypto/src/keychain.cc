/*
 * Opens an account's keysets from one unlock key and uses them to reach vault keys. from_keysets
 * decrypts the primary keyset, then whatever that keyset's private key opens, and so on down the
 * chain. Vault keys are unwrapped by decrypt_vault_key, stored with register_vault_key, and from
 * then on looked up by vault id to encrypt and decrypt records. vault_keys_use_ guards the two
 * vault key maps, exclusively for registration and shared for lookups. The last part opens a
 * two-keyset workload pair with the same keyset functions.
 */
#include "qv/crypto/keychain.h"

#include <ostream>

#include "qv/log/log.h"
#include "qv/log/redact.h"

namespace qv::crypto {

namespace {

using K = KeychainError::Kind;

KeychainError ce(K kind, CryptoError e) { return KeychainError::crypto(kind, std::move(e)); }

// The uuid text a kid names, or nothing for the markers (and Cek).
std::optional<SharedString> uuid_of(const Kid& kid) {
  if (!kid.is_uuid()) return std::nullopt;
  return kid.uuid();
}

}  // namespace

KeychainError KeychainError::unknown_vault(std::string vault_id) {
  KeychainError e(K::kUnknownVault);
  e.text_ = std::move(vault_id);
  return e;
}

KeychainError KeychainError::primary_keyset_count(std::size_t count) {
  KeychainError e(K::kPrimaryKeysetCount);
  e.text_ = std::to_string(count);
  return e;
}

std::string_view KeychainError::name(Kind kind) {
  switch (kind) {
    case K::kFormingSymmetricKey:
      return "FormingSymmetricKey";
    case K::kFormingEncryptedKey:
      return "FormingEncryptedKey";
    case K::kFormingRsaKey:
      return "FormingRsaKey";
    case K::kFormingSigningKey:
      return "FormingSigningKey";
    case K::kDecryptingPrivateKey:
      return "DecryptingPrivateKey";
    case K::kDecryptingAllKeysets:
      return "DecryptingAllKeysets";
    case K::kDecryptingSymmetricKey:
      return "DecryptingSymmetricKey";
    case K::kFindingVaultKey:
      return "FindingVaultKey";
    case K::kUnknownVault:
      return "UnknownVault";
    case K::kDuplicateVaultKey:
      return "DuplicateVaultKey";
    case K::kDecryptingWithVaultKey:
      return "DecryptingWithVaultKey";
    case K::kEncryptingItem:
      return "EncryptingItem";
    case K::kDerivingMukSubKey:
      return "DerivingMukSubKey";
    case K::kSrpXCryptionFailed:
      return "SrpXCryptionFailed";
    case K::kPrimaryKeysetCount:
      return "PrimaryKeysetCount";
    case K::kMissingPrimaryKeyset:
      return "MissingPrimaryKeyset";
  }
  return {};
}

std::string KeychainError::to_string() const {
  if (kind_ == K::kPrimaryKeysetCount) {
    return "There should only ever be 1 keyset encrypted by the account's unlock credentials, "
           "but " +
           text_ + " were found!";
  }
  std::string out(name(kind_));
  if (crypto_) return out + "(" + crypto_->to_string() + ")";
  if (kind_ == K::kUnknownVault) return out + "(" + text_ + ")";
  return out;
}

std::ostream& operator<<(std::ostream& out, const KeychainError& e) { return out << e.to_string(); }

void keychain_log_key_for_vault(const KeychainError& e, const SharedString& vault_id) {
  // One fixed target for every caller, so that reports group by it; the
  // crash-report bridge takes the same record as an event when reports are on.
  log::log_record("QV:qv-crypto\\src\\keychain:456", log::Level::kError, "{} for vault {}",
                  e.to_string(), vault_id.view());
}

// Orders first by kind, so uuid text is compared only when both sides are uuids. Two markers of
// the same kind are neither less than the other and so count as one map key.
bool KidLess::operator()(const Kid& a, const Kid& b) const {
  if (a.kind() != b.kind()) return a.kind() < b.kind();
  return a.is_uuid() && a.uuid().view() < b.uuid().view();
}

Result<SymmetricKey, CryptoError> DecryptedKeyset::decrypt_symmetric_key(
    const JweB& wrapped) const {
  QV_ASSIGN_OR_RETURN(SecretBuffer plain, private_key->decrypt_jweb(wrapped));
  return SymmetricKey::from_jwk_bytes(plain.view());
}

// ---- single keysets ----

Result<DecryptedKeyset, KeychainError> keyset::decrypt_keys(const SecretBuffer& sym_key_json,
                                                            const EncryptedKeyset& record) {
  // Both decrypt_with functions below end here with the keyset's own symmetric key as clear JSON.
  // That key then opens the private key and, where present, the signing key. The first failure
  // returns at once, so no half-opened keyset gets out.
  auto sym = SymmetricKey::from_jwk_bytes(sym_key_json.view());
  if (!sym) return Err(ce(K::kFormingSymmetricKey, std::move(sym).error()));
  // A keyset is found by the uuid of its symmetric key; a marker there
  // names no keyset.
  auto uuid = uuid_of(sym->kid());
  if (!uuid) return Err(ce(K::kFormingSymmetricKey, CryptoError::bad_fields(sym->kid())));

  auto pri_plain = sym->decrypt_jweb(record.enc_pri_key);
  if (!pri_plain)
    return Err(ce(K::kDecryptingPrivateKey, to_crypto_error(std::move(pri_plain).error())));
  auto pri = RsaPrivateKey::from_jwk_json(pri_plain->view());
  if (!pri) return Err(ce(K::kFormingRsaKey, std::move(pri).error()));

  // Stays null when the record has no enc_sign_key, so users of the result must test it before
  // signing.
  std::shared_ptr<const EcSigningKey> signing;
  if (record.enc_sign_key) {
    auto plain = sym->decrypt_jweb(*record.enc_sign_key);
    if (!plain) return Err(ce(K::kDecryptingPrivateKey, to_crypto_error(std::move(plain).error())));
    auto jwk = read_jwk_ec(plain->view());
    if (!jwk)
      return Err(ce(K::kFormingSigningKey, CryptoError(CryptoError::Kind::kJwkBadEncoding)));
    // read_jwk_ec does not tie kty to EC, so another key type is turned away before its fields are
    // taken as curve numbers.
    if (jwk->kty != JwkKeyType::kEc) {
      return Err(ce(K::kFormingSigningKey, CryptoError(CryptoError::Kind::kUnknownCurve)));
    }
    auto key = EcSigningKey::from_jwk(std::move(*jwk));
    if (!key) return Err(ce(K::kFormingSigningKey, std::move(key).error()));
    signing = std::move(*key);
  }
  // The uuid kept is the one from the symmetric key's kid, not record.uuid, and the keyset map is
  // keyed by it.
  return DecryptedKeyset{std::move(*sym), std::move(*uuid), std::move(*pri), std::move(signing),
                         record.sn};
}

Result<DecryptedKeyset, KeychainError> keyset::decrypt_with_symmetric_key(
    const SymmetricKey& key, const EncryptedKeyset& record) {
  auto plain = key.decrypt_jweb(record.enc_sym_key);
  if (!plain) return Err(ce(K::kDecryptingSymmetricKey, to_crypto_error(std::move(plain).error())));
  return decrypt_keys(*plain, record);
}

// Same path as decrypt_with_symmetric_key, except that the opener's RSA private key unwraps
// enc_sym_key; its error is already a CryptoError and needs no conversion.
Result<DecryptedKeyset, KeychainError> keyset::decrypt_with_private_key(
    const DecryptedKeyset& opener, const EncryptedKeyset& record) {
  auto plain = opener.private_key->decrypt_jweb(record.enc_sym_key);
  if (!plain) return Err(ce(K::kDecryptingSymmetricKey, std::move(plain).error()));
  return decrypt_keys(*plain, record);
}

// ---- the keychain ----

Result<Keychain, KeychainError> Keychain::from_keysets(const SymmetricKey& unlock_key,
                                                       std::vector<EncryptedKeyset> records) {
  std::vector<EncryptedKeyset> dependents;
  std::optional<EncryptedKeyset> primary;
  // Counts every kMp record, because primary holds only the last one seen.
  std::size_t primaries = 0;
  dependents.reserve(records.size());
  for (EncryptedKeyset& r : records) {
    if (r.encrypted_by.kind() == Kid::Kind::kMp) {
      ++primaries;
      primary = std::move(r);
    } else {
      dependents.push_back(std::move(r));
    }
  }
  // Checked before any decryption. An empty list gives a count of 0, and two kMp records give 2;
  // both are refused.
  if (primaries != 1) return Err(KeychainError::primary_keyset_count(primaries));
  // Taken from the record, while the map uses the uuid found in the decrypted key. Should they
  // differ, primary_keyset reports kMissingPrimaryKeyset.
  SharedString primary_uuid = primary->uuid;
  QV_ASSIGN_OR_RETURN(DecryptedKeyset opened,
                      keyset::decrypt_with_unlock_key(unlock_key, *primary));
  QV_ASSIGN_OR_RETURN(KeysetMap map,
                      decrypt_dependent_keysets(std::move(opened), std::move(dependents)));
  return Keychain(std::move(map), std::move(primary_uuid));
}

// Opens keysets in passes, since records may arrive in any order. With primary P, A encrypted by P
// and B encrypted by A, the first pass opens A and leaves B waiting; the second opens B. One
// keyset that fails to open fails the whole call.
Result<Keychain::KeysetMap, KeychainError> Keychain::decrypt_dependent_keysets(
    DecryptedKeyset primary, std::vector<EncryptedKeyset> records) {
  KeysetMap map;
  // Copied out first, so the map key and the uuid field of the stored keyset both keep their text.
  SharedString first = primary.uuid;
  map.insert_or_assign(std::move(first), std::move(primary));
  while (!records.empty()) {
    // Ready: named by a keyset opened before this pass began.
    std::vector<EncryptedKeyset> ready, waiting;
    for (EncryptedKeyset& r : records) {
      auto by = uuid_of(r.encrypted_by);
      (by && map.count(*by) ? ready : waiting).push_back(std::move(r));
    }
    // Nothing can progress: the records left name a marker, an unknown keyset, or each other in a
    // ring. This also bounds the loop, as a pass that gets further removes at least one record.
    if (ready.empty()) return Err(KeychainError(K::kDecryptingAllKeysets));
    for (const EncryptedKeyset& r : ready) {
      // at() cannot throw here: ready holds only records whose opener was in the map, and nothing
      // is erased.
      const DecryptedKeyset& opener = map.at(r.encrypted_by.uuid());
      QV_ASSIGN_OR_RETURN(DecryptedKeyset opened, keyset::decrypt_with_private_key(opener, r));
      SharedString uuid = opened.uuid;
      map.insert_or_assign(std::move(uuid), std::move(opened));
    }
    records = std::move(waiting);
  }
  return map;
}

Result<const DecryptedKeyset*, KeychainError> Keychain::primary_keyset() const {
  auto it = keysets_.find(primary_uuid_);
  if (it == keysets_.end()) return Err(KeychainError(K::kMissingPrimaryKeyset));
  return &it->second;
}

// The kid on the wrapped key names the keyset whose private key opens it. A marker and a uuid with
// no opened keyset give the same error, kFindingVaultKey. The result is returned, not stored;
// register_vault_key does that.
Result<SymmetricKey, KeychainError> Keychain::decrypt_vault_key_in(const KeysetMap& keysets,
                                                                   const JweB& wrapped) {
  auto uuid = uuid_of(wrapped.kid);
  if (!uuid) return Err(KeychainError(K::kFindingVaultKey));
  auto it = keysets.find(*uuid);
  if (it == keysets.end()) return Err(KeychainError(K::kFindingVaultKey));
  auto plain = it->second.private_key->decrypt_jweb(wrapped);
  if (!plain) return Err(ce(K::kDecryptingSymmetricKey, std::move(plain).error()));
  auto key = SymmetricKey::from_jwk_bytes(plain->view());
  if (!key) return Err(ce(K::kFormingSymmetricKey, std::move(key).error()));
  return std::move(*key);
}

Result<SymmetricKey, KeychainError> Keychain::decrypt_vault_key(const JweB& wrapped) const {
  return decrypt_vault_key_in(keysets_, wrapped);
}

// Stores in two steps, vault id to kid and kid to key, so vaults whose keys share a kid share one
// entry. Registering a vault again points it at the new kid.
void Keychain::register_vault_key(std::string_view vault_id, SymmetricKey key) {
  auto alone = vault_keys_use_.exclusive();
  Kid kid = key.kid();
  vault_key_ids_.insert_or_assign(shared_str_from_str(vault_id), kid);
  symmetric_keys_.insert_or_assign(std::move(kid), std::move(key));
}

// The pointer leads into symmetric_keys_, so it is good only while that entry is left in place;
// register_vault_key can assign over it. An unregistered vault gives kUnknownVault, with the id in
// the error.
Result<const SymmetricKey*, KeychainError> Keychain::find_vault_key(
    std::string_view vault_id) const {
  auto reading = vault_keys_use_.shared();
  auto id = vault_key_ids_.find(vault_id);
  if (id == vault_key_ids_.end()) return Err(KeychainError::unknown_vault(std::string(vault_id)));
  auto key = symmetric_keys_.find(id->second);
  if (key == symmetric_keys_.end()) return Err(KeychainError(K::kFindingVaultKey));
  return &key->second;
}

Result<SymmetricKey, KeychainError> Keychain::find_symmetric_key(std::string_view vault_id) const {
  QV_ASSIGN_OR_RETURN(const SymmetricKey* key, find_vault_key(vault_id));
  return *key;
}

// The key is used where it lies: a copy would cost two shared counts per
// record.
Result<SecretBuffer, KeychainError> Keychain::decrypt_jweb(const JweB& record,
                                                           std::string_view vault_id) const {
  // Held through the decryption, not just the lookup, because key points into a map that
  // register_vault_key writes.
  auto reading = vault_keys_use_.shared();
  QV_ASSIGN_OR_RETURN(const SymmetricKey* key, find_vault_key(vault_id));
  auto plain = key->decrypt_jweb(record);
  if (!plain) return Err(ce(K::kDecryptingWithVaultKey, to_crypto_error(std::move(plain).error())));
  return std::move(*plain);
}

Result<JweB, KeychainError> Keychain::encrypt_with_key(ByteView plaintext,
                                                       std::string_view vault_id) const {
  auto reading = vault_keys_use_.shared();
  QV_ASSIGN_OR_RETURN(const SymmetricKey* key, find_vault_key(vault_id));
  auto rec = key->encrypt_to_jweb(plaintext);
  if (!rec) return Err(ce(K::kEncryptingItem, to_crypto_error(std::move(rec).error())));
  return std::move(*rec);
}

// ---- workload keysets ----

WorkloadKeysetError WorkloadKeysetError::crypto(KeychainError e) {
  WorkloadKeysetError w(Kind::kCrypto);
  w.keychain_ = std::move(e);
  return w;
}

WorkloadKeysetError WorkloadKeysetError::count(std::size_t n) {
  WorkloadKeysetError w(Kind::kUnexpectedKeysetCount);
  w.count_ = n;
  return w;
}

WorkloadKeysetError WorkloadKeysetError::deserialize(json::Error e) {
  WorkloadKeysetError w(Kind::kDeserializeKeyset);
  w.json_ = std::move(e);
  return w;
}

// keychain_ and json_ are read without a test, which holds because the crypto and deserialize
// factories fill them for their kinds. Keychain errors nest inside Crypto(...), and JSON errors
// are printed in redacted form.
std::string WorkloadKeysetError::to_string() const {
  switch (kind_) {
    case Kind::kCrypto:
      return "Crypto(" + keychain_->to_string() + ")";
    case Kind::kUnexpectedKeysetCount:
      return "UnexpectedKeysetCount(" + std::to_string(count_) + ")";
    case Kind::kDeserializeKeyset:
      return "DeserializeKeyset(" + log::redacted_json_error(*json_) + ")";
    case Kind::kNoKeysetMatchesCmk:
      return "NoKeysetMatchesCmk";
    case Kind::kNoKeysetEncryptedByProvider:
      return "NoKeysetEncryptedByProvider";
  }
  return {};
}

Result<std::array<DecryptedKeyset, 2>, WorkloadKeysetError> decrypt_workload_keyset(
    const std::vector<WorkloadKeysetEntry>& entries, const SymmetricKey& cmk) {
  using W = WorkloadKeysetError;
  // The list must hold one keyset encrypted by cmk and one encrypted by that keyset, in either
  // order. All entries are parsed before any key is used, so a malformed second entry fails the
  // call even if the first would open.
  if (entries.size() != 2) return Err(W::count(entries.size()));
  std::vector<EncryptedKeyset> sets;
  for (const WorkloadKeysetEntry& e : entries) {
    const std::string_view text(reinterpret_cast<const char*>(e.data.data()), e.data.size());
    auto set = EncryptedKeyset::read_json(text);
    if (!set) return Err(W::deserialize(std::move(set).error()));
    sets.push_back(std::move(*set));
  }
  // Points into sets, which no longer grows from here on, so the address stays good.
  const EncryptedKeyset* provider_record = nullptr;
  for (const EncryptedKeyset& s : sets) {
    if (s.encrypted_by == cmk.kid()) {
      provider_record = &s;
      break;
    }
  }
  if (provider_record == nullptr) return Err(W(W::Kind::kNoKeysetMatchesCmk));
  auto provider = keyset::decrypt_with_symmetric_key(cmk, *provider_record);
  if (!provider) return Err(W::crypto(std::move(provider).error()));
  const EncryptedKeyset* workload_record = nullptr;
  for (const EncryptedKeyset& s : sets) {
    // provider->uuid comes from the decrypted symmetric key's kid, so this search can only run
    // once the provider is open.
    if (s.encrypted_by.eq_uuid(provider->uuid)) {
      workload_record = &s;
      break;
    }
  }
  if (workload_record == nullptr) return Err(W(W::Kind::kNoKeysetEncryptedByProvider));
  auto workload = keyset::decrypt_with_private_key(*provider, *workload_record);
  if (!workload) return Err(W::crypto(std::move(workload).error()));
  // Callers get the provider first and the workload second, whatever the order of the entries.
  return std::array<DecryptedKeyset, 2>{std::move(*provider), std::move(*workload)};
}

}  // namespace qv::crypto
