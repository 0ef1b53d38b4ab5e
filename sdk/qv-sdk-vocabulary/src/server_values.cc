#include "qv/sdk/server_values.h"

#include "qv/encoding/encoding.h"
#include "qv/sdk/records.h"

#include <utility>

namespace qv::sdk {

namespace {

using json::Mode;
using json::Reader;
using json::Status;
using json::Value;
using json::Writer;

AccountType account_type_of(std::string_view code) {
  if (code == "I") return AccountType::kI;
  if (code == "F") return AccountType::kF;
  if (code == "B") return AccountType::kB;
  return AccountType::kOther;
}

constexpr std::string_view kMigrationStates[] = {"P", "C"};

Result<MigrationState, json::Error> migration_state_of(std::string_view s) {
  if (s == "P") return MigrationState::kP;
  if (s == "C") return MigrationState::kC;
  return Err(json::unknown_variant(s, kMigrationStates, std::size(kMigrationStates)));
}

constexpr std::string_view kCommaList = "a string containing a comma-separated list of things";

std::vector<std::string> split_commas(std::string_view s) {
  std::vector<std::string> out;
  for (;;) {
    size_t comma = s.find(',');
    out.emplace_back(s.substr(0, comma));
    if (comma == std::string_view::npos) return out;
    s.remove_prefix(comma + 1);
  }
}

std::optional<Bytes> lenient_base64url(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  auto b = encoding::base64url_decode(text);
  if (!b) return std::nullopt;
  return std::move(*b);
}

const json::UnitEnum<VaultTypeCode>& vault_type_codes() {
  static const auto e =
      json::UnitEnum<VaultTypeCode>("VaultTypeCode",
                                    {"P", "E", "T", "U", "S", "G", "M", "D", "Unsupported"})
          .catch_all(VaultTypeCode::kOther);
  return e;
}

const json::UnitEnum<GroupState>& group_state_codes() {
  static const auto e = json::UnitEnum<GroupState>("GroupState", {"A", "D", "Unsupported"})
                            .catch_all(GroupState::kUnsupported);
  return e;
}

const json::UnitEnum<GroupType>& group_type_codes() {
  static const auto e =
      json::UnitEnum<GroupType>("GroupType", {"O", "A", "R", "E", "M", "U", "Unsupported"})
          .catch_all(GroupType::kUnsupported);
  return e;
}

}  // namespace

VaultType vault_type_of(VaultTypeCode code) {
  switch (code) {
    case VaultTypeCode::kP:
      return VaultType::kPersonal;
    case VaultTypeCode::kE:
      return VaultType::kEveryone;
    case VaultTypeCode::kT:
      return VaultType::kTransfer;
    case VaultTypeCode::kU:
      return VaultType::kUserCreated;
    case VaultTypeCode::kS:
    case VaultTypeCode::kG:
    case VaultTypeCode::kM:
    case VaultTypeCode::kD:
    case VaultTypeCode::kOther:
      return VaultType::kUnsupported;
  }
  return VaultType::kUnsupported;
}

Status AccountTypeCode::read(Value& v, Mode, AccountType& out) {
  if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "variant identifier"));
  out = account_type_of(v.as_string());
  return {};
}

Status AccountTypeCode::read(Reader& r, AccountType& out) {
  QV_ASSIGN_OR_RETURN(std::string_view s, r.read_string("variant identifier"));
  out = account_type_of(s);
  return {};
}

void AccountTypeCode::write(Writer& w, const AccountType& t) {
  switch (t) {
    case AccountType::kI:
      w.string("I");
      return;
    case AccountType::kF:
      w.string("F");
      return;
    case AccountType::kB:
      w.string("B");
      return;
    case AccountType::kOther:
      w.string("");
      return;
  }
}

std::string_view to_text(VaultAttribute a) {
  switch (a) {
    case VaultAttribute::kAccessors:
      return "accessors";
    case VaultAttribute::kCombinedAccess:
      return "combined-access";
  }
  return {};
}

