// Vaults, groups, share policies and recipients as the host receives them.
#include "qv/item_conversion/vault_group_policy.h"

#include <gtest/gtest.h>

namespace qv::item_conversion {
namespace {

using item_api::ItemApiVault;
using item_api::VaultAttributes;
using item_api::VaultKind;

// Builds a vault in which just the attributes and the kind vary. The update time, 253402300799, is
// the last second of the year 9999 in UTC, so a conversion of this vault also runs at the upper
// limit of the time range unless the test overwrites it.
ItemApiVault vault(std::optional<VaultAttributes> attributes,
                   VaultKind kind = VaultKind::kPersonal) {
  ItemApiVault v;
  v.id = SharedString::copy_of("vlt");
  v.attributes = std::move(attributes);
  v.type = kind;
  v.active_item_count = 3;
  v.content_version = 4;
  v.attribute_version = 5;
  v.created_at = 0;
  v.updated_at = 253'402'300'799;
  return v;
}

// Takes the acl as a 64-bit number, as the record stores it, so that a test can pass a value that
// no longer fits the host's permissions. The vault identifier equals the one set by vault().
sdk::VaultAccessRecord access(sdk::AccessorType type, std::uint64_t acl) {
  sdk::VaultAccessRecord r;
  r.vault_uuid = SharedString::copy_of("vlt");
  r.accessor_uuid = SharedString::copy_of("acc");
  r.accessor_type = type;
  r.acl = acl;
  return r;
}

// The two placeholder titles tell different states apart: attributes that are absent altogether
// give "[Encrypted]" for both texts, while attributes that are present but lack a name give
// "[Malformed]". A missing description alone is no error and becomes an empty string.
TEST(VaultConversion, PlaceholdersTypesAndTimes) {
  struct Case {
    std::optional<VaultAttributes> attributes;
    VaultKind kind;
    const char* title;
    const char* description;
    sdk::VaultType type;
  };
  // The second row shows that the two texts are filled independently: the name is missing, yet the
  // description "d" is kept. The last row maps a kind the host has no type for to kUnsupported
  // instead of failing the conversion.
  const Case kCases[] = {
      {std::nullopt, VaultKind::kEveryone, "[Encrypted]", "[Encrypted]", sdk::VaultType::kEveryone},
      {VaultAttributes{std::nullopt, "d"}, VaultKind::kTransfer, "[Malformed]", "d",
       sdk::VaultType::kTransfer},
      {VaultAttributes{std::nullopt, std::nullopt}, VaultKind::kUserCreated, "[Malformed]", "",
       sdk::VaultType::kUserCreated},
      {VaultAttributes{"Name", std::nullopt}, VaultKind::kOther, "Name", "",
       sdk::VaultType::kUnsupported},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    // The overview and the full vault are converted from equal inputs and must agree on title,
    // description and type, so a change to one conversion has to be made in the other as well.
    auto o = sdk_vault_overview_from_model(vault(c.attributes, c.kind));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->title, c.title);
    EXPECT_EQ(o->description, c.description);
    EXPECT_EQ(o->vault_type, c.type);
    auto v = sdk_vault_from_model(vault(c.attributes, c.kind));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->title, c.title);
    EXPECT_EQ(v->description, c.description);
    EXPECT_EQ(v->vault_type, c.type);
  }

  auto o = sdk_vault_overview_from_model(vault(VaultAttributes{"N", "D"})).value();
  EXPECT_EQ(o.id.view(), "vlt");
  EXPECT_EQ(o.active_item_count, 3u);
  EXPECT_EQ(o.content_version, 4u);
  EXPECT_EQ(o.attribute_version, 5u);
  EXPECT_EQ(o.created_at.year, 1970);
  EXPECT_EQ(o.updated_at.year, 9999);

  // Both values lie one second outside the accepted range. 253402300800 is the first second of the
  // year 10000, and -377705116801 is the second before the year -9999 begins. Since created_at
  // stays 0, the error can come only from updated_at.
  for (std::int64_t bad : {std::int64_t{253'402'300'800}, std::int64_t{-377'705'116'801}}) {
    ItemApiVault late = vault(std::nullopt);
    late.updated_at = bad;
    auto failed = sdk_vault_overview_from_model(std::move(late));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "failed to convert to UTC");
  }
}

