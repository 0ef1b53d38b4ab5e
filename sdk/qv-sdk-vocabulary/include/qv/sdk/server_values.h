// File: qv/sdk/server_values.h
//
// Records and value readers of the account server's answers and of the key
// records, read straight from JSON text (failures carry " at line L column
// C"), plus two field codecs those records use:
//
//   auto tier =
//   qv::json::from_json<qv::sdk::BillingTier>(R"({"guestsIncluded":5,"membersIncluded":10,"features":[]})");
//   struct TeamMemberPolicies { std::vector<std::string> domains; };
//   ... .field<qv::sdk::CommaSeparatedList>("allowedVigilonDomains", &TeamMemberPolicies::domains)
//
// Codes outside a table are no failure: they read as the catch-all value.
#pragma once

#include "qv/crypto/key_records.h"
#include "qv/crypto/keyset.h"
#include "qv/item_api/item_records.h"
#include "qv/json/describe.h"
#include "qv/sdk/answers.h"
#include "qv/shared_string.h"
#include "qv/time/rfc3339.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::sdk {

struct BillingTier {
  std::string name;  // "" when the key is missing
  uint16_t guests_included = 0;
  uint16_t members_included = 0;
  std::vector<std::string> features;
  friend bool operator==(const BillingTier&, const BillingTier&) = default;
};

// The server's account codes "I", "F", "B"; any other text is kOther. Its
// JSON description reads "F" and {"F":null}; AccountTypeCode below reads the
// string form alone.
enum class AccountType : uint8_t { kI, kF, kB, kOther };

// The signed-in user's migration state, "P" or "C" (MigrationStateCode).
enum class MigrationState : uint8_t { kP, kC };

// The failure class of one item of an item patch answer, from its code.
using item_api::item_failure_kind_of;
using item_api::ItemFailureKind;

struct ItemFailure {
  int32_t code = 0;  // as received
  ItemFailureKind kind = ItemFailureKind::kOther;
  friend bool operator==(const ItemFailure&, const ItemFailure&) = default;
};
struct SharedStringLess {
  bool operator()(const SharedString& a, const SharedString& b) const {
    return a.view() < b.view();
  }
};
// Item identifier to failure; a key given again replaces the earlier code.
using FailedItems = std::map<SharedString, ItemFailure, SharedStringLess>;

// The server's vault type codes; kOther is every other text, written
// "Unsupported".
using item_api::VaultAttributes;
using item_api::VaultTypeCode;
// personal, everyone, transfer, userCreated for P, E, T, U; unsupported else.
VaultType vault_type_of(VaultTypeCode code);

struct GroupPreview {
  SharedString uuid;
  GroupState state = GroupState::kUnsupported;  // codes "A", "D", else unsupported
  GroupType type = GroupType::kUnsupported;  // codes "O", "A", "R", "E", "M", "U", else unsupported
  std::string name;
  std::string description;
  std::string avatar;
  uint64_t acl = 0;
  friend bool operator==(const GroupPreview&, const GroupPreview&) = default;
};

// One accessor's access to a vault (written whole by its description here).
using item_api::AccessorType;
using item_api::clone_vault_access_records;
using item_api::VaultAccessRecord;

// The signed-in account's membership in a group; roles "R", "A".
enum class GroupMembershipRole : uint8_t { kR, kA, kUnsupported };
struct GroupMembership {
  SharedString group_uuid;
  SharedString member_uuid;
  time::OffsetDateTime created_at;
  time::OffsetDateTime updated_at;
  uint8_t version = 0;
  GroupState state = GroupState::kUnsupported;
  GroupMembershipRole role = GroupMembershipRole::kUnsupported;
};

// The account server's group record (the group route's answer, and each
// group of the account's attributes); the codes it does not know arrive as
// kUnsupported. The description also comes under the key "desc".
struct GroupRecord {
  SharedString uuid;
  GroupType type = GroupType::kUnsupported;
  std::string name;
  std::string description;
  std::optional<std::string> avatar;
  time::OffsetDateTime created_at;
  time::OffsetDateTime updated_at;
  SharedString active_keyset_uuid;
  uint32_t attr_version = 0;
  GroupState state = GroupState::kUnsupported;
  uint64_t permissions = 0;
  std::optional<GroupMembership> user_membership;
  std::optional<crypto::RecoveryKeyset> recovery_keyset;
  std::optional<crypto::JwkRsaPublicKey> pub_key;
  std::optional<std::vector<VaultAccessRecord>> vault_access;  // empty differs from none
};

