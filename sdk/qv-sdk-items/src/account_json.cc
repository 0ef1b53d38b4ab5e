/*
 * Decodes the account server's answer about an account, with its user, settings and policies, and
 * describes the same records for writing. Two text codecs, for email addresses and urls, sit under
 * the record tables: each can read from a parsed Value or straight from a Reader, and both ways
 * end in one shared helper, so they accept the same texts. The tables at the end tie each JSON key
 * to a member and name a codec where the member's own type is not enough. An error in a nested
 * record fails the record around it.
 */
#include "qv/k7_routes/account.h"

#include "qv/email/email_address.h"
#include "qv/sdk/records.h"
#include "qv/sdk/server_values.h"

namespace qv::k7_routes {

namespace {

using json::Mode;
using json::Reader;
using json::Status;
using json::Value;

// Stores what the address parser returns, not the text as received. On failure `out` keeps its
// former value and the parser's reason becomes the error text.
Status check_email(std::string_view text, std::string& out) {
  auto address = email::parse_email_address(text);
  if (!address) return Err(json::Error::data(std::string(email::to_text(address.error()))));
  out = std::move(*address);
  return {};
}

// The error carries both the refused text and the parser's reason; `out` is written only on
// success.
Status parse_url(std::string_view text, url::Url& out) {
  auto u = url::parse(text);
  if (!u) {
    return Err(json::invalid_value(json::describe_string(text), url::to_text(u.error().kind)));
  }
  out = std::move(*u);
  return {};
}

const json::UnitEnum<sdk::MigrationState>& migration_state_codes() {
  // Built on the first call and shared by both reads and the write. The codes are given without
  // enumerators, so their order has to follow that of sdk::MigrationState.
  static const json::UnitEnum<sdk::MigrationState> e("MigrationState", {"P", "C"});
  return e;
}

// The migration state in both forms of a name (the SDK core's own codec
// takes the string form only).
struct MigrationStateName {
  static Status read(Value& v, Mode m, sdk::MigrationState& out) {
    return migration_state_codes().read(v, m, out);
  }
  static Status read(Reader& r, sdk::MigrationState& out) {
    return migration_state_codes().read(r, out);
  }
  static void write(json::Writer& w, const sdk::MigrationState& s) {
    migration_state_codes().write(w, s);
  }
};

}  // namespace

Status EmailText::read(Value& v, Mode, std::string& out) {
  // as_string needs a string value, so a number or null is turned away here with a type error.
  if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "a string"));
  return check_email(v.as_string(), out);
}

Status EmailText::read(Reader& r, std::string& out) {
  QV_ASSIGN_OR_RETURN(std::string_view s, r.read_string());
  auto st = check_email(s, out);
  // The helper sees the text alone; only the Reader knows where it stood, so the position is added
  // here. A failure of read_string itself has already returned above.
  if (!st) return Err(r.with_position(std::move(st).error()));
  return {};
}

Status AbsoluteUrl::read(Value& v, Mode, url::Url& out) {
  if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "a string"));
  return parse_url(v.as_string(), out);
}

Status AbsoluteUrl::read(Reader& r, url::Url& out) {
  QV_ASSIGN_OR_RETURN(std::string_view s, r.read_string());
  auto st = parse_url(s, out);
  if (!st) return Err(r.with_position(std::move(st).error()));
  return {};
}

}  // namespace qv::k7_routes

using namespace qv::k7_routes;
using qv::json::FieldOptions;
using qv::json::Presence;
using qv::json::Record;
using qv::json::UnitEnum;
using qv::sdk::Rfc3339Codec;

namespace {
// For keys the answer may leave out: the member then takes its default instead of the read
// failing.
constexpr FieldOptions kDefault{.presence = Presence::kDefault};
}

QV_JSON_DEFINE(AccountState) {
  // The catch-all turns a code outside the list, say "Q", into kUnsupported, so one unfamiliar
  // state does not fail the whole account answer. The received code is not kept.
  return UnitEnum<AccountState>("AccountState", {"R", "A", "S", "D", "X", "Z", "Unsupported"})
      .catch_all(AccountState::kUnsupported);
}

QV_JSON_DEFINE(UserType) {
  return UnitEnum<UserType>("UserType", {"R", "S", "G", "Unsupported"})
      .catch_all(UserType::kUnsupported);
}

QV_JSON_DEFINE(UserPreview) {
  using P = UserPreview;
  // The array form of a record follows the order of these calls, so moving a field changes what is
  // read and written there, even though the object form would still work.
  return Record<P>("UserPreview")
      .field("uuid", &P::uuid)
      .field("state", &P::state)
      .field("type", &P::type)
      .field("name", &P::name)
      .field("initials", &P::initials)
      .field<EmailText>("email", &P::email)
      .field("avatar", &P::avatar)
      .field("acl", &P::acl);
}

QV_JSON_DEFINE(Me) {
  // The email goes through EmailText, so an address the parser refuses fails this record and the
  // account answer holding it. OptionalOf lifts the plain migration codec to a member that may
  // have no value.
  return Record<Me>("Me")
      .field("uuid", &Me::uuid)
      .field<EmailText>("email", &Me::email)
      .field("name", &Me::name)
      .field("state", &Me::state)
      .field("attrVersion", &Me::attr_version)
      .field("avatar", &Me::avatar)
      .field<Rfc3339Codec>("createdAt", &Me::created_at)
      .field("preferences", &Me::preferences)
      .field("type", &Me::type)
      .field<qv::json::OptionalOf<MigrationStateName>>("migrationState", &Me::migration_state);
}

QV_JSON_DEFINE(TeamMemberPolicies) {
  using T = TeamMemberPolicies;
  // All four policies have defaults, so an empty object is a valid record.
  return Record<T>("TeamMemberPolicies")
      .field("blockFileStorage", &T::block_file_storage, kDefault)
      .field("blockPasskeyAuthenticator", &T::block_passkey_authenticator, kDefault)
      .field<sdk::CommaSeparatedList>("allowedVigilonDomains", &T::allowed_vigilon_domains,
                                      kDefault)
      .field("telemetryOptOut", &T::telemetry_opt_out, kDefault);
}

QV_JSON_DEFINE(Settings) {
  return Record<Settings>("Settings")
      .field("teamMemberPolicies", &Settings::team_member_policies, kDefault);
}

QV_JSON_DEFINE(AccountAttributesResponse) {
  using A = AccountAttributesResponse;
  // The url codec makes both base URLs parse before the answer is accepted. Settings may be
  // missing altogether, in which case the policies inside them take their defaults too.
  return Record<A>("AccountAttributesResponse")
      .field("uuid", &A::uuid)
      .field("avatar", &A::avatar)
      .field("name", &A::name)
      .field("state", &A::state)
      .field("type", &A::type)
      .field("attrVersion", &A::attr_version)
      .field<AbsoluteUrl>("baseAttachmentURL", &A::base_attachment_url)
      .field<AbsoluteUrl>("baseAvatarURL", &A::base_avatar_url)
      .field("domain", &A::domain, kDefault)
      .field<Rfc3339Codec>("createdAt", &A::created_at)
      .field("me", &A::me)
      .field("settings", &A::settings, kDefault)
      .field("groups", &A::groups)
      .field("tier", &A::tier, kDefault);
}
