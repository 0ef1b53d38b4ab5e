// Group permissions on vaults, and groups.
#include "direct_routes.h"

#include "qv/json/writer.h"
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

}  // namespace

OperationResult update_group_permissions(k7_routes::AuthenticatedSender& sender,
                                         sdk::VaultsUpdateGroupPermissionsParams&& p) {
  // Every entry is checked before anything is sent.
  for (const sdk::GroupVaultAccess& e : p.group_permissions_list) {
    QV_TRY(parse_object_id(e.vault_id.view()));
    QV_TRY(parse_object_id(e.group_id.view()));
    if (e.permissions == 0)
      return Err(sdk::SdkError::invalid_configuration(
          {"assigned permissions for group " + std::string(e.group_id.view()) + " can't be 0"}));
  }
  K7Request request = K7Request("PATCH", {"api", "v2", "acl", "groups"})
                          .with_body(group_permissions_body(p.group_permissions_list));
  auto sent = k7_routes::k7_send_expect_success(sender, std::move(request));
  if (!sent) return Err(sdk::SdkError::updating_group_vault_permissions(sent.error()));
  return SecretString();
}

OperationResult revoke_group_permissions(k7_routes::AuthenticatedSender& sender,
                                         sdk::VaultsRevokeGroupPermissionsParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  QV_ASSIGN_OR_RETURN(SharedString group_id, parse_object_id(p.group_id));
  auto vault = k7_routes::k7_get_vault_access(sender, vault_id.view(), {});
  if (!vault) return Err(sdk::SdkError::revoking_group_vault_permissions(vault.error()));
  if (vault->type == sdk::VaultTypeCode::kD)
    return Err(sdk::SdkError::invalid_configuration({"ID does not correspond to a vault"}));
  auto sent = k7_routes::k7_send_expect_success(
      sender, K7Request("DELETE", {"api", "v1", "vault", std::string(vault_id.view()), "group",
                                   std::string(group_id.view())}));
  if (!sent) return Err(sdk::SdkError::revoking_group_vault_permissions(sent.error()));
  return SecretString();
}

OperationResult run_operation(FullClient&, sdk::VaultsGrantGroupPermissionsParams&&) {
  return Err(not_built("VaultsGrantGroupPermissions"));
}

OperationResult run_operation(FullClient& client, sdk::VaultsUpdateGroupPermissionsParams&& p) {
  AccountSender sender(client.signed_in().k7());
  return update_group_permissions(sender, std::move(p));
}

OperationResult run_operation(FullClient& client, sdk::VaultsRevokeGroupPermissionsParams&& p) {
  AccountSender sender(client.signed_in().k7());
  return revoke_group_permissions(sender, std::move(p));
}

OperationResult run_operation(FullClient&, sdk::GroupsGetParams&&) {
  return Err(not_built("GroupsGet"));
}

}  // namespace qv::invocations
