// Group permissions on vaults, and groups.
#include "direct_routes.h"

#include "qv/item_conversion/vault_group_policy.h"
#include "qv/item_ops/item_api_client.h"
#include "qv/json/writer.h"
#include "qv/k7_routes/grant.h"
#include "qv/k7_routes/routes.h"

#include <string>
#include <utility>
#include <vector>

namespace qv::invocations {

namespace {

using k7::K7Request;

// [{"groupUuid":..,"vaultUuid":..,"permission":..}, ...], compact, in list
// order.
k7::Bytes group_permissions_body(const std::vector<sdk::GroupVaultAccess>& entries) {
  // One entry with permission 3 gives [{"groupUuid":"G","vaultUuid":"V","permission":3}]; an empty
  // list gives [].
  std::string out;
  json::Writer w(out);
  w.begin_array();
  for (const sdk::GroupVaultAccess& e : entries) {
    w.begin_object();
    w.key("groupUuid");
    w.string(e.group_id.view());
    w.key("vaultUuid");
    w.string(e.vault_id.view());
    w.key("permission");
    w.u64(e.permissions);
    w.end_object();
  }
  w.end_array();
  return k7::Bytes(out.begin(), out.end());
}

item_api::ItemApiError grant_message(std::string text) {
  return item_api::ItemApiError::of(item_api::ItemApiErrorKind::kMessage, std::move(text));
}

// The vault key a grant wraps for each group: the signed-in user's access
// record fetched afresh (not the cached copy, so the key serial number is
// current), the vault unlocked, the key taken from that keychain.
k7_routes::GrantVaultKeySource grant_vault_key(item_ops::ItemApiClient& api) {
  // Holds `api` by reference, so the returned function must not outlive it; the grant operation
  // below uses it up within one statement.
  return [&api](const SharedString& vault_id)
             -> Result<k7_routes::GrantVaultKey, item_api::ItemApiError> {
    // A failed fetch is passed on unchanged, while the two later steps put their own name in front
    // of the cause.
    QV_ASSIGN_OR_RETURN(item_ops::FetchedVaultAccess fetched,
                        item_ops::item_api_fetch_vault_access(api, vault_id));
    auto chain =
        item_ops::item_api_unlock_vault(fetched.combined_access.enc_vault_key, vault_id, api);
    if (!chain)
      return Err(grant_message("unlocking vault when getting vault key: " +
                               item_api::to_text(chain.error())));
    auto key = chain->keychain.get_symmetric_key(vault_id.view());
    if (!key)
      return Err(grant_message("finding vault key in keychain: " + key.error().to_string()));
    // Serial number and key come from the same fetched record, so the grant can't pair a key with
    // another version's number.
    return k7_routes::GrantVaultKey{fetched.combined_access.vault_key_sn, std::move(*key)};
  };
}

}  // namespace

OperationResult update_group_permissions(k7_routes::AuthenticatedSender& sender,
                                         sdk::VaultsUpdateGroupPermissionsParams&& p) {
  // Every entry is checked before anything is sent.
  for (const sdk::GroupVaultAccess& e : p.group_permissions_list) {
    // The parsed ids are dropped; only their validity counts, and the first bad entry ends the
    // call.
    QV_TRY(parse_object_id(e.vault_id.view()));
    QV_TRY(parse_object_id(e.group_id.view()));
    // A permission of 0 would leave the group with nothing; taking access away goes through
    // revoke_group_permissions.
    if (e.permissions == 0)
      return Err(sdk::SdkError::invalid_configuration(
          {"assigned permissions for group " + std::string(e.group_id.view()) + " can't be 0"}));
  }
  // All entries travel in one request, even when they name different vaults.
  K7Request request = K7Request("PATCH", {"api", "v2", "acl", "groups"})
                          .with_body(group_permissions_body(p.group_permissions_list));
  auto sent = k7_routes::k7_send_expect_success(sender, std::move(request));
  if (!sent) return Err(sdk::SdkError::updating_group_vault_permissions(sent.error()));
  // Success has no content; an empty text reaches the host as the empty answer.
  return SecretString();
}

OperationResult revoke_group_permissions(k7_routes::AuthenticatedSender& sender,
                                         sdk::VaultsRevokeGroupPermissionsParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  QV_ASSIGN_OR_RETURN(SharedString group_id, parse_object_id(p.group_id));
  // Fetched for the vault's type alone, hence no extra attributes.
  auto vault = k7_routes::k7_get_vault_access(sender, vault_id.view(), {});
  if (!vault) return Err(sdk::SdkError::revoking_group_vault_permissions(vault.error()));
  // Type D is an Environment, which environment_variables requires and this operation turns away
  // before anything is deleted.
  if (vault->type == sdk::VaultTypeCode::kD)
    return Err(sdk::SdkError::invalid_configuration({"ID does not correspond to a vault"}));
  // Sends DELETE for api/v1/vault/V/group/G. Both ids have passed parse_object_id, so they are
  // well formed before they become path segments.
  auto sent = k7_routes::k7_send_expect_success(
      sender, K7Request("DELETE", {"api", "v1", "vault", std::string(vault_id.view()), "group",
                                   std::string(group_id.view())}));
  if (!sent) return Err(sdk::SdkError::revoking_group_vault_permissions(sent.error()));
  return SecretString();
}

OperationResult run_operation(FullClient& client, sdk::VaultsGrantGroupPermissionsParams&& p) {
  item_ops::ItemApiClient& api = client.item_api();
  // Uses the item API client's sender, not an AccountSender, because granting also has to unlock
  // the vault and wrap its key for each group.
  QV_TRY(k7_routes::k7_grant_group_vault_access(api.sender(), p.vault_id, p.group_permissions_list,
                                                grant_vault_key(api)));
  return SecretString();
}

OperationResult run_operation(FullClient& client, sdk::VaultsUpdateGroupPermissionsParams&& p) {
  // The sender only borrows the signed-in client's connection, so it lives on the stack for this
  // one call.
  AccountSender sender(client.signed_in().k7());
  return update_group_permissions(sender, std::move(p));
}

OperationResult run_operation(FullClient& client, sdk::VaultsRevokeGroupPermissionsParams&& p) {
  AccountSender sender(client.signed_in().k7());
  return revoke_group_permissions(sender, std::move(p));
}

OperationResult run_operation(FullClient& client, sdk::GroupsGetParams&& p) {
  // Works out which optional parts to request from the host's parameters; nothing is sent until
  // the group id has been checked.
  const std::vector<sdk::GroupAttribute> attrs =
      item_conversion::group_get_attributes(p.group_params);
  QV_ASSIGN_OR_RETURN(SharedString group_id, parse_object_id(p.group_id));
  AccountSender sender(client.signed_in().k7());
  auto group = k7_routes::k7_get_group(sender, group_id.view(), attrs);
  if (!group) return Err(sdk::SdkError::getting_group(group.error()));
  // The conversion can fail as well; its error goes out as it is, while a failed fetch is reported
  // as a getting-group error.
  QV_ASSIGN_OR_RETURN(sdk::Group out, item_conversion::sdk_group_from_k7_group(std::move(*group)));
  return sdk::finish(sdk::Answer::kGroup, out);
}

}  // namespace qv::invocations