std::string_view to_text(GroupAttribute a) {
  switch (a) {
    case GroupAttribute::kVaultAccess:
      return "vault-access";
    case GroupAttribute::kPubKey:
      return "pubkey";
  }
  return {};
}

json::Result<Fingerprint> Fingerprint::read_from_content(std::optional<json::Value>& slot) {
  std::optional<json::Value> taken = std::exchange(slot, std::nullopt);
  if (!taken) return Err(json::Error::data("value is missing"));
  return json::from_value<Fingerprint>(std::move(*taken));
}

Status MigrationStateCode::read(Value& v, Mode, MigrationState& out) {
  if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "variant identifier"));
  QV_ASSIGN_OR_RETURN(out, migration_state_of(v.as_string()));
  return {};
}

Status MigrationStateCode::read(Reader& r, MigrationState& out) {
  QV_ASSIGN_OR_RETURN(std::string_view s, r.read_string("variant identifier"));
  auto state = migration_state_of(s);
  if (!state) return Err(r.with_position(std::move(state).error()));
  out = *state;
  return {};
}

void MigrationStateCode::write(Writer& w, const MigrationState& s) {
  w.string(kMigrationStates[static_cast<size_t>(s)]);
}

namespace {
using FailedCodes = std::map<std::string, int32_t>;

void failed_items_from(FailedCodes&& codes, std::optional<FailedItems>& out) {
  FailedItems items;
  for (auto& [id, code] : codes)
    items.insert_or_assign(shared_str_from_str(id), ItemFailure{code, item_failure_kind_of(code)});
  out = std::move(items);
}
}  // namespace

Status OptionalFailedItems::read(Value& v, Mode m, std::optional<FailedItems>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  FailedCodes codes;
  QV_TRY(json::Codec<FailedCodes>::read(v, m, codes));
  failed_items_from(std::move(codes), out);
  return {};
}

Status OptionalFailedItems::read(Reader& r, std::optional<FailedItems>& out) {
  QV_ASSIGN_OR_RETURN(bool null, r.read_null());
  if (null) {
    out.reset();
    return {};
  }
  FailedCodes codes;
  QV_TRY(json::Codec<FailedCodes>::read(r, codes));
  failed_items_from(std::move(codes), out);
  return {};
}

void OptionalFailedItems::write(Writer& w, const std::optional<FailedItems>& v) {
  if (!v) {
    w.null();
    return;
  }
  w.begin_object();
  for (const auto& [id, failure] : *v) {
    w.key(id.view());
    w.i64(failure.code);
  }
  w.end_object();
}

json::Result<std::optional<FailedItems>> read_failed_items(Reader& r) {
  std::optional<FailedItems> out;
  QV_TRY(OptionalFailedItems::read(r, out));
  return out;
}

Status Usize::read(Value& v, Mode, uint64_t& out) {
  if (v.is_u64()) {
    out = v.as_u64();
    return {};
  }
  if (v.is_integer()) return Err(json::invalid_value(json::describe(v), "usize"));
  return Err(json::invalid_type(json::describe(v), "usize"));
}

Status Usize::read(Reader& r, uint64_t& out) {
  QV_ASSIGN_OR_RETURN(out, r.read_u64("usize"));
  return {};
}

Status CommaSeparatedList::read(Value& v, Mode, std::vector<std::string>& out) {
  if (!v.is_string()) return Err(json::invalid_type(json::describe(v), kCommaList));
  out = split_commas(v.as_string());
  return {};
}

Status CommaSeparatedList::read(Reader& r, std::vector<std::string>& out) {
  QV_ASSIGN_OR_RETURN(std::string_view s, r.read_string(kCommaList));
  out = split_commas(s);
  return {};
}

void CommaSeparatedList::write(Writer& w, const std::vector<std::string>& v) {
  std::string joined;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) joined += ',';
    joined += v[i];
  }
  w.string(joined);
}

Status LenientBase64Url::read(Value& v, Mode, std::optional<Bytes>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "a string"));
  out = lenient_base64url(v.as_string());
  return {};
}

