// Sharing items.
#include "direct_routes.h"

#include "qv/item_conversion/file_records.h"
#include "qv/item_conversion/item_validation.h"
#include "qv/item_conversion/list_steps.h"
#include "qv/item_conversion/sdk_item.h"
#include "qv/item_conversion/vault_group_policy.h"
#include "qv/item_ops/item_api_client.h"
#include "qv/item_ops/items.h"
#include "qv/k7_routes/routes.h"
#include "qv/k7_routes/share_create.h"
#include "qv/sdk/core.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qv::invocations {

namespace {

sdk::SdkError share_request_error(const k7::K7ClientError& e) {
  return item_api::to_sdk_error(item_api::item_api_error_of(e, item_api::ErrorContext::kShare));
}

// The vault key for one share: the cached access record, unlocked into a
// keychain that lives as long as this object.
class ItemApiShareVault final : public k7_routes::ShareVault {
 public:
  explicit ItemApiShareVault(item_ops::ItemApiClient& api) : api_(api) {}

  Result<k7_routes::CombinedAccess, item_api::ItemApiError> vault_access(
      const SharedString& vault_id) override {
    QV_ASSIGN_OR_RETURN(crypto::JweB key, item_ops::item_api_vault_access_cached(api_, vault_id));
    k7_routes::CombinedAccess access;
    access.vault_uuid = vault_id;
    access.enc_vault_key = std::move(key);
    return access;
  }

  Result<const crypto::Keychain*, item_api::ItemApiError> unlock(
      const k7_routes::CombinedAccess& access) override {
    QV_ASSIGN_OR_RETURN(
        item_ops::VaultKeychain chain,
        item_ops::item_api_unlock_vault(access.enc_vault_key, access.vault_uuid, api_));
    chain_.emplace(std::move(chain));
    return &chain_->keychain;
  }

 private:
  item_ops::ItemApiClient& api_;
  std::optional<item_ops::VaultKeychain> chain_;
};

}  // namespace

Result<std::string, sdk::SdkError> items_shares_create(item_ops::ItemApiClient& api, sdk::Item item,
                                                       sdk::ItemShareAccountPolicy policy,
                                                       sdk::ItemShareParams params) {
  const std::vector<std::string> problems = item_conversion::validate_item_for_write(item);
  if (!problems.empty()) return Err(sdk::SdkError::invalid_configuration(problems));

  // With recipients the share is for them; without, anyone with the link.
  k7_routes::ItemShareType type;
  if (params.recipients && !params.recipients->empty()) {
    type.kind = k7_routes::ItemShareType::Kind::kAuthenticated;
    type.recipients.reserve(params.recipients->size());
    for (const sdk::ValidRecipient& r : *params.recipients) {
      if (const auto* email = std::get_if<sdk::EmailRecipient>(&r))
        type.recipients.push_back(sdk::RecipientEmail{email->email});
      else
        type.recipients.push_back(sdk::RecipientDomain{std::get<sdk::DomainRecipient>(r).domain});
    }
  } else {
    type.kind = k7_routes::ItemShareType::Kind::kPublic;
  }

  // The validation above checked both ids.
  const SharedString vault_id = item.vault_id;
  std::vector<model_item::DocumentAttributes> stored_files;
  if (!item.files.empty() || item.document) {
    if (!policy.files.allowed)
      return Err(sdk::SdkError::invalid_configuration(
          {"cannot share items with files. Consult your Quorvane admin to review account "
           "policies."}));
    QV_ASSIGN_OR_RETURN(
        model_item::ModelItem stored,
        converted(item_ops::item_api_get_item(api, vault_id, item.id, /*include_archived=*/false)));
    QV_ASSIGN_OR_RETURN(sdk::Item stored_sdk,
                        item_conversion::sdk_item_from_model_item(stored, vault_id));
    if (auto changed = sdk::ensure_item_files_unchanged(stored_sdk, item))
      return Err(sdk::SdkError::invalid_configuration(std::move(*changed)));
    // The stored records carry the file keys the host's item does not.
    stored_files = item_conversion::model_item_file_records(stored);
  }
  QV_ASSIGN_OR_RETURN(model_item::ModelItem model,
                      item_conversion::model_item_from_sdk_item(std::move(item), stored_files));
  const sdk::ShareItemPreflight server_policy = item_conversion::share_preflight_from_sdk(policy);
  const std::uint32_t expiry = static_cast<std::uint32_t>(
      sdk::seconds(params.expire_after ? *params.expire_after : policy.default_expiry));

  ItemApiShareVault vault(api);
  return converted(k7_routes::item_api_create_item_share(api.sender(), vault, model, vault_id,
                                                         server_policy, std::move(type), expiry,
                                                         params.one_time_only));
}

