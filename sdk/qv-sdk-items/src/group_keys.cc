/*
 * Fetches groups one at a time and pairs each with its parsed RSA public key. The result follows
 * the order of the ids, and a repeated id is fetched again. The first failure ends the call and
 * drops the groups collected so far.
 */
#include "qv/item_ops/group_keys.h"

#include "qv/crypto/asymmetric.h"
#include "qv/k7_routes/routes.h"

#include <utility>

namespace qv::item_ops {

Result<std::vector<vault_creation::GroupWithPublicKey>, ItemApiError> item_api_fetch_group_keys(
    std::vector<SharedString> group_ids, ItemApiClient& api) {
  // kPubKey has to be requested, as the loop rejects a group without a key.
  static constexpr k7_routes::GroupAttribute kAttrs[] = {k7_routes::GroupAttribute::kVaultAccess,
                                                         k7_routes::GroupAttribute::kPubKey};
  std::vector<vault_creation::GroupWithPublicKey> out;
  out.reserve(group_ids.size());
  for (const SharedString& id : group_ids) {
    auto group = k7_routes::k7_get_group(api.sender(), id.view(), kAttrs);
    if (!group) return Err(ItemApiError::getting_group(std::move(group).error()));
    if (!group->pub_key) {
      return Err(ItemApiError::of(item_api::ItemApiErrorKind::kMessage, "missing group pubkey"));
    }
    // Parsed while the group still owns its key data; the group is moved away below.
    auto key = crypto::RsaPublicKey::from_jwk(*group->pub_key);
    if (!key) {
      return Err(
          ItemApiError::of(item_api::ItemApiErrorKind::kMessage, "failed to convert public key"));
    }
    out.push_back({std::move(*group), std::move(*key)});
  }
  return out;
}

}  // namespace qv::item_ops
