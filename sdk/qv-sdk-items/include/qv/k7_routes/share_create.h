// File: qv/k7_routes/share_create.h
//
// Creating an item share from an item already converted to the internal
// model: the account policy is applied (share type, expiry and view limits,
// files), a fresh share secret is made, the item copy is encrypted with the
// share's key and the secret with the vault key, the share is sent, and the
// link (the server's url, "#", the secret's text) is returned.
//
//   auto link = qv::k7_routes::item_api_create_item_share(sender, vault, item, vault_id,
//                                                        policy, type, 86400, false);
//
// The secret never leaves the call except inside the link and, encrypted,
// inside the request. Nothing is sent when a check fails before the request.
#pragma once

#include "qv/crypto/keychain.h"
#include "qv/item_api/item_api_error.h"
#include "qv/model_item/item.h"
#include "qv/result.h"
#include "qv/shared_string.h"

#include <cstdint>
#include <string>

#include "qv/k7_routes/sender.h"
#include "qv/k7_routes/share.h"
#include "qv/k7_routes/vault.h"

namespace qv::k7_routes {

// What sharing needs of the signed-in client.
class ShareVault {
 public:
  virtual ~ShareVault() = default;
  // The signed-in user's access record of the vault.
  virtual Result<CombinedAccess, item_api::ItemApiError> vault_access(
      const SharedString& vault_id) = 0;
  // Makes sure the keychain holds the vault key and gives the keychain,
  // which stays valid for the rest of the call.
  virtual Result<const crypto::Keychain*, item_api::ItemApiError> unlock(
      const CombinedAccess& access) = 0;
};

// The limits that apply to one share (the file policy's when the item has
// files to share, else the top-level ones).
struct ShareLimits {
  const std::vector<sdk::ServerAllowedType>* allowed_types = nullptr;
  uint32_t max_expiry = 0;
  std::optional<uint32_t> max_views;
};
ShareLimits share_limits(const ShareItemPreflight& policy, bool has_shared_files,
                         bool one_time_only);

Result<std::string, item_api::ItemApiError> item_api_create_item_share(
    AuthenticatedSender& sender, ShareVault& vault, const model_item::ModelItem& item,
    const SharedString& vault_id, const ShareItemPreflight& policy, ItemShareType type,
    uint32_t requested_expiry, bool one_time_only);

}  // namespace qv::k7_routes
