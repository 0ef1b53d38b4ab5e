/*
 * Converts vaults, groups and item share policies between the server's records, the SDK's public
 * types and the types used for share validation. Conversions from server data can fail, since the
 * server may send values that the SDK types cannot express; one such value rejects the whole
 * result. Conversions that start from SDK policies have no failure path. Small helpers translate
 * single enumerations and lists, and the public functions put them together field by field.
 */
#include "qv/item_conversion/vault_group_policy.h"

#include "qv/item_conversion/conversion_helpers.h"
#include "qv/item_conversion/sdk_item.h"

#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace qv::item_conversion {

namespace {

using item_api::ItemApiVault;

// Placeholders shown to users in place of text: the first when a vault has no readable attributes,
// the second when the attributes are there but lack a name.
constexpr std::string_view kEncrypted = "[Encrypted]";
constexpr std::string_view kMalformed = "[Malformed]";

// A missing description is normal and becomes an empty string, whereas a missing name is marked.
// Attributes without either give "[Malformed]" and "". The strings are moved out, so attributes is
// spent afterwards.
void title_and_description(std::optional<item_api::VaultAttributes>&& attributes,
                           std::string& title, std::string& description) {
  if (!attributes) {
    title = kEncrypted;
    description = kEncrypted;
    return;
  }
  title = attributes->name ? std::move(*attributes->name) : std::string(kMalformed);
  description = attributes->description ? std::move(*attributes->description) : std::string();
}

sdk::VaultType vault_type_of(item_api::VaultKind kind) {
  switch (kind) {
    case item_api::VaultKind::kPersonal:
      return sdk::VaultType::kPersonal;
    case item_api::VaultKind::kEveryone:
      return sdk::VaultType::kEveryone;
    case item_api::VaultKind::kTransfer:
      return sdk::VaultType::kTransfer;
    case item_api::VaultKind::kUserCreated:
      return sdk::VaultType::kUserCreated;
    // Kinds unknown to the SDK are passed on as unsupported, so one odd vault does not make the
    // conversion fail.
    case item_api::VaultKind::kOther:
      return sdk::VaultType::kUnsupported;
  }
  return sdk::VaultType::kUnsupported;
}

// Unset stays unset and an empty list stays empty, so a caller can tell "not asked for" from "no
// accessors". One record that cannot be converted fails the whole list.
Result<std::optional<std::vector<sdk::VaultAccess>>, sdk::SdkError> accessors_of(
    const std::optional<std::vector<sdk::VaultAccessRecord>>& records) {
  if (!records) return std::optional<std::vector<sdk::VaultAccess>>();
  std::vector<sdk::VaultAccess> out;
  out.reserve(records->size());
  for (const sdk::VaultAccessRecord& r : *records) {
    QV_ASSIGN_OR_RETURN(sdk::VaultAccess a, vault_access_from_record(r));
    out.push_back(std::move(a));
  }
  return std::optional<std::vector<sdk::VaultAccess>>(std::move(out));
}

// Only an exact match counts, with no rounding to the nearest choice: 86400 seconds gives kOneDay,
// 86401 gives nothing. A new ItemShareDuration value must be added to this list, or policies using
// it will be rejected.
std::optional<sdk::ItemShareDuration> exact_duration(std::int64_t seconds) {
  using D = sdk::ItemShareDuration;
  for (D d : {D::kOneHour, D::kOneDay, D::kSevenDays, D::kFourteenDays, D::kThirtyDays}) {
    if (sdk::seconds(d) == seconds) return d;
  }
  return std::nullopt;
}

Result<sdk::ItemShareDuration, sdk::SdkError> duration_of(std::uint32_t seconds) {
  auto d = exact_duration(seconds);
  if (!d) return Err(sdk::SdkError::internal("invalid item sharing duration"));
  return *d;
}

// An unknown type is an error and is not skipped, so the caller does not see a shortened list that
// looks complete. Order and duplicates are kept.
Result<std::vector<sdk::AllowedType>, sdk::SdkError> share_types_of(
    const std::vector<sdk::ServerAllowedType>& types) {
  std::vector<sdk::AllowedType> out;
  out.reserve(types.size());
  for (sdk::ServerAllowedType t : types) {
    switch (t) {
      case sdk::ServerAllowedType::kAuthenticated:
        out.push_back(sdk::AllowedType::kAuthenticated);
        break;
      case sdk::ServerAllowedType::kPublic:
        out.push_back(sdk::AllowedType::kPublic);
        break;
      case sdk::ServerAllowedType::kUnknown:
        return Err(sdk::SdkError::internal("unknown allowed share type"));
    }
  }
  return out;
}

Result<std::vector<sdk::AllowedRecipientType>, sdk::SdkError> recipient_types_of(
    const std::vector<sdk::ServerAllowedRecipientType>& types) {
  std::vector<sdk::AllowedRecipientType> out;
  out.reserve(types.size());
  for (sdk::ServerAllowedRecipientType t : types) {
    switch (t) {
      case sdk::ServerAllowedRecipientType::kEmail:
        out.push_back(sdk::AllowedRecipientType::kEmail);
        break;
      case sdk::ServerAllowedRecipientType::kDomain:
        out.push_back(sdk::AllowedRecipientType::kDomain);
        break;
      // Refused for the whole list, in the same way as an unknown share type.
      case sdk::ServerAllowedRecipientType::kUnknown:
        return Err(sdk::SdkError::internal("unknown allowed recipient type"));
    }
  }
  return out;
}

// Everything other than kAuthenticated becomes Public, so a new sdk::AllowedType value needs a
// branch of its own here and in server_types.
std::vector<item_share_validation::AllowedType> validation_types(
    const std::vector<sdk::AllowedType>& types) {
  std::vector<item_share_validation::AllowedType> out;
  out.reserve(types.size());
  for (sdk::AllowedType t : types) {
    out.push_back(t == sdk::AllowedType::kAuthenticated
                      ? item_share_validation::AllowedType::Authenticated
                      : item_share_validation::AllowedType::Public);
  }
  return out;
}

// A two-way choice again: whatever is not kEmail is taken as a domain, here and in
// server_recipient_types.
std::vector<item_share_validation::AllowedRecipientType> validation_recipient_types(
    const std::vector<sdk::AllowedRecipientType>& types) {
  std::vector<item_share_validation::AllowedRecipientType> out;
  out.reserve(types.size());
  for (sdk::AllowedRecipientType t : types) {
    out.push_back(t == sdk::AllowedRecipientType::kEmail
                      ? item_share_validation::AllowedRecipientType::Email
                      : item_share_validation::AllowedRecipientType::Domain);
  }
  return out;
}

}  // namespace

