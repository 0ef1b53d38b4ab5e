// Vaults.
#include "direct_routes.h"

#include "qv/item_conversion/conversion_helpers.h"
#include "qv/item_conversion/vault_group_policy.h"
#include "qv/item_ops/item_api_client.h"
#include "qv/item_ops/vault_create.h"
#include "qv/item_ops/vaults.h"
#include "qv/json/json.h"
#include "qv/json/writer.h"
#include "qv/k7_routes/routes.h"
#include "qv/secret.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::invocations {

namespace {

// A direct account-server exchange: its error in the vault context, then
// the SDK's kinds.
sdk::SdkError vault_request_error(const k7::K7ClientError& e) {
  return item_api::to_sdk_error(item_api::vault_request_error(e));
}

sdk::SdkError vault_message(std::string text) {
  return item_api::to_sdk_error(
      item_api::ItemApiError::of(item_api::ItemApiErrorKind::kMessage, std::move(text)));
}

}  // namespace

OperationResult delete_vault(k7_routes::AuthenticatedSender& sender, sdk::VaultsDeleteParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  auto vault = k7_routes::k7_get_vault_access(sender, vault_id.view(), {});
  if (!vault) return Err(vault_request_error(vault.error()));
  // An Environment is not a vault: nothing is deleted.
  if (vault->type == sdk::VaultTypeCode::kD)
    return Err(vault_message("ID does not correspond to a vault"));
  auto sent = k7_routes::k7_send_expect_success(
      sender, k7::K7Request("DELETE", {"api", "v4", "vault", std::string(vault_id.view())}));
  if (!sent) return Err(vault_request_error(sent.error()));
  return SecretString();
}

OperationResult run_operation(FullClient& client, sdk::VaultsListParams&& p) {
  // No parameters at all asks for the details; a parameters record asks for
  // them only with its flag set.
  const bool decrypt_details = !p.params || p.params->decrypt_details.value_or(false);
  QV_ASSIGN_OR_RETURN(
      std::vector<item_ops::ListedVault> listed,
      converted(item_ops::item_api_list_vaults(client.item_api(), decrypt_details)));
  std::vector<sdk::VaultOverview> out;
  out.reserve(listed.size());
  for (item_ops::ListedVault& v : listed) {
    QV_ASSIGN_OR_RETURN(sdk::VaultOverview o,
                        item_conversion::sdk_vault_overview_from_model(
                            item_ops::item_api_vault_of(v.summary, std::move(v.details))));
    out.push_back(std::move(o));
  }
  return sdk::finish(sdk::Answer::kVaults, out);
}

OperationResult run_operation(FullClient& client, sdk::VaultsGetOverviewParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  QV_ASSIGN_OR_RETURN(
      item_ops::VaultOverview vault,
      converted(item_ops::item_api_retrieve_vault_overview({}, client.item_api(), vault_id)));
  QV_ASSIGN_OR_RETURN(sdk::VaultOverview out,
                      item_conversion::sdk_vault_overview_from_model(
                          item_ops::item_api_vault_of(vault.summary, std::move(vault.details))));
  return sdk::finish(sdk::Answer::kVault, out);
}

OperationResult run_operation(FullClient& client, sdk::VaultsGetParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  const std::vector<sdk::VaultAttribute> wanted =
      item_conversion::vault_get_attributes(p.vault_params);
  QV_ASSIGN_OR_RETURN(
      item_ops::VaultOverview vault,
      converted(item_ops::item_api_retrieve_vault_overview(wanted, client.item_api(), vault_id)));
  // The access list only when the accessors were asked for.
  auto access = wanted.empty() ? std::nullopt : std::move(vault.access);
  QV_ASSIGN_OR_RETURN(sdk::Vault out,
                      item_conversion::sdk_vault_from_model(item_ops::item_api_vault_of(
                          vault.summary, std::move(vault.details), std::move(access))));
  return sdk::finish(sdk::Answer::kDetailedVault, out);
}

