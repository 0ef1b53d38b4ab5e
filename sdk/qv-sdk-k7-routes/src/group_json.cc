#include "qv/k7_routes/group.h"

#include "qv/sdk/records.h"
#include "qv/sdk/server_values.h"

using namespace qv::k7_routes;
using qv::json::Record;
using qv::json::UnitEnum;
using qv::sdk::GroupStateCode;
using qv::sdk::GroupTypeCode;
using qv::sdk::Rfc3339Codec;

QV_JSON_DEFINE(GroupMembershipRole) {
  return UnitEnum<GroupMembershipRole>("GroupMembershipRole", {"R", "A", "Unsupported"})
      .catch_all(GroupMembershipRole::kUnsupported);
}

QV_JSON_DEFINE(GroupMembership) {
  using M = GroupMembership;
  return Record<M>("GroupMembership")
      .field("groupUuid", &M::group_uuid)
      .field("memberUuid", &M::member_uuid)
      .field<Rfc3339Codec>("createdAt", &M::created_at)
      .field<Rfc3339Codec>("updatedAt", &M::updated_at)
      .field("version", &M::version)
      .field<GroupStateCode>("state", &M::state)
      .field("role", &M::role);
}

QV_JSON_DEFINE(RecoveryKeyset) {
  using K = RecoveryKeyset;
  return Record<K>("RecoveryKeyset")
      .field("uuid", &K::uuid)
      .field("encryptedBy", &K::encrypted_by)
      .field("sn", &K::sn)
      .field("encSymKey", &K::enc_sym_key)
      .field("encPriKey", &K::enc_pri_key)
      .field("pubKey", &K::pub_key);
}

QV_JSON_DEFINE(GroupRecord) {
  using G = GroupRecord;
  return Record<G>("GroupRecord")
      .field("uuid", &G::uuid)
      .field<GroupTypeCode>("type", &G::type)
      .field("name", &G::name)
      .field("description", &G::description, {.alias = "desc"})
      .field("avatar", &G::avatar)
      .field<Rfc3339Codec>("createdAt", &G::created_at)
      .field<Rfc3339Codec>("updatedAt", &G::updated_at)
      .field("activeKeysetUuid", &G::active_keyset_uuid)
      .field("attrVersion", &G::attr_version)
      .field<GroupStateCode>("state", &G::state)
      .field("permissions", &G::permissions)
      .field("userMembership", &G::user_membership)
      .field("recoveryKeyset", &G::recovery_keyset)
      .field("pubKey", &G::pub_key)
      .field("vaultAccess", &G::vault_access);
}

QV_JSON_DEFINE(GroupPubKey) {
  return Record<GroupPubKey>("GroupPubKey")
      .field("uuid", &GroupPubKey::uuid)
      .field("pubKey", &GroupPubKey::pub_key);
}