Status LenientBase64Url::read(Reader& r, std::optional<Bytes>& out) {
  QV_ASSIGN_OR_RETURN(bool null, r.read_null());
  if (null) {
    out.reset();
    return {};
  }
  QV_ASSIGN_OR_RETURN(std::string_view s, r.read_string("a string"));
  out = lenient_base64url(s);
  return {};
}

void LenientBase64Url::write(Writer& w, const std::optional<Bytes>& b) {
  if (!b) {
    w.null();
    return;
  }
  w.string(encoding::base64url_encode_nopad(*b));
}

Status VaultTypeCodeCodec::read(Value& v, Mode m, VaultTypeCode& out) {
  return vault_type_codes().read(v, m, out);
}
Status VaultTypeCodeCodec::read(Reader& r, VaultTypeCode& out) {
  return vault_type_codes().read(r, out);
}
void VaultTypeCodeCodec::write(Writer& w, const VaultTypeCode& c) {
  vault_type_codes().write(w, c);
}

Status GroupStateCode::read(Value& v, Mode m, GroupState& out) {
  return group_state_codes().read(v, m, out);
}
Status GroupStateCode::read(Reader& r, GroupState& out) { return group_state_codes().read(r, out); }
void GroupStateCode::write(Writer& w, const GroupState& s) { group_state_codes().write(w, s); }

Status GroupTypeCode::read(Value& v, Mode m, GroupType& out) {
  return group_type_codes().read(v, m, out);
}
Status GroupTypeCode::read(Reader& r, GroupType& out) { return group_type_codes().read(r, out); }
void GroupTypeCode::write(Writer& w, const GroupType& t) { group_type_codes().write(w, t); }

Status OptionalGroupPreviews::read(Value& v, Mode m,
                                   std::optional<std::vector<GroupPreview>>& out) {
  return json::Codec<std::optional<std::vector<GroupPreview>>>::read(v, m, out);
}
Status OptionalGroupPreviews::read(Reader& r, std::optional<std::vector<GroupPreview>>& out) {
  return json::Codec<std::optional<std::vector<GroupPreview>>>::read(r, out);
}
void OptionalGroupPreviews::write(Writer& w, const std::optional<std::vector<GroupPreview>>& v) {
  json::Codec<std::optional<std::vector<GroupPreview>>>::write(w, v);
}

}  // namespace qv::sdk