TEST(VaultConversion, AccessListsAndWidePermissions) {
  // A vault without an access list converts to an absent list, not to an empty one, so the host
  // can tell "not asked for" from "nobody".
  ItemApiVault without = vault(std::nullopt);
  EXPECT_FALSE(sdk_vault_from_model(std::move(without)).value().access.has_value());

  // 0xFFFFFFFF is the largest acl that fits 32 bits and must still be accepted. The order of the
  // entries is kept, which the indexed checks below rely on.
  ItemApiVault with = vault(std::nullopt);
  with.access = std::vector{access(sdk::AccessorType::kGroup, 7),
                            access(sdk::AccessorType::kUser, 0xFFFF'FFFFu)};
  auto v = sdk_vault_from_model(std::move(with)).value();
  ASSERT_TRUE(v.access);
  ASSERT_EQ(v.access->size(), 2u);
  EXPECT_EQ((*v.access)[0].accessor_type, sdk::VaultAccessorType::kGroup);
  EXPECT_EQ((*v.access)[0].permissions, 7u);
  EXPECT_EQ((*v.access)[1].accessor_type, sdk::VaultAccessorType::kUser);

  // 0x100000000 is one more than 32 bits can hold. Cut down to 32 bits it would read as 0, that
  // is, no permissions, so the whole vault fails with an internal error instead.
  ItemApiVault wide = vault(std::nullopt);
  wide.access = std::vector{access(sdk::AccessorType::kBroker, 0x1'0000'0000u)};
  auto failed = sdk_vault_from_model(std::move(wide));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), sdk::SdkErrorKind::kInternal);
}

TEST(GroupConversion, FieldsAccessAndAttributeLists) {
  // Makes a fresh record on each call, because the conversion is handed its record by move and a
  // shared one could not be relied on afterwards.
  const auto record = [] {
    sdk::GroupRecord g;
    g.uuid = SharedString::copy_of("grp");
    g.name = "Team";
    g.description = "all";
    g.type = sdk::GroupType::kTeamMembers;
    g.state = sdk::GroupState::kUnsupported;
    return g;
  };
  auto plain = sdk_group_from_k7_group(record()).value();
  EXPECT_EQ(plain.id.view(), "grp");
  EXPECT_EQ(plain.title, "Team");
  EXPECT_EQ(plain.description, "all");
  EXPECT_EQ(plain.group_type, sdk::GroupType::kTeamMembers);
  EXPECT_EQ(plain.state, sdk::GroupState::kUnsupported);
  EXPECT_FALSE(plain.vault_access.has_value());
  sdk::GroupRecord g = record();
  g.vault_access = std::vector{access(sdk::AccessorType::kGroup, 1)};
  auto with = sdk_group_from_k7_group(std::move(g)).value();
  ASSERT_TRUE(with.vault_access);
  EXPECT_EQ(with.vault_access->at(0).vault_uuid, "vlt");

  // A parameter left at its default asks for nothing, just as false does. Each flag set to true
  // adds exactly one attribute to the request.
  EXPECT_TRUE(vault_get_attributes({}).empty());
  EXPECT_TRUE(vault_get_attributes({false}).empty());
  EXPECT_EQ(vault_get_attributes({true}), std::vector{sdk::VaultAttribute::kAccessors});
  EXPECT_TRUE(group_get_attributes({false}).empty());
  EXPECT_EQ(group_get_attributes({true}), std::vector{sdk::GroupAttribute::kVaultAccess});
  EXPECT_EQ(sdk::to_text(sdk::VaultAttribute::kAccessors), "accessors");
  EXPECT_EQ(sdk::to_text(sdk::VaultAttribute::kCombinedAccess), "combined-access");
  EXPECT_EQ(sdk::to_text(sdk::GroupAttribute::kVaultAccess), "vault-access");
  EXPECT_EQ(sdk::to_text(sdk::GroupAttribute::kPubKey), "pubkey");
}

// A policy that passes every check, so that a test can change one part and know that this part
// caused the failure. The expiries are in seconds: 2592000 is 30 * 86400, thirty days, and 3600 is
// one hour. The file part's own expiries, types and recipient types stay unset.
sdk::ShareItemPreflight server_policy() {
  sdk::ShareItemPreflight p;
  p.max_expiry = 2'592'000;
  p.default_expiry = 3600;
  p.allowed_types = {sdk::ServerAllowedType::kPublic, sdk::ServerAllowedType::kAuthenticated};
  p.allowed_recipient_types = {sdk::ServerAllowedRecipientType::kDomain};
  p.max_views = 9;
  p.files.allowed = true;
  p.files.max_size = 0xFFFF'FFFFu;
  p.files.max_views = 2;
  return p;
}

