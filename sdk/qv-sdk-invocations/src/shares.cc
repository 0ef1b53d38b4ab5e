// Sharing items.
#include "direct_routes.h"

#include "qv/item_conversion/list_steps.h"
#include "qv/item_conversion/vault_group_policy.h"
#include "qv/k7_routes/routes.h"

#include <string>
#include <utility>
#include <vector>

namespace qv::invocations {

namespace {

// Answers the share-policy and recipient-check operations through direct account-server exchanges,
// while creating a share returns a not-built error. The run_operation overloads build an
// AccountSender from the signed-in client and pass it to the two functions that do the work. Those
// return at the first failure, and a failed exchange goes through share_request_error, which puts
// it in the sharing context before it becomes an SDK error.
sdk::SdkError share_request_error(const k7::K7ClientError& e) {
  return sdk_error_from_item_api_error(
      item_api::item_api_error_to_sdk_error(e, item_api::ErrorContext::kShare));
}

}  // namespace

OperationResult get_share_account_policy(k7_routes::AuthenticatedSender& sender,
                                         sdk::ItemsSharesGetAccountPolicyParams&& p) {
  // Both ids are parsed before the exchange, so a malformed one sends nothing; if both are
  // malformed, the vault id's error is returned.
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
  const item_share_validation::SharePolicy policy = item_conversion::share_policy_from_sdk(p.policy);
  // Recipients are first checked locally against the recipient types the caller's policy allows; a
  // failure here returns before the server is asked.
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
  // One rejected recipient fails the whole call: with three sent and one rejected, the other two
  // are not returned either, and the message does not say which was refused.
  if (!answer->rejected_recipients.empty())
    return Err(sdk::SdkError::item_api(item_api::ItemApiError::of(
        item_api::ItemApiErrorKind::kBadInput,
        "recipient list contained recipients that are not permitted by account policy")));
  std::vector<sdk::ValidRecipient> out;
  out.reserve(parsed.size());
  // The answer comes from the locally parsed recipients, in their order; the server's reply only
  // decides whether they are returned.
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

OperationResult run_operation(FullClient&, sdk::ItemsSharesCreateParams&&) {
  return Err(not_built("ItemsSharesCreate"));
}

}  // namespace qv::invocations
