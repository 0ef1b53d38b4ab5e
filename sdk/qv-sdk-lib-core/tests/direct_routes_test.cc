// The operations that build their own account-server requests (group
// permissions, vault deletion, share policy and recipients), run against a
// scripted sender: what is sent, and what the host gets.
#include "direct_routes.h"

#include "qv/k7_scripted_sender/scripted_sender.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::invocations {
namespace {

using k7_routes::testing::body_of;
using k7_routes::testing::line;
using k7_routes::testing::ScriptedSender;

const std::string kVault(26, 'v');
const std::string kGroup(26, 'g');
const std::string kItem(26, 'i');
const std::string kOtherGroup(26, 'h');
constexpr std::string_view kJwe =
    R"({"cty":"k7+jwk+json","kid":"v1","enc":"A256GCM","data":"AAAA"})";

std::string vault_record(std::string_view type) {
  return R"({"uuid":")" + kVault + R"(","type":")" + std::string(type) +
         R"(","createdAt":"2024-01-02T03:04:05Z","updatedAt":"2024-01-02T03:04:05Z",)"
         R"("attrVersion":1,"contentVersion":2,"encAttrs":)" +
         std::string(kJwe) + R"(,"activeItemCount":3,"clientAccess":3})";
}

class DirectRoutesTest : public ::testing::Test {
 protected:
  std::shared_ptr<ScriptedSender> sender_ = std::make_shared<ScriptedSender>();

  // The answer text, or "<kind>: <message>".
  template <class Params>
  std::string run(Params params) {
    auto r = operation(std::move(params));
    if (!r) return std::string(sdk::to_text(r.error().kind())) + ": " + r.error().message();
    return std::string(r->view());
  }
  OperationResult operation(sdk::VaultsUpdateGroupPermissionsParams p) {
    return update_group_permissions(*sender_, std::move(p));
  }
  OperationResult operation(sdk::VaultsRevokeGroupPermissionsParams p) {
    return revoke_group_permissions(*sender_, std::move(p));
  }
  OperationResult operation(sdk::VaultsDeleteParams p) {
    return delete_vault(*sender_, std::move(p));
  }
  OperationResult operation(sdk::ItemsSharesGetAccountPolicyParams p) {
    return get_share_account_policy(*sender_, std::move(p));
  }
  OperationResult operation(sdk::ItemsSharesValidateRecipientsParams p) {
    return validate_share_recipients(*sender_, std::move(p));
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& r : sender_->sent) out.push_back(line(r));
    return out;
  }
};

constexpr std::string_view kBadId =
    "InvalidConfiguration: invalid user input: encountered the following errors: the provided "
    "ID is not in a valid format";

TEST_F(DirectRoutesTest, UpdateGroupPermissions) {
  auto entry = [](std::string vault, std::string group, uint32_t permissions) {
    return sdk::GroupVaultAccess{SharedString::copy_of(vault), SharedString::copy_of(group),
                                 permissions};
  };
  sender_->answer(R"({"success":true})");
  EXPECT_EQ(run(sdk::VaultsUpdateGroupPermissionsParams{
                {entry(kVault, kGroup, 3), entry(kVault, kOtherGroup, 64)}}),
            "");
  ASSERT_EQ(lines(), std::vector<std::string>{"PATCH https://h/api/v2/acl/groups"});
  EXPECT_EQ(body_of(sender_->sent[0]), R"([{"groupUuid":")" + kGroup + R"(","vaultUuid":")" +
                                           kVault + R"(","permission":3},{"groupUuid":")" +
                                           kOtherGroup + R"(","vaultUuid":")" + kVault +
                                           R"(","permission":64}])");

  sender_->sent.clear();
  sender_->answer(R"({"success":true})");
  EXPECT_EQ(run(sdk::VaultsUpdateGroupPermissionsParams{{}}), "");
  EXPECT_EQ(body_of(sender_->sent.at(0)), "[]");

  // Nothing is sent when any entry is refused.
  sender_->sent.clear();
  EXPECT_EQ(run(sdk::VaultsUpdateGroupPermissionsParams{
                {entry(kVault, kGroup, 3), entry(kVault, kOtherGroup, 0)}}),
            "InvalidConfiguration: invalid user input: encountered the following errors: "
            "assigned permissions for group " +
                kOtherGroup + " can't be 0");
  EXPECT_EQ(
      run(sdk::VaultsUpdateGroupPermissionsParams{{entry("V" + kVault.substr(1), kGroup, 3)}}),
      kBadId);
  EXPECT_TRUE(sender_->sent.empty());

  sender_->answer(R"({"success":false})");
  EXPECT_EQ(run(sdk::VaultsUpdateGroupPermissionsParams{{entry(kVault, kGroup, 1)}}),
            "UpdatingGroupVaultPermissionsError: error updating group vault permissions: "
            "unexpected success response from server");
}

TEST_F(DirectRoutesTest, RevokeGroupPermissions) {
  sender_->answer(vault_record("U"));
  sender_->answer(R"({"success":true})");
  EXPECT_EQ(run(sdk::VaultsRevokeGroupPermissionsParams{kVault, kGroup}), "");
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "GET https://h/api/v3/vault/" + kVault,
                         "DELETE https://h/api/v1/vault/" + kVault + "/group/" + kGroup}));

  sender_->sent.clear();
  sender_->answer(vault_record("D"));
  EXPECT_EQ(run(sdk::VaultsRevokeGroupPermissionsParams{kVault, kGroup}),
            "InvalidConfiguration: invalid user input: encountered the following errors: ID does "
            "not correspond to a vault");
  EXPECT_EQ(sender_->sent.size(), 1u);  // no DELETE

  sender_->fail(k7::K7ClientError::of(k7::HttpStatusKind::kNotFound));
  EXPECT_EQ(
      run(sdk::VaultsRevokeGroupPermissionsParams{kVault, kGroup}),
      "RevokingGroupVaultPermissionsError: error revoking group vault permissions: resource not "
      "found");
  EXPECT_EQ(run(sdk::VaultsRevokeGroupPermissionsParams{kVault, "short"}), kBadId);
}