TEST(SharePolicyConversion, FromTheServerInRuleOrder) {
  auto ok = sdk_share_policy_from_server(server_policy()).value();
  EXPECT_EQ(ok.max_expiry, sdk::ItemShareDuration::kThirtyDays);
  EXPECT_EQ(ok.default_expiry, sdk::ItemShareDuration::kOneHour);
  EXPECT_EQ(ok.allowed_types,
            (std::vector{sdk::AllowedType::kPublic, sdk::AllowedType::kAuthenticated}));
  EXPECT_EQ(ok.allowed_recipient_types, std::vector{sdk::AllowedRecipientType::kDomain});
  EXPECT_EQ(ok.max_views, 9u);
  EXPECT_TRUE(ok.files.allowed);
  EXPECT_EQ(ok.files.max_size, 0xFFFF'FFFFu);
  // File limits that the server left out stay absent. They are not filled in from the account-wide
  // values, which are set in this policy.
  EXPECT_FALSE(ok.files.allowed_types.has_value());
  EXPECT_FALSE(ok.files.max_expiry.has_value());
  EXPECT_FALSE(ok.files.default_expiry.has_value());
  EXPECT_EQ(ok.files.max_views, 2u);

  using Edit = void (*)(sdk::ShareItemPreflight&);
  // The edits capture nothing, so each generic lambda converts to this plain function pointer,
  // which also fixes the type of its auto parameter.
  struct Case {
    Edit edit;
    const char* message;
  };
  // A duration must equal one of the known steps exactly and is not rounded: 7200 lies between one
  // hour and one day, 3599 is one second short of an hour and 86401 one second over a day, and all
  // three are refused.
  const Case kCases[] = {
      {[](auto& p) { p.max_expiry = 7200; }, "invalid item sharing duration"},
      {[](auto& p) { p.default_expiry = 3599; }, "invalid item sharing duration"},
      // The durations are checked before the kinds.
      {[](auto& p) {
         p.default_expiry = 0;
         p.allowed_types.push_back(sdk::ServerAllowedType::kUnknown);
       },
       "invalid item sharing duration"},
      {[](auto& p) { p.allowed_types.push_back(sdk::ServerAllowedType::kUnknown); },
       "unknown allowed share type"},
      {[](auto& p) {
         p.allowed_recipient_types.push_back(sdk::ServerAllowedRecipientType::kUnknown);
       },
       "unknown allowed recipient type"},
      {[](auto& p) {
         // In the file part the order is the other way round: the kinds are checked before the
         // durations. Both values here are bad, and the message names the share type, not the
         // duration.
         p.files.allowed_types = std::vector{sdk::ServerAllowedType::kUnknown};
         p.files.max_expiry = 1;
       },
       "unknown allowed share type"},
      {[](auto& p) {
         p.files.allowed_recipient_types = std::vector{sdk::ServerAllowedRecipientType::kUnknown};
       },
       "unknown allowed recipient type"},
      {[](auto& p) { p.files.default_expiry = 86'401; }, "invalid item sharing duration"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    // Each case starts from a new policy, so an edit never carries over into the next case.
    sdk::ShareItemPreflight p = server_policy();
    c.edit(p);
    auto failed = sdk_share_policy_from_server(p);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), sdk::SdkErrorKind::kInternal);
    EXPECT_EQ(failed.error().message(), c.message);
  }

  // 604800 is 7 * 86400 and 1209600 is 14 * 86400. Each duration is mapped by itself, without
  // comparing the default with the maximum.
  sdk::ShareItemPreflight files = server_policy();
  files.files.max_expiry = 604'800;
  files.files.default_expiry = 1'209'600;
  files.files.allowed_recipient_types = std::vector{sdk::ServerAllowedRecipientType::kEmail};
  auto with_files = sdk_share_policy_from_server(files).value();
  EXPECT_EQ(with_files.files.max_expiry, sdk::ItemShareDuration::kSevenDays);
  EXPECT_EQ(with_files.files.default_expiry, sdk::ItemShareDuration::kFourteenDays);
  EXPECT_EQ(with_files.files.allowed_recipient_types,
            std::vector{sdk::AllowedRecipientType::kEmail});
}

// The host's policy in the server's form reads back as the same policy,
// with and without the file part's own limits.
TEST(SharePolicyConversion, ToTheServerFormAndBack) {
  sdk::ItemShareAccountPolicy p = sdk_share_policy_from_server(server_policy()).value();
  EXPECT_EQ(sdk_share_policy_from_server(share_preflight_from_sdk(p)).value(), p);
  // Limits that are absent in the host's policy must be absent in the server's form too, rather
  // than sent as zero or as an empty list.
  const sdk::ShareItemPreflight bare = share_preflight_from_sdk(p);
  EXPECT_FALSE(bare.files.max_expiry);
  EXPECT_FALSE(bare.files.allowed_types);
  // Sets the four file limits that server_policy() leaves out, so the second round trip covers the
  // optional fields with values in them.
  p.files.max_expiry = sdk::ItemShareDuration::kSevenDays;
  p.files.default_expiry = sdk::ItemShareDuration::kOneDay;
  p.files.allowed_types = std::vector{sdk::AllowedType::kAuthenticated};
  p.files.allowed_recipient_types = std::vector{sdk::AllowedRecipientType::kEmail};
  const sdk::ShareItemPreflight server = share_preflight_from_sdk(p);
  // Looks at the server's form directly, because two mapping mistakes that cancel each other out
  // would still pass the round trip.
  EXPECT_EQ(server.files.max_expiry, 604'800u);
  EXPECT_EQ(server.files.allowed_types, std::vector{sdk::ServerAllowedType::kAuthenticated});
  EXPECT_EQ(sdk_share_policy_from_server(server).value(), p);
}

TEST(SharePolicyConversion, ToValidationAndRecipientsBack) {
  // The account's max_views and the file part's max_expiry and recipient types are left unset on
  // purpose, to check how absence is carried over.
  sdk::ItemShareAccountPolicy p;
  p.max_expiry = sdk::ItemShareDuration::kSevenDays;
  p.default_expiry = sdk::ItemShareDuration::kOneDay;
  p.allowed_types = {sdk::AllowedType::kAuthenticated};
  p.allowed_recipient_types = {sdk::AllowedRecipientType::kEmail,
                               sdk::AllowedRecipientType::kDomain};
  p.files.allowed = true;
  p.files.max_size = 100;
  p.files.default_expiry = sdk::ItemShareDuration::kOneHour;
  p.files.allowed_types = std::vector{sdk::AllowedType::kPublic};
  const auto v = share_policy_from_sdk(p);
  using item_share_validation::AllowedRecipientType;
  using item_share_validation::AllowedType;
  EXPECT_EQ(v.max_expiry, 604'800u);
  EXPECT_EQ(v.default_expiry, 86'400u);
  EXPECT_FALSE(v.max_views.has_value());
  EXPECT_EQ(v.allowed_types, std::vector{AllowedType::Authenticated});
  EXPECT_EQ(v.allowed_recipient_types,
            (std::vector{AllowedRecipientType::Email, AllowedRecipientType::Domain}));
  EXPECT_TRUE(v.files.allowed);
  EXPECT_EQ(v.files.max_size, 100u);
  // The validation form holds the file expiries as a flag beside a number, not as an optional. A
  // reader must test the flag first; the number counts only when the flag is set, as with the 3600
  // seconds below.
  EXPECT_FALSE(v.files.has_max_expiry);
  EXPECT_TRUE(v.files.has_default_expiry);
  EXPECT_EQ(v.files.default_expiry, 3600u);
  EXPECT_EQ(v.files.allowed_types, std::vector{AllowedType::Public});
  EXPECT_FALSE(v.files.allowed_recipient_types.has_value());

  using VR = item_share_validation::ValidRecipient;
  // The validated form is one struct with a kind tag and a text. The host gets a variant instead,
  // so the tag has to select the matching alternative while the text passes through unchanged.
  EXPECT_EQ(sdk_recipient_from_validated(VR{VR::Kind::Email, "a@b.example"}),
            sdk::ValidRecipient(sdk::EmailRecipient{"a@b.example"}));
  EXPECT_EQ(sdk_recipient_from_validated(VR{VR::Kind::Domain, "b.example"}),
            sdk::ValidRecipient(sdk::DomainRecipient{"b.example"}));
}

}  // namespace
}  // namespace qv::item_conversion