namespace qv::json {

using namespace qv::sdk;

const Record<item_api::VaultAttributes>& Description<item_api::VaultAttributes>::get() {
  using V = item_api::VaultAttributes;
  static const auto r = Record<V>("VaultAttributes")
                            .field("uuid", &V::uuid)
                            .field("name", &V::name)
                            .field("desc", &V::description)
                            .field<VaultTypeCodeCodec>("type", &V::type)
                            .field("avatar", &V::avatar)
                            .field("color", &V::color);
  return r;
}

const Record<BillingTier>& Description<BillingTier>::get() {
  static const auto r = Record<BillingTier>("BillingTier")
                            .field("name", &BillingTier::name, {.presence = Presence::kDefault})
                            .field("guestsIncluded", &BillingTier::guests_included)
                            .field("membersIncluded", &BillingTier::members_included)
                            .field("features", &BillingTier::features);
  return r;
}

const UnitEnum<AccountType>& Description<AccountType>::get() {
  // kOther is written as the empty text, which reads back as kOther.
  static const auto e =
      UnitEnum<AccountType>("AccountType", {"I", "F", "B", ""}).catch_all(AccountType::kOther);
  return e;
}

const UnitEnum<AccessorType>& Description<AccessorType>::get() {
  static const UnitEnum<AccessorType> e("AccessorType", {"group", "user", "broker"});
  return e;
}

const Record<VaultAccessRecord>& Description<VaultAccessRecord>::get() {
  using V = VaultAccessRecord;
  static const auto r = Record<V>("VaultAccessRecord")
                            .field("vaultUuid", &V::vault_uuid)
                            .field("accessorType", &V::accessor_type)
                            .field("accessorUuid", &V::accessor_uuid)
                            .field("acl", &V::acl)
                            .field("leaseTimeout", &V::lease_timeout)
                            .field("vaultKeySN", &V::vault_key_sn)
                            .field("encryptedBy", &V::encrypted_by)
                            .field("encVaultKey", &V::enc_vault_key);
  return r;
}

const UnitEnum<ServerAllowedType>& Description<ServerAllowedType>::get() {
  static const auto e = UnitEnum<ServerAllowedType>("AllowedType", {"A", "P", "Unknown"})
                            .catch_all(ServerAllowedType::kUnknown);
  return e;
}

const UnitEnum<ServerAllowedRecipientType>& Description<ServerAllowedRecipientType>::get() {
  static const auto e =
      UnitEnum<ServerAllowedRecipientType>("AllowedRecipientType", {"E", "D", "Unknown"})
          .catch_all(ServerAllowedRecipientType::kUnknown);
  return e;
}

const Record<RecipientEmail>& Description<RecipientEmail>::get() {
  static const auto r = Record<RecipientEmail>("RecipientEmail")
                            .expecting("struct variant Recipient::Email")
                            .field("email", &RecipientEmail::email);
  return r;
}

const Record<RecipientDomain>& Description<RecipientDomain>::get() {
  static const auto r = Record<RecipientDomain>("RecipientDomain")
                            .expecting("struct variant Recipient::Domain")
                            .field("domain", &RecipientDomain::domain);
  return r;
}

const Internal<Recipient>& Description<Recipient>::get() {
  // The tag may come after the data; any tag text but "E" and "D" is kUnknown.
  static const Internal<Recipient> i =
      Internal<Recipient>("Recipient", "type", {"E", "D", "Unknown"})
          .names_only()
          .catch_all(2)
          .sequence_form();
  return i;
}

const UnitEnum<GroupMembershipRole>& Description<GroupMembershipRole>::get() {
  static const auto e =
      UnitEnum<GroupMembershipRole>("GroupMembershipRole", {"R", "A", "Unsupported"})
          .catch_all(GroupMembershipRole::kUnsupported);
  return e;
}

const Record<GroupMembership>& Description<GroupMembership>::get() {
  using M = GroupMembership;
  static const auto r = Record<M>("GroupMembership")
                            .field("groupUuid", &M::group_uuid)
                            .field("memberUuid", &M::member_uuid)
                            .field<Rfc3339Codec>("createdAt", &M::created_at)
                            .field<Rfc3339Codec>("updatedAt", &M::updated_at)
                            .field("version", &M::version)
                            .field<GroupStateCode>("state", &M::state)
                            .field("role", &M::role);
  return r;
}

const Record<GroupRecord>& Description<GroupRecord>::get() {
  using G = GroupRecord;
  static const auto r = Record<G>("GroupRecord")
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
  return r;
}

const UnitEnum<HashAlgorithm>& Description<HashAlgorithm>::get() {
  static const UnitEnum<HashAlgorithm> e("HashAlgorithm", {"SHA-256", "SHA-384", "SHA-512"});
  return e;
}

const Record<Fingerprint>& Description<Fingerprint>::get() {
  static const auto r = Record<Fingerprint>("Fingerprint")
                            .field("alg", &Fingerprint::alg)
                            .field("fingerprint", &Fingerprint::fingerprint);
  return r;
}

const Record<GroupPreview>& Description<GroupPreview>::get() {
  using G = GroupPreview;
  static const auto r = Record<G>("GroupPreview")
                            .field("uuid", &G::uuid)
                            .field<GroupStateCode>("state", &G::state)
                            .field<GroupTypeCode>("type", &G::type)
                            .field("name", &G::name)
                            .field("description", &G::description)
                            .field("avatar", &G::avatar)
                            .field("acl", &G::acl);
  return r;
}

}  // namespace qv::json
