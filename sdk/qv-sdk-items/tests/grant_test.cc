/*
 * Drives k7_grant_group_vault_access against a sender with scripted answers. The call validates
 * its input, asks for the groups' public keys, gets the vault key from a callback, encrypts it to
 * each group and writes the records with one PATCH. Every failure test also counts the requests
 * sent, which shows at which of these steps the call stopped. The main test opens the written
 * records with the private keys to prove who can read them.
 */
#include "qv/k7_routes/grant.h"

#include <gtest/gtest.h>

#include "qv/k7_scripted_sender/scripted_sender.h"
#include "qv/crypto/asymmetric.h"
#include "qv/crypto_fixtures/key_hierarchy.h"
#include "qv/json/json.h"

namespace qv::k7_routes {
namespace {

using item_api::ItemApiError;
using testing::body_of;
using testing::ScriptedSender;
using testing::url_of;

constexpr std::string_view kVault = "vvvvvvvvvvvvvvvvvvvvvvvvvv";
constexpr std::string_view kG1 = "g1g1g1g1g1g1g1g1g1g1g1g1g1";
constexpr std::string_view kG2 = "g2g2g2g2g2g2g2g2g2g2g2g2g2";

// The two key pairs differ in kid and algorithm, so a record shows which of them it was encrypted
// to.
struct Fixture {
  std::string priv1 = crypto_fixtures::pooled_rsa_jwk_json(0, "k1", crypto::JwkAlg::kRsaOaep);
  std::string priv2 = crypto_fixtures::pooled_rsa_jwk_json(1, "k2", crypto::JwkAlg::kRsaOaep256);
  crypto::SymmetricKey vault_key = crypto::SymmetricKey::generate().value();
  int key_calls = 0;