// The extra parts a vault or group request asks for, sent as the query
// values "accessors", "combined-access", "vault-access" and "pubkey".
enum class VaultAttribute : uint8_t { kAccessors, kCombinedAccess };
enum class GroupAttribute : uint8_t { kVaultAccess, kPubKey };
std::string_view to_text(VaultAttribute a);
std::string_view to_text(GroupAttribute a);

// The share policy's kinds as the account server spells them: codes "A",
// "P" ("E", "D" for recipients); any other code is kUnknown, written
// "Unknown".
enum class ServerAllowedType : uint8_t { kAuthenticated, kPublic, kUnknown };
enum class ServerAllowedRecipientType : uint8_t { kEmail, kDomain, kUnknown };

// The account's sharing policy as the server sends it (the item-share
// preflight answer; its reader is the routes' own): durations in seconds,
// kinds it does not know kept as kUnknown.
struct ShareItemPreflightFiles {
  bool allowed = false;
  uint32_t max_size = 0;
  std::optional<std::vector<ServerAllowedType>> allowed_types;  // none: the top-level list
  std::optional<std::vector<ServerAllowedRecipientType>> allowed_recipient_types;
  std::optional<uint32_t> max_expiry;
  std::optional<uint32_t> default_expiry;
  std::optional<uint32_t> max_views;
};
struct ShareItemPreflight {
  std::vector<ServerAllowedType> allowed_types;
  std::vector<ServerAllowedRecipientType> allowed_recipient_types;
  uint32_t max_expiry = 0;            // seconds
  uint32_t default_expiry = 0;        // seconds
  std::optional<uint32_t> max_views;  // none: no limit
  ShareItemPreflightFiles files;
};

// A recipient of an item-share request, written {"type":"E","email":..},
// {"type":"D","domain":..} or {"type":"Unknown"}; read from an object (the
// tag anywhere in it) or an array [tag, data]. Every tag text other than
// exactly "E" or "D" reads as the unknown kind, whose data is ignored.
struct RecipientEmail {
  std::string email;
};
struct RecipientDomain {
  std::string domain;
};
using Recipient = std::variant<RecipientEmail, RecipientDomain, json::Unit>;

// A digest named by its hash algorithm, from the enclave service's handshake.
enum class HashAlgorithm : uint8_t { kSha256, kSha384, kSha512 };
struct Fingerprint {
  HashAlgorithm alg = HashAlgorithm::kSha256;
  std::string fingerprint;

