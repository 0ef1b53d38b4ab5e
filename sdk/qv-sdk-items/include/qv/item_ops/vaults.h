// File: qv/item_ops/vaults.h
//
// Reading vaults rather than items: the listing of every vault the account
// can reach (optionally with each vault's decrypted attributes), and one
// vault's overview with its attributes and, on request, its accessors.
//
//   QV_ASSIGN_OR_RETURN(std::vector<ListedVault> vaults, item_api_list_vaults(api, true));
//   for (const ListedVault& v : vaults) show(v.summary.id, v.details->name);
//
//   const VaultAttribute wanted[] = {VaultAttribute::kAccessors};
//   QV_ASSIGN_OR_RETURN(VaultOverview o, item_api_retrieve_vault_overview(wanted, api, id));
//
// The listing refreshes the vault access cache with every listed vault's
// encrypted vault key; one failing vault fails the whole listing (entries
// cached before the failure stay). The overview does not use the cache.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qv/item_api/item_api_error.h"
#include "qv/item_api/item_records.h"
#include "qv/item_ops/item_api_client.h"
#include "qv/k7_routes/vault.h"
#include "qv/result.h"
#include "qv/shared_string.h"

namespace qv::item_ops {

// One vault's plain values, from its account-server record.
struct VaultSummary {
  SharedString id;
  std::int64_t created_at = 0;  // Unix seconds
  std::int64_t updated_at = 0;
  std::uint32_t attribute_version = 0;
  std::uint32_t content_version = 0;
  std::uint32_t active_item_count = 0;
  item_api::VaultTypeCode type = item_api::VaultTypeCode::kOther;
};
// The identifier is shared, the times converted, the rest copied. Cannot fail.
VaultSummary vault_summary_from_record(const k7_routes::VaultMetadataResponse& record);

// The vault kind of an account-server type code: P, E, T and U are the four
// kinds the SDK names, every other code kOther.
item_api::VaultKind vault_kind_of(item_api::VaultTypeCode code);

// The vault as the conversions to the SDK's records take it.
item_api::ItemApiVault item_api_vault_of(
    const VaultSummary& summary, std::optional<item_api::VaultAttributes> details,
    std::optional<std::vector<item_api::VaultAccessRecord>> access = std::nullopt);

struct ListedVault {
  VaultSummary summary;
  std::optional<item_api::VaultAttributes> details;  // when asked for
};

// GET api/v1/vaults?attrs=combined-access; the vaults in byte-wise order of
// their identifiers, a vault listed twice once (the later record). With
// details, every vault is unlocked with one keychain ("unlocking vaults when
// listing vaults: " + the cause) and its attributes decrypted ("error
// decrypting vault overview when listing vaults") and read ("error
// deserializing vault overview when listing vaults"; null included).
Result<std::vector<ListedVault>, ItemApiError> item_api_list_vaults(ItemApiClient& api,
                                                                    bool decrypt_details);

struct VaultOverview {
  std::optional<std::vector<item_api::VaultAccessRecord>> access;  // as the server sent it
  VaultSummary summary;
  std::optional<item_api::VaultAttributes> details;  // none: the attributes were null
};

// GET api/v3/vault/{vault} with `wanted` and "combined-access" (added at the
// end when missing). Type code "D" is bad input "ID does not correspond to a
// vault"; "combined access field is missing"; "unlocking vault when
// retrieving item: " + the cause; "error decrypting vault overview when
// retrieving item"; "error deserialzing vault overview when retrieving item"
// (the host sees this text as it is, typo included).
Result<VaultOverview, ItemApiError> item_api_retrieve_vault_overview(
    std::span<const k7_routes::VaultAttribute> wanted, ItemApiClient& api,
    const SharedString& vault_id);

}  // namespace qv::item_ops
