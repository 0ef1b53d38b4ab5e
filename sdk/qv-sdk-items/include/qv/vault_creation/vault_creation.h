// File: qv/vault_creation/vault_creation.h
//
// Everything the account server needs to create a vault, built in memory: a
// new vault key and vault id, the attribute document encrypted with the key,
// and one access record per accessor with the key wrapped to its RSA key
// (the creator first, then the mandatory groups, then the admin groups).
//
//   QV_ASSIGN_OR_RETURN(VaultCreationRequest req,
//       create_vault(*keychain.primary_keyset().value(), user_uuid, "Work", std::nullopt,
//                    std::move(groups), std::nullopt, std::nullopt));
//   // req.uuid, req.enc_attrs, req.access: the body of the vault creation
//
// Nothing is sent here. Synchronous, no shared state.
#pragma once

#include "qv/crypto/asymmetric.h"
#include "qv/crypto/error.h"
#include "qv/crypto/jweb.h"
#include "qv/crypto/key_records.h"
#include "qv/crypto/keychain.h"
#include "qv/crypto/symmetric_key.h"
#include "qv/item_api/item_records.h"
#include "qv/result.h"
#include "qv/sdk/answers.h"
#include "qv/sdk/server_values.h"
#include "qv/shared_string.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::vault_creation {

using item_api::AccessorType;
using item_api::VaultAccessRecord;
using VaultType = item_api::VaultTypeCode;  // a created vault is kU

// One group that is to reach the vault, as the group-key fetch gives it:
// the record as the server sent it (its uuid, activeKeysetUuid and type are
// read here) and the RSA key made from its pubKey.
struct GroupWithPublicKey {
  sdk::GroupRecord group;
  crypto::RsaPublicKey public_key;
};

class VaultCreationError {
 public:
  enum class Kind : std::uint8_t {
    kCryptoError,
    kFailedToSerializeData,
    kNoAccessRecordsSpecified
  };
  explicit VaultCreationError(Kind kind) : kind_(kind) {}
  static VaultCreationError crypto(crypto::CryptoError e);
  Kind kind() const noexcept { return kind_; }
  const crypto::CryptoError* crypto_error() const noexcept { return crypto_ ? &*crypto_ : nullptr; }
  // The variant name; "CryptoError(<crypto error>)" for kCryptoError.
  std::string to_string() const;

 private:
  Kind kind_;
  std::optional<crypto::CryptoError> crypto_;
};

// The step of create_vault that failed.
enum class VaultCreationStep : std::uint8_t { kNewVault, kCreatorRecord, kGroupRecords, kBuild };
struct VaultCreationFailure {
  VaultCreationStep step;
  VaultCreationError error;
  std::string to_string() const;
};

struct VaultCreationRequest {
  crypto::JweB enc_attrs;
  std::vector<VaultAccessRecord> access;
  SharedString uuid;
  VaultType type = VaultType::kU;
};

// The vault under construction; each step takes it and hands it on.
class VaultCreationBuilder {
 public:
  // A fresh vault key and a different fresh vault id; the name "New Vault".
  static Result<VaultCreationBuilder, VaultCreationError> create(VaultType type);

  void set_name(std::string_view name) { name_.assign(name); }
  void set_description(std::string_view d) { description_ = std::string(d); }
  void set_avatar(std::string_view a) { avatar_ = std::string(a); }

  // One more record: the vault key's JWK text wrapped to `key`.
  Result<void, VaultCreationError> add_access_record(const crypto::RsaPublicKey& key,
                                                     std::uint64_t acl, AccessorType accessor_type,
                                                     const SharedString& accessor_uuid,
                                                     const crypto::Kid& encrypted_by);
  // Fewer than two records: kNoAccessRecordsSpecified.
  Result<VaultCreationRequest, VaultCreationError> build() &&;

  const crypto::SymmetricKey& vault_key() const noexcept { return vault_key_; }
  const SharedString& vault_uuid() const noexcept { return vault_uuid_; }
  const std::vector<VaultAccessRecord>& access_records() const noexcept { return access_; }

 private:
  VaultCreationBuilder(crypto::SymmetricKey key, SharedString uuid, VaultType type)
      : vault_key_(std::move(key)), vault_uuid_(std::move(uuid)), type_(type) {}
  crypto::SymmetricKey vault_key_;
  std::string name_ = "New Vault";
  std::vector<VaultAccessRecord> access_;
  std::optional<std::string> description_;
  std::optional<std::string> color_;  // never set by this system
  std::optional<std::string> avatar_;
  SharedString vault_uuid_;
  VaultType type_;
};

// Records for the groups by their type: acl 2 for owners, administrators,
// external account managers and user-defined groups, 1 for recovery; team
// members and unsupported types are skipped with a warning. The first
// failing record ends the call.
Result<void, VaultCreationError> grant_access_for_groups(
    VaultCreationBuilder& builder, const std::vector<GroupWithPublicKey>& groups);

// Admin groups that are also mandatory get no second record.
Result<VaultCreationRequest, VaultCreationFailure> create_vault(
    const crypto::DecryptedKeyset& keyset, const SharedString& user_uuid, std::string_view name,
    std::optional<std::string> description, std::vector<GroupWithPublicKey> mandatory_groups,
    std::optional<std::vector<GroupWithPublicKey>> admin_groups, std::optional<std::string> avatar);

// Why a single group access record could not be made; the crypto error is
// not kept (the caller reports its own message).
enum class GroupAccessRecordFailure : std::uint8_t { kPublicKey, kWrapping };

// The access record of one accessor to an existing vault: `vault_key_jwk`
// (the vault key's JWK text) wrapped to the accessor's public key, which
// also names the record's encryptedBy; leaseTimeout 0 and vaultKeySN the
// vault key's serial number.
Result<VaultAccessRecord, GroupAccessRecordFailure> new_group_vault_access_record(
    const SharedString& accessor_uuid, const SharedString& vault_uuid,
    const crypto::JwkRsaPublicKey& public_key, crypto::ByteView vault_key_jwk,
    std::uint32_t vault_key_sn, std::uint64_t acl, AccessorType accessor_type);

// The attribute document: {"uuid":..,"name":..,"desc":..,"type":..,"avatar":..,"color":..}.
std::string vault_attributes_json(const SharedString& uuid, std::string_view name,
                                  const std::optional<std::string>& description, VaultType type,
                                  const std::optional<std::string>& avatar,
                                  const std::optional<std::string>& color);

}  // namespace qv::vault_creation
