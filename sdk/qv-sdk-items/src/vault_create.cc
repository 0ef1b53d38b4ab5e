/*
 * Creates a vault on the server from a title and an optional description. item_api_create_vault
 * gathers what the new vault needs, namely the user's id, the ids of the groups to admit, the
 * caller's primary keyset and the groups' public keys, and passes it to
 * vault_creation::create_vault. The finished request is serialized by vault_creation_body and
 * posted. Nothing is created on the server before that last request, so an earlier failure leaves
 * no partial vault.
 */
#include "qv/item_ops/vault_create.h"

#include "qv/item_ops/group_keys.h"
#include "qv/json/writer.h"
#include "qv/k7_routes/routes.h"
#include "qv/sdk/server_values.h"

#include <utility>

QV_JSON_DEFINE(qv::item_ops::VaultCreationPreflightData) {
  using P = qv::item_ops::VaultCreationPreflightData;
  return qv::json::Record<P>("VaultCreationPreflightData")
      .field("mandatoryGroupUuids", &P::mandatory_group_uuids)
      .field("adminGroupUuids", &P::admin_group_uuids)
      .field("enableAdminGroupsByDefault", &P::enable_admin_groups_by_default)
      .field("iconSet", &P::icon_set);
}

namespace qv::item_ops {

namespace {

using item_api::ErrorContext;
using item_api::ItemApiErrorKind;
using item_api::vault_request_error;

}  // namespace

// Returns an empty string if any part could not be written. A successful body has at least its
// braces, so the caller can take empty as failure without a separate flag.
std::string vault_creation_body(const vault_creation::VaultCreationRequest& vault) {
  std::string body;
  body.reserve(128);
  json::Writer w(body);
  w.begin_object();
  w.key("uuid");
  w.string(vault.uuid.view());
  w.key("type");
  sdk::VaultTypeCodeCodec::write(w, vault.type);
  w.key("encAttrs");
  vault.enc_attrs.write_json(w);
  w.key("access");
  json::Codec<std::vector<item_api::VaultAccessRecord>>::write(w, vault.access);
  w.end_object();
  if (w.failed()) body.clear();
  return body;
}

Result<vault_creation::VaultCreationRequest, ItemApiError> item_api_create_vault(
    ItemApiClient& api, std::string_view title, std::optional<std::string> description,
    bool allow_admins_access) {
  // Needed for the user's uuid, under which the creator's access record is made.
  QV_ASSIGN_OR_RETURN_MAP(k7_routes::AccountAttributesResponse account,
                          k7_routes::k7_get_account_attributes(api.sender()),
                          [](const k7::K7ClientError& e) {
                            return item_api::item_api_error_of(e, ErrorContext::kAccount);
                          });

  k7::K7Request preflight_request("GET", {"api", "v1", "vault", "preflight", "create"});
  // The type asked about here has to agree with the VaultType::kU that create_vault gives the new
  // vault.
  auto preflight_body = api.sender().send(std::move(preflight_request).with_query({{"type", "U"}}));
  if (!preflight_body) return Err(vault_request_error(preflight_body.error()));
  QV_ASSIGN_OR_RETURN_MAP(VaultCreationPreflightData preflight,
                          k7_routes::decode_answer<VaultCreationPreflightData>(*preflight_body),
                          vault_request_error);

  // The account's keysets opened, without any vault.
  QV_ASSIGN_OR_RETURN(VaultKeychain chain, item_api_unlock_vaults({}, api));
  // The keyset is reached through chain, which therefore has to stay in scope until create_vault
  // has run.
  auto primary = chain.keychain.primary_keyset();
  if (!primary)
    return Err(ItemApiError::of(ItemApiErrorKind::kMessage, primary.error().to_string()));

  QV_ASSIGN_OR_RETURN(std::vector<vault_creation::GroupWithPublicKey> mandatory,
                      item_api_fetch_group_keys(std::move(preflight.mandatory_group_uuids), api));
  // Stays unset when admins are not to be admitted; their keys are then not fetched and
  // create_vault adds no records for them. Mandatory groups are admitted whatever the flag says.
  std::optional<std::vector<vault_creation::GroupWithPublicKey>> admins;
  if (allow_admins_access) {
    QV_ASSIGN_OR_RETURN(admins,
                        item_api_fetch_group_keys(std::move(preflight.admin_group_uuids), api));
  }

  auto vault =
      vault_creation::create_vault(**primary, account.me.uuid, title, std::move(description),
                                   std::move(mandatory), std::move(admins), std::nullopt);
  // Callers get one fixed text here; the step and cause held in the failure are not passed on.
  if (!vault) {
    return Err(
        ItemApiError::of(ItemApiErrorKind::kMessage, "Unable to generate Vault Creation Request"));
  }

  const std::string body = vault_creation_body(*vault);
  if (body.empty()) {
    return Err(vault_request_error(
        k7::with_context("when serializing request body", "a record could not be written")));
  }
  auto answer = api.sender().send(
      k7::K7Request("POST", {"api", "v2", "vault"}).with_body(k7::bytes_of(body)));
  if (!answer) return Err(vault_request_error(answer.error()));
  // A delivered answer can still report a refusal, so its status is checked separately from the
  // sending.
  auto ok = k7_routes::expect_success(*answer);
  if (!ok) return Err(vault_request_error(ok.error()));
  // The result is the request built locally, with its own uuid, and not something read from the
  // server's answer.
  return std::move(*vault);
}

}  // namespace qv::item_ops