OperationResult get_share_account_policy(k7_routes::AuthenticatedSender& sender,
                                         sdk::ItemsSharesGetAccountPolicyParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  QV_ASSIGN_OR_RETURN(SharedString item_id, parse_object_id(p.item_id));
  auto policy = k7_routes::k7_get_share_preflight(sender, vault_id.view(), item_id.view());
  if (!policy) return Err(share_request_error(policy.error()));
  QV_ASSIGN_OR_RETURN(sdk::ItemShareAccountPolicy out,
                      item_conversion::sdk_share_policy_from_server(*policy));
  return sdk::finish(sdk::Answer::kAccountPolicy, out);
}

OperationResult validate_share_recipients(k7_routes::AuthenticatedSender& sender,
                                          sdk::ItemsSharesValidateRecipientsParams&& p) {
  const item_share_validation::SharePolicy policy =
      item_conversion::share_policy_from_sdk(p.policy);
  QV_ASSIGN_OR_RETURN(std::vector<item_share_validation::ValidRecipient> parsed,
                      converted(item_conversion::validate_recipients_against_policy(
                          p.recipients, policy.allowed_recipient_types)));
  std::vector<sdk::Recipient> recipients;
  recipients.reserve(parsed.size());
  for (const item_share_validation::ValidRecipient& r : parsed) {
    if (r.kind == item_share_validation::ValidRecipient::Kind::Email)
      recipients.push_back(sdk::RecipientEmail{r.text});
    else
      recipients.push_back(sdk::RecipientDomain{r.text});
  }
  // Sent even when the list is empty.
  auto answer = k7_routes::k7_validate_recipients(sender, recipients);
  if (!answer) return Err(share_request_error(answer.error()));
  if (!answer->rejected_recipients.empty())
    return Err(item_api::to_sdk_error(item_api::ItemApiError::of(
        item_api::ItemApiErrorKind::kBadInput,
        "recipient list contained recipients that are not permitted by account policy")));
  std::vector<sdk::ValidRecipient> out;
  out.reserve(parsed.size());
  for (const item_share_validation::ValidRecipient& r : parsed)
    out.push_back(item_conversion::sdk_recipient_from_validated(r));
  return sdk::finish(sdk::Answer::kValidRecipients, out);
}

OperationResult run_operation(FullClient& client, sdk::ItemsSharesGetAccountPolicyParams&& p) {
  AccountSender sender(client.signed_in().k7());
  return get_share_account_policy(sender, std::move(p));
}

OperationResult run_operation(FullClient& client, sdk::ItemsSharesValidateRecipientsParams&& p) {
  AccountSender sender(client.signed_in().k7());
  return validate_share_recipients(sender, std::move(p));
}

OperationResult run_operation(FullClient& client, sdk::ItemsSharesCreateParams&& p) {
  QV_ASSIGN_OR_RETURN(std::string link,
                      items_shares_create(client.item_api(), std::move(p.item), std::move(p.policy),
                                          std::move(p.params)));
  return sdk::finish(sdk::Answer::kShareItem, link);
}

}  // namespace qv::invocations
