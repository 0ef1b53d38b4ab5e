// File: qv/k7_routes/account.h
//
// The account server's records of an account and its members: the account
// attributes answer, the signed-in user with the account's policies, member
// previews, and the one-letter member codes.
//
//   auto a = qv::json::from_json<qv::k7_routes::AccountAttributesResponse>(body);
//   if (a) use(a->me.uuid);   // the signed-in user's id
//
// Every record reads from an object (keys in any order, unknown keys skipped
// with their value, a repeated key refused) or from an array of its values
// in declaration order; trailing members with a default may be left out of
// the array. Codes read from "X" or {"X": null}; a code outside a table reads
// as kUnsupported, but MigrationState and AccessorType have no catch-all.
// E-mail addresses are checked and normalised when read; a failure carries
// the check's own message ("The address was zero-length.").
#pragma once

#include "qv/json/describe.h"
#include "qv/sdk/server_values.h"
#include "qv/shared_string.h"
#include "qv/time/rfc3339.h"
#include "qv/url/url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qv/k7_routes/group.h"
#include "qv/k7_routes/members.h"

namespace qv::k7_routes {

// "R", "A", "S", "D", "X", "Z"; the account type is sdk::AccountType.
enum class AccountState : uint8_t { kR, kA, kS, kD, kX, kZ, kUnsupported };

struct Me {
  SharedString uuid;
  std::string email;  // checked and normalised
  std::string name;
  UserState state = UserState::kUnsupported;
  int64_t attr_version = 0;
  std::string avatar;
  time::OffsetDateTime created_at;
  uint64_t preferences = 0;
  UserType type = UserType::kUnsupported;
  std::optional<sdk::MigrationState> migration_state;  // "P", "C"; any other code fails
};

struct TeamMemberPolicies {
  bool block_file_storage = false;
  bool block_passkey_authenticator = false;
  std::vector<std::string> allowed_vigilon_domains;
  bool telemetry_opt_out = false;
};

struct Settings {
  TeamMemberPolicies team_member_policies;
};

struct AccountAttributesResponse {
  SharedString uuid;
  std::string avatar;
  std::string name;
  AccountState state = AccountState::kUnsupported;
  sdk::AccountType type = sdk::AccountType::kOther;  // "I", "F", "B"
  int64_t attr_version = 0;
  url::Url base_attachment_url;
  url::Url base_avatar_url;
  std::string domain;  // "" when the key is absent
  time::OffsetDateTime created_at;
  Me me;
  Settings settings;                               // every policy off when absent
  std::optional<std::vector<GroupRecord>> groups;  // null and absent: none
  sdk::BillingTier tier;                           // empty when absent
};

// ---- field codecs ----

// A JSON string parsed as an absolute URL; a failure carries the parser's
// message. Written as its serialisation.
struct AbsoluteUrl {
  static json::Status read(json::Value& v, json::Mode m, url::Url& out);
  static json::Status read(json::Reader& r, url::Url& out);
  static void write(json::Writer& w, const url::Url& v) { w.string(v.href()); }
};

}  // namespace qv::k7_routes

QV_JSON_DECLARE(qv::json::UnitEnum, qv::k7_routes::AccountState);
QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::Me);
QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::TeamMemberPolicies);
QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::Settings);
QV_JSON_DECLARE(qv::json::Record, qv::k7_routes::AccountAttributesResponse);