// Uses up the vault. The timestamps are converted last and can fail, and by then the id and
// attributes have been moved out, so the vault must not be used again after an error either.
Result<sdk::VaultOverview, sdk::SdkError> sdk_vault_overview_from_model(ItemApiVault&& vault) {
  sdk::VaultOverview out;
  title_and_description(std::move(vault.attributes), out.title, out.description);
  out.vault_type = vault_type_of(vault.type);
  out.active_item_count = vault.active_item_count;
  out.content_version = vault.content_version;
  out.attribute_version = vault.attribute_version;
  out.id = std::move(vault.id);
  QV_ASSIGN_OR_RETURN(out.created_at, utc_date_time_from_unix_secs(vault.created_at));
  QV_ASSIGN_OR_RETURN(out.updated_at, utc_date_time_from_unix_secs(vault.updated_at));
  return out;
}

// Adds the accessors and, unlike the overview, carries no timestamps.
Result<sdk::Vault, sdk::SdkError> sdk_vault_from_model(ItemApiVault&& vault) {
  sdk::Vault out;
  // Done first: it is the only step that can fail, and it only reads the vault, so an error
  // returns before anything has been moved out.
  QV_ASSIGN_OR_RETURN(out.access, accessors_of(vault.access));
  out.id = std::move(vault.id);
  title_and_description(std::move(vault.attributes), out.title, out.description);
  out.vault_type = vault_type_of(vault.type);
  out.active_item_count = vault.active_item_count;
  out.content_version = vault.content_version;
  out.attribute_version = vault.attribute_version;
  return out;
}

