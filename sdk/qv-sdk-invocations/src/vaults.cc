// Vaults.
#include "direct_routes.h"

#include "qv/k7_routes/routes.h"

#include <string>
#include <utility>

namespace qv::invocations {

namespace {

// A direct account-server exchange: its error in the vault context, then
// the SDK's kinds.
sdk::SdkError vault_request_error(const k7::K7ClientError& e) {
  return sdk_error_from_item_api_error(
      item_api::item_api_error_to_sdk_error(e, item_api::ErrorContext::kVault));
}

}  // namespace

// Takes two exchanges, because the id alone does not tell a vault from an Environment: the vault
// is fetched to learn its type, then deleted. The DELETE goes out only when the id parsed, the
// fetch succeeded and the type is not kD.
OperationResult delete_vault(k7_routes::AuthenticatedSender& sender, sdk::VaultsDeleteParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  auto vault = k7_routes::k7_get_vault_access(sender, vault_id.view(), {});
  if (!vault) return Err(vault_request_error(vault.error()));
  // An Environment is not a vault: nothing is deleted.
  if (vault->type == sdk::VaultTypeCode::kD)
    return Err(sdk::SdkError::item_api(item_api::ItemApiError::of(
        item_api::ItemApiErrorKind::kMessage, "ID does not correspond to a vault")));
  // The path uses the parsed id, not the raw parameter, so the vault deleted is the one whose type
  // was just checked.
  auto sent = k7_routes::k7_send_expect_success(
      sender, k7::K7Request("DELETE", {"api", "v4", "vault", std::string(vault_id.view())}));
  if (!sent) return Err(vault_request_error(sent.error()));
  // Success has no data to report, so the answer is an empty string.
  return SecretString();
}

// Listing, like the overview, get, create and update overloads below, returns a not-built error
// without using the client.
OperationResult run_operation(FullClient&, sdk::VaultsListParams&&) {
  return Err(not_built("VaultsList"));
}

OperationResult run_operation(FullClient&, sdk::VaultsGetOverviewParams&&) {
  return Err(not_built("VaultsGetOverview"));
}

OperationResult run_operation(FullClient&, sdk::VaultsGetParams&&) {
  return Err(not_built("VaultsGet"));
}

OperationResult run_operation(FullClient&, sdk::VaultsCreateParams&&) {
  return Err(not_built("VaultsCreate"));
}

OperationResult run_operation(FullClient&, sdk::VaultsUpdateParams&&) {
  return Err(not_built("VaultsUpdate"));
}

// The sender is borrowed by reference for both exchanges, so it has to live until delete_vault
// returns.
OperationResult run_operation(FullClient& client, sdk::VaultsDeleteParams&& p) {
  AccountSender sender(client.signed_in().k7());
  return delete_vault(sender, std::move(p));
}

}  // namespace qv::invocations