  // Takes the pending value of a flattened reading and leaves the slot
  // empty; an empty slot fails with "value is missing".
  static json::Result<Fingerprint> read_from_content(std::optional<json::Value>& slot);
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

// ---- codecs ----

// One JSON string read as an AccountType code (anything but a string:
// "invalid type: ..., expected variant identifier").
struct AccountTypeCode {
  static json::Status read(json::Value& v, json::Mode m, AccountType& out);
  static json::Status read(json::Reader& r, AccountType& out);
  static void write(json::Writer& w, const AccountType& t);
};

// One JSON string, "P" or "C" exactly; another text is "unknown variant",
// another value "invalid type: ..., expected variant identifier".
struct MigrationStateCode {
  static json::Status read(json::Value& v, json::Mode m, MigrationState& out);
  static json::Status read(json::Reader& r, MigrationState& out);
  static void write(json::Writer& w, const MigrationState& s);
};

// The failed items of an item patch answer: null is absent, else a map of
// i32 codes ("invalid type: ..., expected a map" otherwise).
struct OptionalFailedItems {
  static json::Status read(json::Value& v, json::Mode m, std::optional<FailedItems>& out);
  static json::Status read(json::Reader& r, std::optional<FailedItems>& out);
  static void write(json::Writer& w, const std::optional<FailedItems>& v);
};
json::Result<std::optional<FailedItems>> read_failed_items(json::Reader& r);

// A non-negative machine-word integer: "usize".
struct Usize {
  static json::Status read(json::Value& v, json::Mode m, uint64_t& out);
  static json::Status read(json::Reader& r, uint64_t& out);
  static void write(json::Writer& w, const uint64_t& n) { w.u64(n); }
};

// A string cut at every comma, nothing trimmed ("" is one empty element):
// "a string containing a comma-separated list of things". Written joined.
struct CommaSeparatedList {
  static json::Status read(json::Value& v, json::Mode m, std::vector<std::string>& out);
  static json::Status read(json::Reader& r, std::vector<std::string>& out);
  static void write(json::Writer& w, const std::vector<std::string>& v);
};

// Optional bytes as base64url text: null, and text that does not decode,
// read as absent; trailing "=" dropped, left-over bits ignored; a value that
// is not a text fails "expected a string". Written unpadded, or null.
struct LenientBase64Url {
  static json::Status read(json::Value& v, json::Mode m, std::optional<Bytes>& out);
  static json::Status read(json::Reader& r, std::optional<Bytes>& out);
  static void write(json::Writer& w, const std::optional<Bytes>& b);
};

// A vault's "type" code, in both forms of a name: "P" or {"P":null}.
struct VaultTypeCodeCodec {
  static json::Status read(json::Value& v, json::Mode m, VaultTypeCode& out);
  static json::Status read(json::Reader& r, VaultTypeCode& out);
  static void write(json::Writer& w, const VaultTypeCode& c);
};

// A group's state ("A", "D") and type ("O", "A", "R", "E", "M", "U") codes,
// in both forms of a name; any other code is kUnsupported.
struct GroupStateCode {
  static json::Status read(json::Value& v, json::Mode m, GroupState& out);
  static json::Status read(json::Reader& r, GroupState& out);
  static void write(json::Writer& w, const GroupState& s);
};
struct GroupTypeCode {
  static json::Status read(json::Value& v, json::Mode m, GroupType& out);
  static json::Status read(json::Reader& r, GroupType& out);
  static void write(json::Writer& w, const GroupType& t);
};

// The `groups` of a vault's accessor previews: null (absent) or a list.
struct OptionalGroupPreviews {
  static json::Status read(json::Value& v, json::Mode m,
                           std::optional<std::vector<GroupPreview>>& out);
  static json::Status read(json::Reader& r, std::optional<std::vector<GroupPreview>>& out);
  static void write(json::Writer& w, const std::optional<std::vector<GroupPreview>>& v);
};

}  // namespace qv::sdk

#define QV_SDK_DESCRIBE_(T, D)      \
  template <>                       \
  struct qv::json::Description<T> { \
    static const D& get();          \
  }
QV_SDK_DESCRIBE_(qv::sdk::AccountType, UnitEnum<qv::sdk::AccountType>);
QV_SDK_DESCRIBE_(qv::sdk::AccessorType, UnitEnum<qv::sdk::AccessorType>);
QV_SDK_DESCRIBE_(qv::sdk::VaultAccessRecord, Record<qv::sdk::VaultAccessRecord>);
QV_SDK_DESCRIBE_(qv::sdk::ServerAllowedType, UnitEnum<qv::sdk::ServerAllowedType>);
QV_SDK_DESCRIBE_(qv::sdk::ServerAllowedRecipientType,
                 UnitEnum<qv::sdk::ServerAllowedRecipientType>);
QV_SDK_DESCRIBE_(qv::sdk::RecipientEmail, Record<qv::sdk::RecipientEmail>);
QV_SDK_DESCRIBE_(qv::sdk::RecipientDomain, Record<qv::sdk::RecipientDomain>);
QV_SDK_DESCRIBE_(qv::sdk::Recipient, Internal<qv::sdk::Recipient>);
QV_SDK_DESCRIBE_(qv::sdk::HashAlgorithm, UnitEnum<qv::sdk::HashAlgorithm>);
QV_SDK_DESCRIBE_(qv::sdk::Fingerprint, Record<qv::sdk::Fingerprint>);
QV_SDK_DESCRIBE_(qv::sdk::GroupMembershipRole, UnitEnum<qv::sdk::GroupMembershipRole>);
QV_SDK_DESCRIBE_(qv::sdk::GroupMembership, Record<qv::sdk::GroupMembership>);
QV_SDK_DESCRIBE_(qv::sdk::GroupRecord, Record<qv::sdk::GroupRecord>);
#undef QV_SDK_DESCRIBE_

template <>
struct qv::json::Description<qv::sdk::BillingTier> {
  static const Record<qv::sdk::BillingTier>& get();
};
template <>
struct qv::json::Description<qv::sdk::GroupPreview> {
  static const Record<qv::sdk::GroupPreview>& get();
};
// The decrypted vault attribute document: uuid, name, desc, type, avatar,
// color; only type is required (array form: all six, null for none).
template <>
struct qv::json::Description<qv::item_api::VaultAttributes> {
  static const Record<qv::item_api::VaultAttributes>& get();
};