// Lists the extra data to ask the server for. An unset flag counts as false and gives an empty
// list; this ties in with accessors_of, which keeps access unset when no records came back.
std::vector<sdk::VaultAttribute> vault_get_attributes(const sdk::VaultGetParams& params) {
  if (params.accessors.value_or(false)) return {sdk::VaultAttribute::kAccessors};
  return {};
}

// The same rule for groups: only an explicit true asks for vault access.
std::vector<sdk::GroupAttribute> group_get_attributes(const sdk::GroupGetParams& params) {
  if (params.vault_permissions.value_or(false)) return {sdk::GroupAttribute::kVaultAccess};
  return {};
}

Result<sdk::Group, sdk::SdkError> sdk_group_from_k7_group(sdk::GroupRecord&& group) {
  sdk::Group out;
  // Converted before the moves below, so a failure leaves the group record intact.
  QV_ASSIGN_OR_RETURN(out.vault_access, accessors_of(group.vault_access));
  out.id = std::move(group.uuid);
  out.title = std::move(group.name);
  out.description = std::move(group.description);
  out.group_type = group.type;
  out.state = group.state;
  return out;
}

// Every duration must be one of the fixed SDK choices and every type must be known, or the policy
// as a whole is refused. Optional file settings are converted only when present; an absent one
// stays absent, so later code can still tell it from a set value.
Result<sdk::ItemShareAccountPolicy, sdk::SdkError> sdk_share_policy_from_server(
    const sdk::ShareItemPreflight& policy) {
  sdk::ItemShareAccountPolicy out;
  QV_ASSIGN_OR_RETURN(out.max_expiry, duration_of(policy.max_expiry));
  QV_ASSIGN_OR_RETURN(out.default_expiry, duration_of(policy.default_expiry));
  QV_ASSIGN_OR_RETURN(out.allowed_types, share_types_of(policy.allowed_types));
  QV_ASSIGN_OR_RETURN(out.allowed_recipient_types,
                      recipient_types_of(policy.allowed_recipient_types));
  // The record reads the size as 32 bits already, so it always fits.
  const sdk::ShareItemPreflightFiles& files = policy.files;
  out.files.max_size = files.max_size;
  if (files.allowed_types) {
    QV_ASSIGN_OR_RETURN(out.files.allowed_types, share_types_of(*files.allowed_types));
  }
  if (files.allowed_recipient_types) {
    QV_ASSIGN_OR_RETURN(out.files.allowed_recipient_types,
                        recipient_types_of(*files.allowed_recipient_types));
  }
  if (files.max_expiry) {
    QV_ASSIGN_OR_RETURN(out.files.max_expiry, duration_of(*files.max_expiry));
  }
  if (files.default_expiry) {
    QV_ASSIGN_OR_RETURN(out.files.default_expiry, duration_of(*files.default_expiry));
  }
  out.max_views = policy.max_views;
  out.files.allowed = files.allowed;
  out.files.max_views = files.max_views;
  return out;
}

