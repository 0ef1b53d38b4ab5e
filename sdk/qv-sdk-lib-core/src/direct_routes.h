// The operations that make their own account-server requests (group
// permissions, vault deletion, the share policy and the recipient
// check, an Environment's variables), each over a route sender. Private to this component; the unit
// tests drive them with a scripted sender.
#pragma once

#include "operations.h"
#include "qv/k7/authenticated.h"
#include "qv/k7_routes/sender.h"

namespace qv::invocations {

// The signed-in client's account-server client as a route sender.
class AccountSender final : public k7_routes::AuthenticatedSender {
 public:
  explicit AccountSender(k7::K7AuthenticatedClient& client) : client_(client) {}
  Result<k7::Bytes, k7::K7ClientError> send(k7::K7Request request) override {
    return client_.send(std::move(request));
  }

 private:
  k7::K7AuthenticatedClient& client_;
};

// groups.cc
OperationResult update_group_permissions(k7_routes::AuthenticatedSender& sender,
                                         sdk::VaultsUpdateGroupPermissionsParams&& p);
OperationResult revoke_group_permissions(k7_routes::AuthenticatedSender& sender,
                                         sdk::VaultsRevokeGroupPermissionsParams&& p);
// vaults.cc
OperationResult delete_vault(k7_routes::AuthenticatedSender& sender, sdk::VaultsDeleteParams&& p);
// shares.cc
OperationResult get_share_account_policy(k7_routes::AuthenticatedSender& sender,
                                         sdk::ItemsSharesGetAccountPolicyParams&& p);
OperationResult validate_share_recipients(k7_routes::AuthenticatedSender& sender,
                                          sdk::ItemsSharesValidateRecipientsParams&& p);
// The share link of the host's item: the item checked (and, when it has
// files, matched against the stored item), converted, and shared under the
// host's policy with the default expiry when none is asked for.
Result<std::string, sdk::SdkError> items_shares_create(item_ops::ItemApiClient& api, sdk::Item item,
                                                       sdk::ItemShareAccountPolicy policy,
                                                       sdk::ItemShareParams params);
// environments.cc: over the item API client's sender, whose state unlocks
// the Environment's vault.
OperationResult environment_variables(item_ops::ItemApiClient& api,
                                      sdk::EnvironmentsGetVariablesParams&& p);

}  // namespace qv::invocations
