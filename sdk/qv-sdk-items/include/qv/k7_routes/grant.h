// File: qv/k7_routes/grant.h
//
// Granting groups access to a vault: every group's public key is fetched in
// one request, the vault key is encrypted to each key with RSA-OAEP, and all
// access records are written in one PATCH. Nothing is written unless every
// check, lookup and encryption succeeded.
//
//   auto key = [&](const SharedString& vault) -> Result<GrantVaultKey, ItemApiError> { ... };
//   auto done = qv::k7_routes::k7_grant_group_vault_access(sender, vault_id, groups, key);
//   // SdkError InvalidConfiguration "the provided ID is not in a valid format", ...
//
// The vault key comes from the caller (the signed-in client's fresh
// combined-access record, the vault unlocked, the key taken from the
// keychain); its errors keep their texts ("unlocking vault when getting vault
// key: ...") and are mapped like the write's errors: rate limit to
// RateLimitExceeded, session expired to DesktopSessionExpired, else ItemApi.
// The vault key's JSON text lives in a wiping buffer and is gone when the
// call returns.
#pragma once

#include "qv/crypto/symmetric_key.h"
#include "qv/item_api/item_api_error.h"
#include "qv/result.h"
#include "qv/sdk/records.h"
#include "qv/sdk/sdk_error.h"
#include "qv/shared_string.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "qv/k7_routes/sender.h"
#include "qv/k7_routes/vault.h"

namespace qv::k7_routes {

struct GrantVaultKey {
  uint32_t vault_key_sn = 0;  // of the signed-in user's combined access
  crypto::SymmetricKey key;
};
using GrantVaultKeySource =
    std::function<Result<GrantVaultKey, item_api::ItemApiError>(const SharedString& vault_id)>;

Status<sdk::SdkError> k7_grant_group_vault_access(AuthenticatedSender& sender,
                                                  std::string_view vault_id,
                                                  const std::vector<sdk::GroupAccess>& groups,
                                                  const GrantVaultKeySource& vault_key);

}  // namespace qv::k7_routes