  // Derives the public half from the stored private key; an n other than 1 gives the second pair.
  std::string pub(int n) const {
    return crypto_fixtures::rsa_public_jwk_json(n == 1 ? priv1 : priv2);
  }
  // The returned function captures this, so the Fixture must outlive it. The 7 has to reappear as
  // vault_key_sn in the written records, and key_calls lets tests see whether the vault key was
  // asked for.
  GrantVaultKeySource source() {
    return [this](const SharedString& vault) -> Result<GrantVaultKey, ItemApiError> {
      ++key_calls;
      EXPECT_EQ(vault.view(), kVault);
      return GrantVaultKey{7, vault_key};
    };
  }
};

std::vector<sdk::GroupAccess> groups(
    std::initializer_list<std::pair<std::string_view, uint32_t>> g) {
  std::vector<sdk::GroupAccess> out;
  for (auto [id, p] : g) out.push_back({SharedString::copy_of(id), p});
  return out;
}

// The key is inserted as raw JSON, so passing "null" produces a null pubKey and not a string.
std::string entry(std::string_view id, const std::string& key) {
  return R"({"uuid":")" + std::string(id) + R"(","pubKey":)" + key + "}";
}

// The key answer also holds an entry for "other", with a null key and an unknown field. Nobody
// asked for that group, so it must not disturb the grant.
TEST(GrantGroupVaultAccess, EncryptsTheVaultKeyToEachGroupAndWritesOnce) {
  Fixture f;
  ScriptedSender s;
  // The later key of a group listed twice wins.
  s.answer("[" + entry(kG1, f.pub(2)) + "," + entry(kG1, f.pub(1)) + "," + entry(kG2, f.pub(2)) +
           R"(,{"uuid":"other","pubKey":null,"x":1}])");
  // Answers are used in order: the first serves the key lookup, this one the PATCH.
  s.answer(R"({"success":true})");
  auto done =
      k7_grant_group_vault_access(s, kVault, groups({{kG1, 48}, {kG2, 1}, {kG1, 2}}), f.source());
  ASSERT_TRUE(done) << done.error().message();
  ASSERT_EQ(s.sent.size(), 2u);
  // The ids are sent as given, in the caller's order and with the repeated group still repeated.
  EXPECT_EQ(url_of(s.sent[0]), "https://h/api/v1/group/pubkeys?uuids=" + std::string(kG1) + "," +
                                   std::string(kG2) + "," + std::string(kG1));
  EXPECT_EQ(s.sent[1].request.method, "PATCH");
  EXPECT_EQ(url_of(s.sent[1]), "https://h/api/v2/vault/" + std::string(kVault) + "/vaultaccess");

  const std::string text = body_of(s.sent[1]);
  auto body = json::Reader(text).read_document();
  ASSERT_TRUE(body);
  const json::Value* list = body->find("vaultaccess");
  ASSERT_TRUE(list && list->is_array());
  // A group listed twice gets two records, each with its own permissions (48 and 2); they are not
  // merged.
  ASSERT_EQ(list->size(), 3u);
  // What the groups must recover is the vault key written as JWK text, so the decrypted bytes are
  // compared with that text.
  const std::string expected_key = std::string(crypto::write_jwk(f.vault_key.to_jwk()).view());
  const std::string_view owners[] = {kG1, kG2, kG1};
  const uint64_t acls[] = {48, 1, 2};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto rec = json::from_value<VaultAccessRecord>(list->elements()[i]);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->accessor_type, AccessorType::kGroup);
    EXPECT_EQ(rec->accessor_uuid.view(), owners[i]);
    EXPECT_EQ(rec->acl, acls[i]);
    EXPECT_EQ(rec->lease_timeout, 0u);
    EXPECT_EQ(rec->vault_key_sn, 7u);
    // g1's key is the second one listed (k1, RSA-OAEP); g2's is k2.
    const std::string& priv = owners[i] == kG1 ? f.priv1 : f.priv2;
    EXPECT_EQ(rec->encrypted_by.as_str(), owners[i] == kG1 ? "k1" : "k2");
    EXPECT_EQ(rec->enc_vault_key.alg, owners[i] == kG1 ? "RSA-OAEP" : "RSA-OAEP-256");
    auto key = crypto::RsaPrivateKey::from_jwk_json(priv).value();
    // RSA-OAEP is randomised, so the ciphertext can't be compared with a fixed value. Opening it
    // with the group's private key shows that it was encrypted to the matching public key.
    auto opened = key->decrypt_jweb(rec->enc_vault_key);
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::string(opened->view()), expected_key);
  }
  // The body's keys stand in the record's order.
  EXPECT_EQ(text.find(R"({"vaultaccess":[{"vaultUuid":")"), 0u);
}

TEST(GrantGroupVaultAccess, ChecksBeforeAnythingIsSent) {
  struct Case {
    std::string vault;
    std::vector<sdk::GroupAccess> groups;
    const char* message;
  };
  // The bad group stands second in its list, after a valid one, so the check has to go through the
  // whole list before the first request.
  const Case kCases[] = {
      {"VAULT", groups({{kG1, 1}}), "the provided ID is not in a valid format"},
      {std::string(kVault), groups({{kG1, 1}, {"g/..", 1}}),
       "the provided ID is not in a valid format"},
      {std::string(kVault), groups({{kG1, 1}, {kG2, 0}}),
       "assigned permissions for group g2g2g2g2g2g2g2g2g2g2g2g2g2 can't be 0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    Fixture f;
    ScriptedSender s;
    auto r = k7_grant_group_vault_access(s, c.vault, c.groups, f.source());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), sdk::SdkErrorKind::kInvalidConfiguration);
    EXPECT_EQ(r.error().message(),
              "invalid user input: encountered the following errors: " + std::string(c.message));
    EXPECT_TRUE(s.sent.empty());
    // The vault key is not fetched for input that is refused.
    EXPECT_EQ(f.key_calls, 0);
  }
}

