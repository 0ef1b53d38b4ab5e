// File: qv/item_conversion/vault_group_policy.h
//
// Vaults, groups, the account's share policy and validated share recipients
// as the SDK hands them to the host, and the attribute lists of the vault
// and group requests.
//
//   auto overview = qv::item_conversion::sdk_vault_overview_from_model(std::move(vault));
//   // title "[Encrypted]" when the attributes could not be decrypted
//   auto attrs = qv::item_conversion::vault_get_attributes(params);  // {kAccessors} or {}
//   auto policy = qv::item_conversion::sdk_share_policy_from_server(server_policy);
//   // Internal "invalid item sharing duration" for 7200 seconds
#pragma once

#include "qv/item_api/item_records.h"
#include "qv/item_share_validation/share_validation.h"
#include "qv/result.h"
#include "qv/sdk/answers.h"
#include "qv/sdk/records.h"
#include "qv/sdk/sdk_error.h"
#include "qv/sdk/server_values.h"

#include <vector>

namespace qv::item_conversion {

// Title and description: "[Encrypted]" for both when the attributes were not
// decrypted, "[Malformed]" as the title when they have no name; an absent
// description is empty. Times outside the years -9999 to 9999 fail with
// Internal "failed to convert to UTC".
Result<sdk::VaultOverview, sdk::SdkError> sdk_vault_overview_from_model(
    item_api::ItemApiVault&& vault);

// The same placeholders; each access record converted in order (permission
// bits wider than 32 bits fail with Internal "u64 value exceeds u32::MAX").
Result<sdk::Vault, sdk::SdkError> sdk_vault_from_model(item_api::ItemApiVault&& vault);

// {kAccessors} when the host asked for the accessors, else none.
std::vector<sdk::VaultAttribute> vault_get_attributes(const sdk::VaultGetParams& params);
// {kVaultAccess} when the host asked for the vault permissions, else none.
std::vector<sdk::GroupAttribute> group_get_attributes(const sdk::GroupGetParams& params);

// Vault access entries converted as for vaults.
Result<sdk::Group, sdk::SdkError> sdk_group_from_k7_group(sdk::GroupRecord&& group);

// Checked in this order, each failure SdkError Internal: the two durations
// ("invalid item sharing duration": only 3600, 86400, 604800, 1209600 and
// 2592000 seconds), the share kinds ("unknown allowed share type"), the
// recipient kinds ("unknown allowed recipient type"), then the file part's
// kinds and durations.
Result<sdk::ItemShareAccountPolicy, sdk::SdkError> sdk_share_policy_from_server(
    const sdk::ShareItemPreflight& policy);

// The host's policy as share validation holds it.
item_share_validation::SharePolicy share_policy_from_sdk(const sdk::ItemShareAccountPolicy& policy);

// The host's policy in the account server's form, as share creation applies
// it: kinds as server codes, durations in seconds, the file part's absent
// durations absent.
sdk::ShareItemPreflight share_preflight_from_sdk(const sdk::ItemShareAccountPolicy& policy);

sdk::ValidRecipient sdk_recipient_from_validated(
    const item_share_validation::ValidRecipient& recipient);

}  // namespace qv::item_conversion