OperationResult run_operation(FullClient& client, sdk::VaultsCreateParams&& p) {
  sdk::VaultCreateParams& params = p.params;
  QV_ASSIGN_OR_RETURN(
      vault_creation::VaultCreationRequest created,
      converted(item_ops::item_api_create_vault(client.item_api(), params.title, params.description,
                                                params.allow_admins_access.value_or(false))));
  // The answer is built from the request: the new vault has no items and
  // both of its versions are 1.
  sdk::Vault out;
  out.id = created.uuid;
  out.title = std::move(params.title);
  out.description = params.description ? std::move(*params.description) : std::string();
  out.vault_type = sdk::VaultType::kUserCreated;
  out.active_item_count = 0;
  out.content_version = 1;
  out.attribute_version = 1;
  std::vector<sdk::VaultAccess> access;
  access.reserve(created.access.size());
  for (const item_api::VaultAccessRecord& r : created.access) {
    QV_ASSIGN_OR_RETURN(sdk::VaultAccess a, item_conversion::vault_access_from_record(r));
    access.push_back(std::move(a));
  }
  out.access = std::move(access);
  return sdk::finish(sdk::Answer::kCreatedVault, out);
}

OperationResult run_operation(FullClient& client, sdk::VaultsUpdateParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  item_ops::ItemApiClient& api = client.item_api();
  const sdk::VaultAttribute wanted[] = {sdk::VaultAttribute::kCombinedAccess,
                                        sdk::VaultAttribute::kAccessors};
  QV_ASSIGN_OR_RETURN(item_ops::VaultOverview vault,
                      converted(item_ops::item_api_retrieve_vault_overview(wanted, api, vault_id)));

  // Given values win; type, avatar and color stay as they are. The record
  // keeps the vault's own type code whatever "type" the request carries.
  const item_api::VaultAttributes current = vault.details.value_or(item_api::VaultAttributes{});
  item_api::VaultAttributes next;
  next.uuid = vault_id;
  next.name = p.params.title ? std::move(p.params.title) : current.name;
  next.description = p.params.description ? std::move(p.params.description) : current.description;
  next.type = vault.summary.type;
  next.avatar = current.avatar;
  next.color = current.color;
  std::string record;
  const bool written = [&] {
    json::Writer w(record);
    json::write_json(w, next);
    return !w.failed();
  }();
  // The record holds the vault's name and description: wiped once sealed.
  struct Wipe {
    std::string& s;
    ~Wipe() { secure_wipe(s.data(), s.capacity()); }
  } wipe{record};
  if (!written) return Err(vault_message("failed to serialize new vault attributes"));

  QV_ASSIGN_OR_RETURN(crypto::JweB enc_vault_key,
                      converted(item_ops::item_api_vault_access_cached(api, vault_id)));
  auto chain = item_ops::item_api_unlock_vault(enc_vault_key, vault_id, api);
  if (!chain)
    return Err(
        vault_message("unlocking vault when retrieving item: " + item_api::to_text(chain.error())));
  auto enc_attrs = chain->keychain.encrypt_with_key(
      crypto::ByteView(reinterpret_cast<const std::uint8_t*>(record.data()), record.size()),
      vault_id.view());
  if (!enc_attrs)
    return Err(vault_message("error encrypting vault attributes when updating vault"));

  std::string body;
  {
    json::Writer w(body);
    w.begin_object();
    w.key("uuid");
    w.string(vault_id.view());
    w.key("type");
    w.string("U");
    w.key("encAttrs");
    enc_attrs->write_json(w);
    w.key("attrVersion");
    w.u64(vault.summary.attribute_version);  // as read, not incremented
    w.end_object();
    if (w.failed())
      return Err(vault_request_error(k7::K7ClientError::message("when serializing body")));
  }
  auto sent = k7_routes::k7_send_expect_success(
      api.sender(),
      k7::K7Request("PUT", {"api", "v3", "vault", std::string(vault_id.view()), "attrs"})
          .with_body(k7::Bytes(body.begin(), body.end())));
  if (!sent) return Err(vault_request_error(sent.error()));

  // The vault as fetched with the new texts; its versions are the fetched ones.
  if (!vault.details) vault.details.emplace();
  vault.details->name = std::move(next.name);
  vault.details->description = std::move(next.description);
  QV_ASSIGN_OR_RETURN(sdk::Vault out,
                      item_conversion::sdk_vault_from_model(item_ops::item_api_vault_of(
                          vault.summary, std::move(vault.details), std::move(vault.access))));
  return sdk::finish(sdk::Answer::kUpdatedVault, out);
}

OperationResult run_operation(FullClient& client, sdk::VaultsDeleteParams&& p) {
  AccountSender sender(client.signed_in().k7());
  return delete_vault(sender, std::move(p));
}

}  // namespace qv::invocations