TEST(GrantGroupVaultAccess, KeyLookupAndWriteFailures) {
  Fixture f;
  // Swaps the algorithm name inside valid key JSON. The key can still be read, so the failure
  // shows up when the record is created and not as an unreadable answer.
  const std::string bad_alg = [&] {
    std::string k = f.pub(1);
    k.replace(k.find("RSA-OAEP"), 8, "A256GCM");
    return k;
  }();
  struct Case {
    // A Result, so that a case can script a failed request as well as a body.
    std::vector<Result<Bytes, k7::K7ClientError>> answers;
    sdk::SdkErrorKind kind;
    std::string message;
    // 1 means that the call stopped after the key lookup; 2 means that the write was attempted.
    size_t sent;
  };
  using S = k7::HttpStatusKind;
  std::vector<Case> cases;
  // A listed group with a null key counts as not found, which is reported as an input error.
  cases.push_back({{k7::bytes_of("[" + entry(kG1, "null") + "]")},
                   sdk::SdkErrorKind::kInvalidConfiguration,
                   "invalid user input: encountered the following errors: group not found for id " +
                       std::string(kG1),
                   1});
  const std::string unreadable =
      "authentication error: when deserializing HTTP responses into the corresponding types in "
      "authenticated requests: <redacted json data error>";
  // An object in place of the list, and in the next case an entry without a uuid, both make the
  // whole answer unreadable.
  cases.push_back({{k7::bytes_of(R"({"uuid":"x"})")}, sdk::SdkErrorKind::kAuth, unreadable, 1});
  cases.push_back(
      {{k7::bytes_of(R"([{"pubKey":null}])")}, sdk::SdkErrorKind::kAuth, unreadable, 1});
  cases.push_back({{k7::bytes_of("[" + entry(kG1, bad_alg) + "]")},
                   sdk::SdkErrorKind::kItemApi,
                   "could not create vault access record",
                   1});
  cases.push_back({{k7::bytes_of("[" + entry(kG1, f.pub(1)) + "]"),
                    Err(k7::K7ClientError::of(S::kRateLimited))},
                   sdk::SdkErrorKind::kRateLimitExceeded,
                   "performing a vault operation: rate limit exceeded",
                   2});
  // The write request itself succeeds here, so the "success" value in its body has to be checked
  // too.
  cases.push_back(
      {{k7::bytes_of("[" + entry(kG1, f.pub(1)) + "]"), k7::bytes_of(R"({"success":false})")},
       sdk::SdkErrorKind::kItemApi,
       "unexpected success response from server",
       2});
  // Not const, because the scripted answers are moved out of the case.
  for (Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScriptedSender s;
    for (auto& a : c.answers) s.answers.push_back(std::move(a));
    auto r = k7_grant_group_vault_access(s, kVault, groups({{kG1, 1}}), f.source());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), c.kind) << r.error().message();
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(s.sent.size(), c.sent);
  }
}

// An empty list is no shortcut: the lookup goes out with an empty uuids value, the vault key is
// still asked for once, and an empty record list is written.
TEST(GrantGroupVaultAccess, EmptyListStillAsksAndWrites) {
  Fixture f;
  ScriptedSender s;
  s.answer("[]");
  s.answer(R"({"success":true})");
  ASSERT_TRUE(k7_grant_group_vault_access(s, kVault, {}, f.source()));
  ASSERT_EQ(s.sent.size(), 2u);
  EXPECT_EQ(s.sent[0].request.query[0].second, "");
  EXPECT_EQ(body_of(s.sent[1]), R"({"vaultaccess":[]})");
  EXPECT_EQ(f.key_calls, 1);
}

TEST(GrantGroupVaultAccess, VaultKeyErrorsKeepTheirText) {
  ScriptedSender s;
  Fixture f;
  s.answer("[" + entry(kG1, f.pub(1)) + "]");
  // This source fails after the lookup has been answered, which is why one request is on record.
  // Its text must come back without a prefix.
  auto failing = [](const SharedString&) -> Result<GrantVaultKey, ItemApiError> {
    return Err(ItemApiError::of(item_api::ItemApiErrorKind::kMessage,
                                "unlocking vault when getting vault key: no keyset"));
  };
  auto r = k7_grant_group_vault_access(s, kVault, groups({{kG1, 1}}), failing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), sdk::SdkErrorKind::kItemApi);
  EXPECT_EQ(r.error().message(), "unlocking vault when getting vault key: no keyset");
  EXPECT_EQ(s.sent.size(), 1u);  // nothing written
}

}  // namespace
}  // namespace qv::k7_routes
