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
#include "qv/crypto/keyset.h"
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

// The group record and its parts are the SDK core's (one description).
using crypto::RecoveryKeyset;
using sdk::GroupMembership;
using sdk::GroupMembershipRole;
using sdk::GroupRecord;

// What a group request asks for: "vault-access", "pubkey".
using sdk::GroupAttribute;

// One entry of the group public-key answer; null and absent pubKey: no key.
struct GroupPubKey {
  SharedString uuid;
  std::optional<crypto::JwkRsaPublicKey> pub_key;
};

}  // namespace qv::k7_routes

QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::GroupPubKey);
