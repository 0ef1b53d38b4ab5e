/*
 * Gives groups access to a vault. It validates the ids, fetches the groups' public keys, pairs
 * each requested access with its key and builds one record per pair. The vault key is asked for
 * only after the pairing has succeeded, and all records go out in a single write, so a failure
 * before it leaves nothing written.
 */
#include "qv/k7_routes/grant.h"

#include "qv/crypto/jwk.h"
#include "qv/item_api/to_sdk_error.h"
#include "qv/item_conversion/field_rules.h"
#include "qv/item_conversion/list_steps.h"
#include "qv/k7_routes/routes.h"

#include <map>
#include <string>

namespace qv::k7_routes {

Status<sdk::SdkError> k7_grant_group_vault_access(AuthenticatedSender& sender,
                                                  std::string_view vault_id,
                                                  const std::vector<sdk::GroupAccess>& groups,
                                                  const GrantVaultKeySource& vault_key) {
  // Checked first, so a malformed vault id fails without a request or a call to the key source.
  if (!item_conversion::is_valid_object_id(vault_id)) {
    return Err(sdk::SdkError::invalid_configuration({"the provided ID is not in a valid format"}));
  }
  const SharedString vault = SharedString::copy_of(vault_id);
  QV_ASSIGN_OR_RETURN(std::vector<SharedString> ids, item_conversion::parse_group_ids(groups));

  auto answer = k7_get_group_public_keys(sender, ids);
  if (!answer) return Err(sdk::SdkError::auth(answer.error()));
  // A later entry for the same group replaces the earlier key; entries
  // without a key are dropped.
  item_conversion::GroupKeys table;
  for (GroupPubKey& entry : *answer) {
    if (entry.pub_key)
      table.insert_or_assign(std::string(entry.uuid.view()), std::move(*entry.pub_key));
  }
  // The lambda borrows the table, which must stay filled until this call returns.
  QV_ASSIGN_OR_RETURN(
      auto entries, item_conversion::collect_until_failure(groups, [&](const sdk::GroupAccess& g) {
        return item_conversion::pair_group_access_with_key_next(g, table);
      }));
  table.clear();

  auto key = vault_key(vault);
  if (!key) return Err(item_api::to_sdk_error(key.error()));
  std::vector<VaultAccessRecord> records;
  records.reserve(entries.size());
  // The same vault key goes into each record; only the group entry differs.
  for (const item_conversion::GroupKeyEntry& entry : entries) {
    auto record =
        item_conversion::build_group_vault_access_record(entry, vault, key->key, key->vault_key_sn);
    if (!record) return Err(item_api::to_sdk_error(record.error()));
    // The algorithm name follows the group's own public key and replaces what the builder left
    // there.
    record->enc_vault_key.alg = std::string(crypto::json_name(entry.public_key.alg));
    records.push_back(std::move(*record));
  }
  auto written = k7_grant_vault_access(sender, vault_id, records);
  if (!written) {
    return Err(item_api::to_sdk_error(
        item_api::item_api_error_of(written.error(), item_api::ErrorContext::kVault)));
  }
  return {};
}

}  // namespace qv::k7_routes