TEST_F(DirectRoutesTest, DeleteVault) {
  sender_->answer(vault_record("U"));
  sender_->answer(R"({"success":true})");
  EXPECT_EQ(run(sdk::VaultsDeleteParams{kVault}), "");
  EXPECT_EQ(lines(), (std::vector<std::string>{"GET https://h/api/v3/vault/" + kVault,
                                               "DELETE https://h/api/v4/vault/" + kVault}));

  sender_->sent.clear();
  sender_->answer(vault_record("D"));
  EXPECT_EQ(run(sdk::VaultsDeleteParams{kVault}), "ItemApi: ID does not correspond to a vault");
  EXPECT_EQ(sender_->sent.size(), 1u);

  sender_->fail(k7::K7ClientError::of(k7::HttpStatusKind::kNotFound));
  EXPECT_EQ(run(sdk::VaultsDeleteParams{kVault}), "ItemApi: vault couldn't be found");
  sender_->fail(k7::K7ClientError::of(k7::HttpStatusKind::kRateLimited));
  EXPECT_EQ(run(sdk::VaultsDeleteParams{kVault}),
            "RateLimitExceeded: performing a vault operation: rate limit exceeded");
}

std::string preflight(std::string_view max_expiry = "2592000", std::string_view extra = "") {
  return R"({"allowedTypes":["A","P"],"allowedRecipientTypes":["E","D"],"maxExpiry":)" +
         std::string(max_expiry) +
         R"(,"defaultExpiry":86400,"maxViews":null,)"
         R"("files":{"allowed":false,"maxSize":0})" +
         std::string(extra) + "}";
}

TEST_F(DirectRoutesTest, ShareAccountPolicy) {
  sender_->answer(preflight("2592000", R"(,"addedLater":{"x":1})"));
  const std::string policy = run(sdk::ItemsSharesGetAccountPolicyParams{kVault, kItem});
  EXPECT_EQ(
      policy,
      R"({"maxExpiry":"ThirtyDays","defaultExpiry":"OneDay","maxViews":null,)"
      R"("allowedTypes":["Authenticated","Public"],"allowedRecipientTypes":["Email","Domain"],)"
      R"("files":{"allowed":false,"maxSize":0,"allowedTypes":null,"allowedRecipientTypes":null,)"
      R"("maxExpiry":null,"defaultExpiry":null,"maxViews":null}})");
  EXPECT_EQ(lines(), std::vector<std::string>{"GET https://h/api/v4/itemshare/preflight/" + kVault +
                                              "/" + kItem});

  sender_->answer(preflight("7200"));
  EXPECT_EQ(run(sdk::ItemsSharesGetAccountPolicyParams{kVault, kItem}),
            "Internal: invalid item sharing duration");
  sender_->sent.clear();
  EXPECT_EQ(run(sdk::ItemsSharesGetAccountPolicyParams{kVault, "I" + kItem.substr(1)}), kBadId);
  EXPECT_TRUE(sender_->sent.empty());
}

TEST_F(DirectRoutesTest, ValidateRecipients) {
  sdk::ItemShareAccountPolicy policy;
  policy.allowed_types = {sdk::AllowedType::kAuthenticated};
  policy.allowed_recipient_types = {sdk::AllowedRecipientType::kEmail,
                                    sdk::AllowedRecipientType::kDomain};
  sender_->answer(R"({"rejectedRecipients":[]})");
  const std::string valid = run(sdk::ItemsSharesValidateRecipientsParams{
      policy, {"ann@example.com", "ann@example.com", "example.org"}});
  EXPECT_EQ(
      body_of(sender_->sent.at(0)),
      R"({"recipients":[{"type":"E","email":"ann@example.com"},{"type":"D","domain":"example.org"}]})");
  EXPECT_EQ(line(sender_->sent[0]), "POST https://h/api/v4/itemshare/validate-recipients");
  EXPECT_EQ(valid, R"([{"type":"Email","parameters":{"email":"ann@example.com"}},)"
                   R"({"type":"Domain","parameters":{"domain":"example.org"}}])");

  sender_->answer(R"({"rejectedRecipients":[]})");
  EXPECT_EQ(run(sdk::ItemsSharesValidateRecipientsParams{policy, {}}), "[]");
  EXPECT_EQ(body_of(sender_->sent.at(1)), R"({"recipients":[]})");

  sender_->answer(R"({"rejectedRecipients":[{"type":"D","domain":"example.org"}]})");
  EXPECT_EQ(run(sdk::ItemsSharesValidateRecipientsParams{policy, {"example.org"}}),
            "ItemApi: bad input passed by the user: recipient list contained recipients that are "
            "not permitted by account policy");

  sender_->sent.clear();
  EXPECT_EQ(run(sdk::ItemsSharesValidateRecipientsParams{policy, {"not an address"}}),
            "ItemApi: bad input passed by the user: couldn't parse item share recipient. "
            "recipient had invalid format");
  EXPECT_TRUE(sender_->sent.empty());
}

}  // namespace
}  // namespace qv::invocations