// Flattens the SDK policy for validation, turning durations back into seconds.
item_share_validation::SharePolicy share_policy_from_sdk(
    const sdk::ItemShareAccountPolicy& policy) {
  item_share_validation::SharePolicy out;
  out.max_expiry = sdk::seconds(policy.max_expiry);
  out.default_expiry = sdk::seconds(policy.default_expiry);
  out.max_views = policy.max_views;
  out.allowed_types = validation_types(policy.allowed_types);
  out.allowed_recipient_types = validation_recipient_types(policy.allowed_recipient_types);
  const sdk::ItemShareFiles& files = policy.files;
  out.files.allowed = files.allowed;
  out.files.max_size = files.max_size;
  if (files.allowed_types) out.files.allowed_types = validation_types(*files.allowed_types);
  if (files.allowed_recipient_types)
    out.files.allowed_recipient_types = validation_recipient_types(*files.allowed_recipient_types);
  // Here an optional expiry becomes a flag and a number. The 0 is only a filler when the flag is
  // false, so readers must check the flag first: unset gives false and 0, one hour gives true and
  // 3600.
  out.files.has_max_expiry = files.max_expiry.has_value();
  out.files.max_expiry = files.max_expiry ? sdk::seconds(*files.max_expiry) : 0;
  out.files.has_default_expiry = files.default_expiry.has_value();
  out.files.default_expiry = files.default_expiry ? sdk::seconds(*files.default_expiry) : 0;
  out.files.max_views = files.max_views;
  return out;
}

namespace {

// The SDK type has no unknown value, so unlike share_types_of this direction needs no error
// result.
std::vector<sdk::ServerAllowedType> server_types(const std::vector<sdk::AllowedType>& types) {
  std::vector<sdk::ServerAllowedType> out;
  out.reserve(types.size());
  for (sdk::AllowedType t : types)
    out.push_back(t == sdk::AllowedType::kAuthenticated ? sdk::ServerAllowedType::kAuthenticated
                                                        : sdk::ServerAllowedType::kPublic);
  return out;
}

std::vector<sdk::ServerAllowedRecipientType> server_recipient_types(
    const std::vector<sdk::AllowedRecipientType>& types) {
  std::vector<sdk::ServerAllowedRecipientType> out;
  out.reserve(types.size());
  for (sdk::AllowedRecipientType t : types)
    out.push_back(t == sdk::AllowedRecipientType::kEmail
                      ? sdk::ServerAllowedRecipientType::kEmail
                      : sdk::ServerAllowedRecipientType::kDomain);
  return out;
}

}  // namespace

// The reverse of sdk_share_policy_from_server: a policy that passed through that function comes
// back with the same types, seconds and view limits. A field added to one of the two has to be
// added to the other, or it is lost on the way.
sdk::ShareItemPreflight share_preflight_from_sdk(const sdk::ItemShareAccountPolicy& policy) {
  sdk::ShareItemPreflight out;
  out.allowed_types = server_types(policy.allowed_types);
  out.allowed_recipient_types = server_recipient_types(policy.allowed_recipient_types);
  out.max_expiry = sdk::seconds(policy.max_expiry);
  out.default_expiry = sdk::seconds(policy.default_expiry);
  out.max_views = policy.max_views;
  const sdk::ItemShareFiles& files = policy.files;
  out.files.allowed = files.allowed;
  out.files.max_size = files.max_size;
  if (files.allowed_types) out.files.allowed_types = server_types(*files.allowed_types);
  if (files.allowed_recipient_types)
    out.files.allowed_recipient_types = server_recipient_types(*files.allowed_recipient_types);
  // Left unset when the SDK policy has none, in contrast to share_policy_from_sdk; a 0 here would
  // read as a real limit.
  if (files.max_expiry) out.files.max_expiry = sdk::seconds(*files.max_expiry);
  if (files.default_expiry) out.files.default_expiry = sdk::seconds(*files.default_expiry);
  out.files.max_views = files.max_views;
  return out;
}

sdk::ValidRecipient sdk_recipient_from_validated(
    const item_share_validation::ValidRecipient& recipient) {
  switch (recipient.kind) {
    case item_share_validation::ValidRecipient::Kind::Email:
      return sdk::EmailRecipient{recipient.text};
    case item_share_validation::ValidRecipient::Kind::Domain:
      // Leaves the switch for the return below, which thus serves domains and also gives the
      // function a result on every path.
      break;
  }
  return sdk::DomainRecipient{recipient.text};
}

}  // namespace qv::item_conversion
