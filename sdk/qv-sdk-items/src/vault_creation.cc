/*
 * Builds the request for a new vault: a fresh key and uuid, attributes encrypted with that key,
 * and one access record per accessor holding the key wrapped for that accessor's public key.
 * create_vault drives VaultCreationBuilder through this in a fixed order: creator, mandatory
 * groups, admin groups, build. The builder gathers the records and build consumes it.
 * new_group_vault_access_record stands apart and makes a single record from a vault key that the
 * caller supplies.
 */
#include "qv/vault_creation/vault_creation.h"

#include "qv/json/json.h"
#include "qv/log/log.h"
#include "qv/sdk/server_values.h"

#include <set>
#include <string_view>
#include <utility>

namespace qv::vault_creation {

namespace {

std::string_view group_type_name(sdk::GroupType t) {
  switch (t) {
    case sdk::GroupType::kOwners:
      return "Owners";
    case sdk::GroupType::kAdministrators:
      return "Administrators";
    case sdk::GroupType::kRecovery:
      return "Recovery";
    case sdk::GroupType::kExternalAccountManagers:
      return "ExternalAccountManagers";
    case sdk::GroupType::kTeamMembers:
      return "TeamMembers";
    case sdk::GroupType::kUserDefined:
      return "UserDefined";
    case sdk::GroupType::kUnsupported:
      return "Unsupported";
  }
  return "Unsupported";
}

// An empty result means that the group gets no access record at all, which grant_access_for_groups
// treats as a skip and not as an error.
std::optional<std::uint64_t> group_acl(sdk::GroupType t) {
  switch (t) {
    case sdk::GroupType::kOwners:
    case sdk::GroupType::kAdministrators:
    case sdk::GroupType::kExternalAccountManagers:
    case sdk::GroupType::kUserDefined:
      return 2;
    case sdk::GroupType::kRecovery:
      return 1;
    case sdk::GroupType::kTeamMembers:
    case sdk::GroupType::kUnsupported:
      return std::nullopt;
  }
  return std::nullopt;
}

// Equals 2147483647, the low 31 bits set, so it still fits a signed 32-bit number.
constexpr std::uint64_t kCreatorAcl = 0x7FFF'FFFF;

}  // namespace

VaultCreationError VaultCreationError::crypto(crypto::CryptoError e) {
  VaultCreationError out(Kind::kCryptoError);
  out.crypto_ = std::move(e);
  return out;
}

// The detail is optional; without one, a crypto error prints as "CryptoError()".
std::string VaultCreationError::to_string() const {
  switch (kind_) {
    case Kind::kCryptoError:
      return "CryptoError(" + (crypto_ ? crypto_->to_string() : std::string()) + ")";
    case Kind::kFailedToSerializeData:
      return "FailedToSerializeData";
    case Kind::kNoAccessRecordsSpecified:
      return "NoAccessRecordsSpecified";
  }
  return "NoAccessRecordsSpecified";
}

// Puts the step before the cause, as in "finishing the vault: NoAccessRecordsSpecified".
std::string VaultCreationFailure::to_string() const {
  std::string_view what;
  switch (step) {
    case VaultCreationStep::kNewVault:
      what = "making the vault key and uuid";
      break;
    case VaultCreationStep::kCreatorRecord:
      what = "making the creator's access record";
      break;
    case VaultCreationStep::kGroupRecords:
      what = "making the groups' access records";
      break;
    case VaultCreationStep::kBuild:
      what = "finishing the vault";
      break;
  }
  return std::string(what) + ": " + error.to_string();
}

// The text holds the name and description in plain form; build encrypts it before it goes into the
// request.
std::string vault_attributes_json(const SharedString& uuid, std::string_view name,
                                  const std::optional<std::string>& description, VaultType type,
                                  const std::optional<std::string>& avatar,
                                  const std::optional<std::string>& color) {
  item_api::VaultAttributes doc;
  doc.uuid = uuid;
  doc.name = std::string(name);
  doc.description = description;
  doc.type = type;
  doc.avatar = avatar;
  doc.color = color;
  return json::to_json(doc);
}

// The key and uuid are fixed here for the builder's whole life, so all records added later wrap
// the same key and name the same vault.
Result<VaultCreationBuilder, VaultCreationError> VaultCreationBuilder::create(VaultType type) {
  auto key = crypto::SymmetricKey::generate_mapped();
  if (!key) return Err(VaultCreationError::crypto(std::move(key).error()));
  auto uuid = crypto::generate_k7_uuid_text();
  if (!uuid) return Err(VaultCreationError::crypto(std::move(uuid).error()));
  return VaultCreationBuilder(std::move(*key), shared_str_from_str(*uuid), type);
}

// Wraps the vault key for one accessor, so that the holder of the matching private key can recover
// it. encrypted_by names the keyset that key belongs to and must match it, or the accessor would
// look for the wrong private key. The record is stored only after every step has succeeded, so a
// failure leaves the builder's list as it was.
Result<void, VaultCreationError> VaultCreationBuilder::add_access_record(
    const crypto::RsaPublicKey& key, std::uint64_t acl, AccessorType accessor_type,
    const SharedString& accessor_uuid, const crypto::Kid& encrypted_by) {
  // The serialized key is secret, hence the SecretBuffer; an empty buffer signals that
  // serialization failed.
  const SecretBuffer jwk = vault_key_.to_jwk_json();
  if (jwk.empty()) {
    QV_LOG_ERROR("failed to serialize the vault key");
    return Err(VaultCreationError(VaultCreationError::Kind::kFailedToSerializeData));
  }
  auto wrapped = key.encrypt_to_jweb(jwk.bytes());
  if (!wrapped) return Err(VaultCreationError::crypto(std::move(wrapped).error()));
  VaultAccessRecord record;
  record.vault_uuid = vault_uuid_;
  record.accessor_type = accessor_type;
  record.accessor_uuid = accessor_uuid;
  record.acl = acl;
  record.lease_timeout = 0;
  // The key made in create is this vault's first, so its records all carry serial number 1.
  record.vault_key_sn = 1;
  record.encrypted_by = encrypted_by;
  record.enc_vault_key = std::move(*wrapped);
  access_.push_back(std::move(record));
  return {};
}

// Requires at least two records, the creator's and one more. With a single mandatory group of type
// kTeamMembers, that group is skipped, one record remains and the build fails with
// NoAccessRecordsSpecified, although a group was given.
Result<VaultCreationRequest, VaultCreationError> VaultCreationBuilder::build() && {
  if (access_.size() < 2)
    return Err(VaultCreationError(VaultCreationError::Kind::kNoAccessRecordsSpecified));
  const std::string doc =
      vault_attributes_json(vault_uuid_, name_, description_, type_, avatar_, color_);
  auto enc = vault_key_.encrypt_to_jweb(crypto::as_bytes(doc));
  if (!enc) return Err(VaultCreationError::crypto(crypto::to_crypto_error(std::move(enc).error())));
  VaultCreationRequest out;
  out.enc_attrs = std::move(*enc);
  // Empties the builder's list, which is why build may only be called on an rvalue.
  out.access = std::move(access_);
  out.uuid = vault_uuid_;
  out.type = type_;
  return out;
}

// Stops at the first group whose record cannot be made; records added before it stay in the
// builder, so the caller should give up the builder on error.
Result<void, VaultCreationError> grant_access_for_groups(
    VaultCreationBuilder& builder, const std::vector<GroupWithPublicKey>& groups) {
  for (const GroupWithPublicKey& g : groups) {
    const std::optional<std::uint64_t> acl = group_acl(g.group.type);
    if (!acl) {
      QV_LOG_WARN(
          "grant_access_for_groups failed due to an unsupported or undefined group type: {}",
          group_type_name(g.group.type));
      // A skipped group leaves only the log line as a trace, and the result still reports success.
      continue;
    }
    auto added = builder.add_access_record(g.public_key, *acl, AccessorType::kGroup, g.group.uuid,
                                           crypto::Kid::uuid(g.group.active_keyset_uuid));
    if (!added) return added;
  }
  return {};
}

// Unlike add_access_record, this takes an already serialized vault key and its serial number from
// the caller, and names the keyset by the key id of the public key itself. The failure kind tells
// an unusable public key from a failed encryption.
Result<VaultAccessRecord, GroupAccessRecordFailure> new_group_vault_access_record(
    const SharedString& accessor_uuid, const SharedString& vault_uuid,
    const crypto::JwkRsaPublicKey& public_key, crypto::ByteView vault_key_jwk,
    std::uint32_t vault_key_sn, std::uint64_t acl, AccessorType accessor_type) {
  auto key = crypto::RsaPublicKey::from_jwk(public_key);
  if (!key) return Err(GroupAccessRecordFailure::kPublicKey);
  auto wrapped = key->encrypt_to_jweb(vault_key_jwk);
  if (!wrapped) return Err(GroupAccessRecordFailure::kWrapping);
  VaultAccessRecord record;
  record.vault_uuid = vault_uuid;
  record.accessor_type = accessor_type;
  record.accessor_uuid = accessor_uuid;
  record.acl = acl;
  record.lease_timeout = 0;
  record.vault_key_sn = vault_key_sn;
  record.encrypted_by = key->kid();
  record.enc_vault_key = std::move(*wrapped);
  return record;
}

// Each failure is returned with the step it happened in. The group lists are taken by value
// because the admin list is trimmed here.
Result<VaultCreationRequest, VaultCreationFailure> create_vault(
    const crypto::DecryptedKeyset& keyset, const SharedString& user_uuid, std::string_view name,
    std::optional<std::string> description, std::vector<GroupWithPublicKey> mandatory_groups,
    std::optional<std::vector<GroupWithPublicKey>> admin_groups,
    std::optional<std::string> avatar) {
  auto builder = VaultCreationBuilder::create(VaultType::kU);
  if (!builder) return Err(VaultCreationFailure{VaultCreationStep::kNewVault, builder.error()});
  builder->set_name(name);
  if (description) builder->set_description(*description);
  if (avatar) builder->set_avatar(*avatar);

  // The creator's record uses the public half of their own keyset, so they can open the vault like
  // any other accessor.
  auto creator =
      builder->add_access_record(keyset.rsa_public_key(), kCreatorAcl, AccessorType::kUser,
                                 user_uuid, crypto::Kid::uuid(keyset.uuid));
  if (!creator)
    return Err(VaultCreationFailure{VaultCreationStep::kCreatorRecord, creator.error()});

  // An ordered set: the ids come from the server.
  std::set<std::string_view> mandatory_ids;
  // The views point into mandatory_groups, which must stay unchanged until the admin list has been
  // filtered.
  for (const GroupWithPublicKey& g : mandatory_groups) mandatory_ids.insert(g.group.uuid.view());
  auto granted = grant_access_for_groups(*builder, mandatory_groups);
  if (!granted) return Err(VaultCreationFailure{VaultCreationStep::kGroupRecords, granted.error()});
  if (admin_groups) {
    // Keeps a group that is in both lists from getting two records: mandatory A with admins A and
    // B yields records for the creator, A and B.
    std::erase_if(*admin_groups, [&](const GroupWithPublicKey& g) {
      return mandatory_ids.contains(g.group.uuid.view());
    });
    auto admins = grant_access_for_groups(*builder, *admin_groups);
    if (!admins) return Err(VaultCreationFailure{VaultCreationStep::kGroupRecords, admins.error()});
  }
  auto built = std::move(*builder).build();
  if (!built) return Err(VaultCreationFailure{VaultCreationStep::kBuild, built.error()});
  return std::move(*built);
}

}  // namespace qv::vault_creation
