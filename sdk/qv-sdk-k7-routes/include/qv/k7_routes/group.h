// File: qv/k7_routes/group.h
//
// The account server's group records: the group record itself with the
// signed-in user's membership and the group's recovery keyset, the entries
// of the group public-key answer, and the attributes a group request asks
// for.
//
//   auto g = qv::json::from_json<qv::k7_routes::GroupRecord>(body);
//   // g->description also comes under the key "desc"
//
// State and type codes are sdk::GroupState and sdk::GroupType ("A", "D";
// "O", "A", "R", "E", "M", "U"), read from "X" or {"X": null}, anything else
// kUnsupported.
#pragma once

#include "qv/crypto/jweb.h"
#include "qv/crypto/key_records.h"
#include "qv/crypto/kid.h"
#include "qv/json/describe.h"
#include "qv/sdk/answers.h"
#include "qv/sdk/server_values.h"
#include "qv/shared_string.h"
#include "qv/time/rfc3339.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/k7_routes/vault.h"

namespace qv::k7_routes {

// "R", "A".
enum class GroupMembershipRole : uint8_t { kR, kA, kUnsupported };

struct GroupMembership {
  SharedString group_uuid;
  SharedString member_uuid;
  time::OffsetDateTime created_at;
  time::OffsetDateTime updated_at;
  uint8_t version = 0;
  sdk::GroupState state = sdk::GroupState::kUnsupported;
  GroupMembershipRole role = GroupMembershipRole::kUnsupported;
};

struct RecoveryKeyset {
  SharedString uuid;
  crypto::Kid encrypted_by = crypto::Kid::from_str("");
  uint64_t sn = 0;
  crypto::JweB enc_sym_key;
  crypto::JweB enc_pri_key;
  crypto::JwkRsaPublicKey pub_key;
};

struct GroupRecord {
  SharedString uuid;
  sdk::GroupType type = sdk::GroupType::kUnsupported;
  std::string name;
  std::string description;  // also read under "desc"
  std::optional<std::string> avatar;
  time::OffsetDateTime created_at;
  time::OffsetDateTime updated_at;
  SharedString active_keyset_uuid;
  uint32_t attr_version = 0;
  sdk::GroupState state = sdk::GroupState::kUnsupported;
  uint64_t permissions = 0;
  std::optional<GroupMembership> user_membership;
  std::optional<RecoveryKeyset> recovery_keyset;
  std::optional<crypto::JwkRsaPublicKey> pub_key;
  std::optional<std::vector<VaultAccessRecord>> vault_access;
};

// What a group request asks for: "vault-access", "pubkey".
using sdk::GroupAttribute;

// One entry of the group public-key answer; null and absent pubKey: no key.
struct GroupPubKey {
  SharedString uuid;
  std::optional<crypto::JwkRsaPublicKey> pub_key;
};

}  // namespace qv::k7_routes

QV_JSON_DECLARE(qv::json::UnitEnum, qv::k7_routes::GroupMembershipRole);
QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::GroupMembership);
QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::RecoveryKeyset);
QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::GroupRecord);
QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::GroupPubKey);
