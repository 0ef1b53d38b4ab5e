#include "qv/k7_routes/grant.h"

#include "qv/crypto/asymmetric.h"
#include "qv/crypto/jwk.h"
#include "qv/k7_routes/routes.h"

#include <map>
#include <string>

namespace qv::k7_routes {

namespace {

using item_api::ItemApiError;
using item_api::ItemApiErrorKind;

sdk::SdkError invalid(std::string text) { return sdk::SdkError::invalid_configuration({text}); }

}  // namespace

sdk::SdkError sdk_error_from_item_api_error(const ItemApiError& e) {
  switch (e.kind) {
    case ItemApiErrorKind::kRateLimited:
      return sdk::SdkError::rate_limit_exceeded(e);
    case ItemApiErrorKind::kSessionExpired:
      return sdk::SdkError::desktop_session_expired(e);
    default:
      return sdk::SdkError::item_api(e);
  }
}

Result<std::vector<VaultAccessRecord>, ItemApiError> build_group_vault_access_records(
    const SharedString& vault_id, uint32_t vault_key_sn, const crypto::SymmetricKey& vault_key,
    const std::vector<GrantEntry>& entries) {
  const auto failed = [] {
    return ItemApiError::of(ItemApiErrorKind::kMessage, "could not create vault access record");
  };
  SecretBuffer key_text = crypto::write_jwk(vault_key.to_jwk());
  std::vector<VaultAccessRecord> records;
  records.reserve(entries.size());
  for (const GrantEntry& entry : entries) {
    auto key = crypto::RsaPublicKey::from_jwk(*entry.key);
    if (!key) return Err(failed());
    auto wrapped = key->encrypt_to_jweb(key_text.bytes());
    if (!wrapped) return Err(failed());
    wrapped->alg = std::string(crypto::json_name(key->alg()));
    VaultAccessRecord r;
    r.vault_uuid = vault_id;
    r.accessor_type = AccessorType::kGroup;
    r.accessor_uuid = entry.group_id;
    r.acl = entry.permissions;
    r.lease_timeout = 0;
    r.vault_key_sn = vault_key_sn;
    r.encrypted_by = key->kid();
    r.enc_vault_key = std::move(*wrapped);
    records.push_back(std::move(r));
  }
  return records;
}

Status<sdk::SdkError> k7_grant_group_vault_access(AuthenticatedSender& sender,
                                                  std::string_view vault_id,
                                                  const std::vector<sdk::GroupAccess>& groups,
                                                  const GrantVaultKeySource& vault_key) {
  if (!is_object_id(vault_id)) return Err(invalid("the provided ID is not in a valid format"));
  const SharedString vault = SharedString::copy_of(vault_id);
  std::vector<SharedString> ids;
  ids.reserve(groups.size());
  for (const sdk::GroupAccess& g : groups) {
    if (!is_object_id(g.group_id.view())) {
      return Err(invalid("the provided ID is not in a valid format"));
    }
    if (g.permissions == 0) {
      return Err(invalid("assigned permissions for group " + std::string(g.group_id.view()) +
                         " can't be 0"));
    }
    ids.push_back(g.group_id);
  }

  auto answer = k7_get_group_public_keys(sender, ids);
  if (!answer) return Err(sdk::SdkError::auth(answer.error()));
  // A later entry for the same group replaces the earlier key; entries
  // without a key are dropped.
  std::map<std::string, const crypto::JwkRsaPublicKey*, std::less<>> table;
  for (const GroupPubKey& entry : *answer) {
    if (entry.pub_key) table.insert_or_assign(std::string(entry.uuid.view()), &*entry.pub_key);
  }
  std::vector<GrantEntry> entries;
  entries.reserve(groups.size());
  for (const sdk::GroupAccess& g : groups) {
    auto found = table.find(g.group_id.view());
    if (found == table.end()) {
      return Err(invalid("group not found for id " + std::string(g.group_id.view())));
    }
    entries.push_back({found->second, g.group_id, g.permissions});
  }

  auto key = vault_key(vault);
  if (!key) return Err(sdk_error_from_item_api_error(key.error()));
  auto records = build_group_vault_access_records(vault, key->vault_key_sn, key->key, entries);
  if (!records) return Err(sdk_error_from_item_api_error(records.error()));
  auto written = k7_grant_vault_access(sender, vault_id, *records);
  if (!written) {
    return Err(sdk_error_from_item_api_error(
        item_api::item_api_error_to_sdk_error(written.error(), item_api::ErrorContext::kVault)));
  }
  return {};
}

}  // namespace qv::k7_routes
