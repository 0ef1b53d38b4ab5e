// File: qv/item_ops/group_keys.h
//
// The groups that a new vault must be readable by, fetched one by one with
// their RSA public keys ready for wrapping the vault key.
//
//   QV_ASSIGN_OR_RETURN(std::vector<vault_creation::GroupWithPublicKey> groups,
//                       item_api_fetch_group_keys(preflight.mandatory_group_uuids, api));
//
// One request per identifier, in order, each after the previous answer; the
// same identifier twice is fetched and listed twice. The first failing group
// ends the call and nothing gathered so far is returned.
#pragma once

#include "qv/item_api/item_api_error.h"
#include "qv/item_ops/item_api_client.h"
#include "qv/result.h"
#include "qv/shared_string.h"
#include "qv/vault_creation/vault_creation.h"

#include <vector>

namespace qv::item_ops {

// GET api/v2/group/{id}?attrs=vault-access,pubkey for each identifier.
// Errors: the request's K7ClientError as "error getting group: ..." (no
// context conversion), "missing group pubkey", "failed to convert public key".
Result<std::vector<vault_creation::GroupWithPublicKey>, ItemApiError> item_api_fetch_group_keys(
    std::vector<SharedString> group_ids, ItemApiClient& api);

}  // namespace qv::item_ops
