#include "qv/k7_routes/routes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/k7_scripted_sender/scripted_sender.h"
#include "qv/crypto/kid.h"
#include "qv/testing/matchers.h"

namespace qv::k7_routes {
namespace {

using k7::HttpStatusKind;

using testing::body_of;
using testing::line;
using testing::ScriptedSender;

constexpr std::string_view kVault = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kItem = "0123456789abcdefghijklmnop";

TEST(RouteRequests, LinesAndBodies) {
  const VaultAttribute both[] = {VaultAttribute::kAccessors, VaultAttribute::kCombinedAccess};
  const VaultAttribute twice[] = {VaultAttribute::kCombinedAccess, VaultAttribute::kCombinedAccess};
  const GroupAttribute group_attrs[] = {GroupAttribute::kVaultAccess, GroupAttribute::kPubKey};
  const SharedString ids[] = {SharedString::copy_of("g1"), SharedString::copy_of("g2")};
  struct Case {
    K7Request req;
    const char* line;
  };
  const Case kCases[] = {
      {account_attributes_request(), "GET https://h/api/v3/account?attrs=me"},
      {vault_item_details_request(kVault, kItem),
       "GET https://h/api/v1/vault/abcdefghijklmnopqrstuvwxyz/item/0123456789abcdefghijklmnop"},
      {vault_items_overviews_request(kVault),
       "GET https://h/api/v1/vault/abcdefghijklmnopqrstuvwxyz/items/overviews"},
      {vault_access_request(kVault, {}), "GET https://h/api/v3/vault/abcdefghijklmnopqrstuvwxyz"},
      {vault_access_request(kVault, both),
       "GET https://h/api/v3/vault/abcdefghijklmnopqrstuvwxyz?attrs=accessors,combined-access"},
      {vault_access_request(kVault, twice),
       "GET "
       "https://h/api/v3/vault/abcdefghijklmnopqrstuvwxyz?attrs=combined-access,combined-access"},
      {group_request(kItem, group_attrs).value(),
       "GET https://h/api/v2/group/0123456789abcdefghijklmnop?attrs=vault-access,pubkey"},
      {group_request(kItem, {}).value(), "GET https://h/api/v2/group/0123456789abcdefghijklmnop"},
      {group_public_keys_request(ids), "GET https://h/api/v1/group/pubkeys?uuids=g1,g2"},
      {group_public_keys_request({}), "GET https://h/api/v1/group/pubkeys?uuids="},
      {grant_vault_access_request(kVault, {}),
       "PATCH https://h/api/v2/vault/abcdefghijklmnopqrstuvwxyz/vaultaccess"},
      {share_preflight_request(kVault, kItem),
       "GET "
       "https://h/api/v4/itemshare/preflight/abcdefghijklmnopqrstuvwxyz/"
       "0123456789abcdefghijklmnop"},
      {validate_recipients_request({}), "POST https://h/api/v4/itemshare/validate-recipients"},
      {create_item_share_request({}), "POST https://h/api/v4/itemshare"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(line(c.req), c.line);
    EXPECT_TRUE(c.req.request.headers.empty());
    EXPECT_TRUE(c.req.encrypt_body && c.req.decrypt_response);
  }
  EXPECT_EQ(body_of(kCases[0].req), "");
  EXPECT_EQ(body_of(grant_vault_access_request(kVault, {})), R"({"vaultaccess":[]})");
  EXPECT_EQ(body_of(validate_recipients_request({})), R"({"recipients":[]})");
}

TEST(RouteRequests, IdsCannotChangeThePath) {
  // Path ids are segments: a slash or a query mark is encoded, never a separator.
  EXPECT_EQ(line(vault_item_details_request("../x?y=1", "a/b#c")),
            "GET https://h/api/v1/vault/..%2Fx%3Fy%3D1/item/a%2Fb%23c");
  for (std::string_view bad : {"", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxy",
                               "abcdefghijklmnopqrstuvwxy/", "abcdefghijklmnopqrstuvwxyz0"}) {
    auto r = group_request(bad, {});
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(k7::to_text(r.error()), "the provided ID is not in a valid format");
  }
}

TEST(RouteRequests, GrantBodyWritesEachRecordInOrder) {
  VaultAccessRecord r;
  r.vault_uuid = SharedString::copy_of("v");
  r.accessor_type = AccessorType::kGroup;
  r.accessor_uuid = SharedString::copy_of("g");
  r.acl = 48;
  r.vault_key_sn = 2;
  r.encrypted_by = crypto::Kid::from_str("gk");
  r.enc_vault_key.cty = "k7+jwk+json";
  r.enc_vault_key.kid = crypto::Kid::from_str("gk");
  r.enc_vault_key.enc = crypto::JwkAlg::kRsaOaep;
  r.enc_vault_key.data = std::vector<uint8_t>{0xff};
  r.enc_vault_key.alg = "RSA-OAEP";
  const VaultAccessRecord records[] = {r};
  EXPECT_EQ(
      write_vault_access_body(records),
      R"({"vaultaccess":[{"vaultUuid":"v","accessorType":"group","accessorUuid":"g","acl":48,)"
      R"("leaseTimeout":0,"vaultKeySN":2,"encryptedBy":"gk","encVaultKey":{"cty":"k7+jwk+json",)"
      R"("kid":"gk","enc":"RSA-OAEP","data":"_w","alg":"RSA-OAEP"}}]})");
}

TEST(Routes, SendOneRequestAndDecodeTheAnswer) {
  ScriptedSender s;
  s.answer(R"({"url":"https://s.example/x"} )");
  auto created = k7_create_item_share(s, {});
  ASSERT_TRUE(created);
  EXPECT_EQ(created->url, "https://s.example/x");
  ASSERT_EQ(s.sent.size(), 1u);

  s.answer(R"({"url":1})");
  auto bad = k7_create_item_share(s, {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(k7::to_text(bad.error()),
            "when deserializing HTTP responses into the corresponding types in authenticated "
            "requests: <redacted json data error>");

  s.fail(K7ClientError::of(HttpStatusKind::kNotFound));
  auto missing = k7_get_share_preflight(s, kVault, kItem);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(HttpStatusKind::kNotFound));

  // A group id that is not an object id is refused before anything is sent.
  size_t before = s.sent.size();
  EXPECT_FALSE(k7_get_group(s, "x/../y", {}));
  EXPECT_EQ(s.sent.size(), before);
}

TEST(Routes, SuccessAnswers) {
  struct Case {
    const char* body;
    const char* error;
  };
  const Case kCases[] = {
      {R"({"success":true,"other":1})", ""},
      {"[true]", ""},
      {R"({"success":false})", "unexpected success response from server"},
      {"{}",
       "when deserializing HTTP responses into the corresponding types in authenticated requests: "
       "<redacted json data error>"},
      {"{",
       "when deserializing HTTP responses into the corresponding types in authenticated requests: "
       "EOF while parsing an object at line 1 column 1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    ScriptedSender s;
    s.answer(c.body);
    auto r = k7_grant_vault_access(s, kVault, {});
    EXPECT_EQ(r ? "" : k7::to_text(r.error()), c.error);
    ASSERT_EQ(s.sent.size(), 1u);
    EXPECT_EQ(s.sent[0].request.method, "PATCH");
  }
}

TEST(Routes, IncompleteListingIsReturnedWhole) {
  ScriptedSender s;
  s.answer(R"({"contentVersion":1,"batchComplete":false,"items":[]})");
  auto r = k7_get_vault_items_overviews(s, kVault);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->batch_complete);
  EXPECT_EQ(s.sent.size(), 1u);  // no second page is asked for
}

}  // namespace
}  // namespace qv::k7_routes
