// File: qv/item_ops/vault_create.h
//
// Creating a vault for the signed-in account: the account's identity, the
// creation preflight (which groups must, and which may, reach the vault),
// the account's own keyset and the groups' public keys are gathered, the new
// vault is built in memory (vault_creation::create_vault) and posted once.
//
//   QV_ASSIGN_OR_RETURN(vault_creation::VaultCreationRequest vault,
//                       item_api_create_vault(api, "Work", std::nullopt, false));
//   // vault.uuid is the new vault's id
//
// Nothing is written on the server before the final POST, so a failure
// earlier leaves no vault behind. The access cache is not told about the new
// vault.
#pragma once

#include "qv/item_api/item_api_error.h"
#include "qv/item_ops/item_api_client.h"
#include "qv/json/describe.h"
#include "qv/k7_routes/broker.h"
#include "qv/result.h"
#include "qv/shared_string.h"
#include "qv/vault_creation/vault_creation.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::item_ops {

// The answer of GET api/v1/vault/preflight/create?type=U. Only the two group
// lists are used; the other two members are read and not used.
struct VaultCreationPreflightData {
  std::vector<SharedString> mandatory_group_uuids;
  std::vector<SharedString> admin_group_uuids;
  bool enable_admin_groups_by_default = false;
  std::optional<k7_routes::PreflightIconSet> icon_set;
};

// Requests, in order: GET api/v3/account?attrs=me (failures in the context
// "performing an account operation"), the preflight ("performing a vault
// operation"), the account's keysets (once per client), each mandatory
// group, each administrator group (only with `allow_admins_access`), and
// POST api/v2/vault, which must answer success ("performing a vault
// operation"). A failed vault construction is "Unable to generate Vault
// Creation Request".
Result<vault_creation::VaultCreationRequest, ItemApiError> item_api_create_vault(
    ItemApiClient& api, std::string_view title, std::optional<std::string> description,
    bool allow_admins_access);

// The POST body: {"uuid","type","encAttrs","access"}.
std::string vault_creation_body(const vault_creation::VaultCreationRequest& vault);

}  // namespace qv::item_ops

QV_JSON_DECLARE(qv::json::Record, qv::item_ops::VaultCreationPreflightData);
