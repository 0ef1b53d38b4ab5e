// The per-element steps of list operations: order, first failure, messages.
#include "qv/item_conversion/list_steps.h"

#include <gtest/gtest.h>

#include "qv/crypto/asymmetric.h"
#include "qv/crypto_fixtures/key_hierarchy.h"

namespace qv::item_conversion {
namespace {

// Both IDs are 26 characters of lower-case letters and digits; the second ends in a digit to show
// that digits are accepted.
constexpr std::string_view kId1 = "aaaaaaaaaaaaaaaaaaaaaaaaaa";
constexpr std::string_view kId2 = "bbbbbbbbbbbbbbbbbbbbbbbbb2";

std::string host_message(const sdk::SdkError& e) { return e.message(); }

TEST(ListSteps, ObjectIdsStopAtTheFirstBadOne) {
  auto ok = parse_object_ids({std::string(kId1), std::string(kId2), std::string(kId1)}).value();
  ASSERT_EQ(ok.size(), 3u);  // duplicates kept
  EXPECT_EQ(ok[2].view(), kId1);
  EXPECT_TRUE(parse_object_ids({}).value().empty());

  // A wrong length, an upper-case letter, a character that is neither letter nor digit, and an
  // empty text.
  const char* kBad[] = {"aaaaaaaaaaaaaaaaaaaaaaaaa", "Aaaaaaaaaaaaaaaaaaaaaaaaaa",
                        "aaaaaaaaaaaaaaaaaaaaaaaaa-", ""};
  for (const char* bad : kBad) {
    SCOPED_TRACE(bad);
    // Two entries are bad, but the expected message holds a single reason, which shows that
    // parsing stopped at the first. The valid ID in front does not save the list.
    auto failed = parse_object_ids({std::string(kId1), bad, "also bad"});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), sdk::SdkErrorKind::kInvalidConfiguration);
    EXPECT_EQ(host_message(failed.error()),
              "invalid user input: encountered the following errors: the provided ID is not in a "
              "valid format");
  }
}

TEST(ListSteps, GroupGrantsAndTheirKeys) {
  const SharedString g1 = SharedString::copy_of(kId1);
  const SharedString g2 = SharedString::copy_of(kId2);
  // The grants for g1 differ in their permissions (1 and 2) and stay separate entries.
  auto ids = parse_group_ids({{g1, 1}, {g2, 3}, {g1, 2}}).value();
  EXPECT_EQ(ids.size(), 3u);  // the same group twice is not merged

  // A grant of 0 refuses the whole list, and the message names the group concerned.
  auto zero = parse_group_ids({{g1, 1}, {g2, 0}});
  ASSERT_FALSE(zero);
  EXPECT_EQ(
      host_message(zero.error()),
      "invalid user input: encountered the following errors: assigned permissions for group " +
          std::string(kId2) + " can't be 0");
  // This entry has a malformed ID and permissions of 0. The ID is checked first, so its message is
  // the one returned.
  auto bad_id = parse_group_ids({{SharedString::copy_of("short"), 0}});
  EXPECT_EQ(host_message(bad_id.error()),
            "invalid user input: encountered the following errors: the provided ID is not in a "
            "valid format");

  // The public half goes into the map as the group's key. The private half is kept to open the
  // finished record at the end, as a member of the group would.
  const std::string private_jwk =
      crypto_fixtures::pooled_rsa_jwk_json(0, "group-key", crypto::JwkAlg::kRsaOaep256);
  GroupKeys keys;
  // The map is keyed by the group's ID, not by the key's own "group-key" ID; pairing looks groups
  // up by the former.
  keys.emplace(std::string(kId1), json::from_json<crypto::JwkRsaPublicKey>(
                                      crypto_fixtures::rsa_public_jwk_json(private_jwk))
                                      .value());
  auto entry = pair_group_access_with_key_next({g1, 7}, keys).value();
  EXPECT_EQ(entry.group_id.view(), kId1);
  EXPECT_EQ(entry.permissions, 7u);
  EXPECT_EQ(entry.public_key.kid.as_str(), "group-key");
  auto missing = pair_group_access_with_key_next({g2, 7}, keys);
  ASSERT_FALSE(missing);
  EXPECT_EQ(host_message(missing.error()),
            "invalid user input: encountered the following errors: group not found for id " +
                std::string(kId2));

  // The group can open the vault key its record carries.
  const crypto::SymmetricKey vault_key = crypto::SymmetricKey::generate().value();
  const SharedString vault = SharedString::copy_of("vvvvvvvvvvvvvvvvvvvvvvvvvv");
  auto record = build_group_vault_access_record(entry, vault, vault_key, 3).value();
  EXPECT_EQ(record.vault_uuid.view(), vault.view());
  EXPECT_EQ(record.accessor_uuid.view(), kId1);
  EXPECT_EQ(record.accessor_type, item_api::AccessorType::kGroup);
  EXPECT_EQ(record.acl, 7u);
  // This names the key that encrypted the vault key, so it is the public key's ID and not the
  // group's.
  EXPECT_EQ(record.encrypted_by.as_str(), "group-key");
  EXPECT_EQ(record.vault_key_sn, 3u);
  auto opener = crypto::RsaPrivateKey::from_jwk_json(private_jwk).value();
  auto opened = opener->decrypt_jweb(record.enc_vault_key).value();
  // What was encrypted is the JWK JSON text of the vault key, so the comparison is with that text
  // and not with raw key bytes.
  EXPECT_EQ(opened.view(), vault_key.to_jwk_json().view());

  // The entry is moved from here, so the checks that read it have to come before.
  GroupKeyEntry broken = std::move(entry);
  // A one-byte modulus cannot carry the vault key, so encryption fails. The caller gets one
  // general message without the underlying cause.
  broken.public_key.n = SecretBuffer(std::string_view("\x01"));
  auto failed = build_group_vault_access_record(broken, vault, vault_key, 3);
  ASSERT_FALSE(failed);
  EXPECT_EQ(item_api::to_text(failed.error()), "could not create vault access record");
}

TEST(ListSteps, RecipientsDistinctInFirstOrderOrRefused) {
  using item_share_validation::AllowedRecipientType;
  using item_share_validation::ValidRecipient;
  const AllowedRecipientType both[] = {AllowedRecipientType::Email, AllowedRecipientType::Domain};
  auto ok = validate_recipients_against_policy(
                {" Ann@Example.com", "b.example", "ann@example.com ", "*@B.example"}, both)
                .value();
  const std::vector<ValidRecipient> expected = {
      {ValidRecipient::Kind::Email, "ann@example.com"},
      {ValidRecipient::Kind::Domain, "b.example"},
  };
  EXPECT_EQ(ok, expected);
  // An empty list is accepted and gives an empty result; the policy does not demand a recipient.
  EXPECT_TRUE(validate_recipients_against_policy({}, both).value().empty());

  const AllowedRecipientType email_only[] = {AllowedRecipientType::Email};
  // The domain is well formed but its type is not allowed. It is refused with the text for a badly
  // formatted recipient, and the valid address before it is not returned.
  auto refused = validate_recipients_against_policy({"ann@example.com", "b.example"}, email_only);
  ASSERT_FALSE(refused);
  EXPECT_EQ(item_api::to_text(refused.error()),
            "bad input passed by the user: couldn't parse item share recipient. recipient had "
            "invalid format");
}

TEST(ListSteps, BatchEntriesByStateWithNoItemMarkers) {
  int decrypted = 0;
  // Stands in for real decryption. It counts its calls, so the tests can tell whether an entry was
  // refused before or after decryption was tried.
  const DecryptVaultItem decrypt =
      [&](const crypto::VaultItemData& d) -> Result<model_item::ModelItem, item_api::ItemApiError> {
    // Counted before the failure check, so a failed attempt counts too.
    ++decrypted;
    if (d.uuid.view() == "broken")
      return Err(item_api::ItemApiError::of(item_api::ItemApiErrorKind::kMessage, "cannot open"));
    model_item::ModelItem item;
    item.id = d.uuid;
    return item;
  };
  // Returns an optional so that entries can stand in one list with std::nullopt, the marker for an
  // item that is not there.
  auto entry = [](std::string_view id, std::string_view state) {
    crypto::VaultItemData d;
    d.uuid = SharedString::copy_of(id);
    d.trashed = std::string(state);
    return std::optional<crypto::VaultItemData>(std::move(d));
  };
  using A = AcceptedItemStates;
  // The marker keeps its place in the result, so positions still match the request: four slots
  // come back from three decryptions.
  auto got = decrypt_items_batch({entry("a", "N"), std::nullopt, entry("b", "YY"), entry("c", "")},
                                 A::kActiveOnly, decrypt)
                 .value();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0]->id.view(), "a");
  EXPECT_FALSE(got[1].has_value());
  EXPECT_EQ(got[2]->id.view(), "b");
  EXPECT_EQ(decrypted, 3);

  struct Case {
    const char* state;
    A accepted;
    bool passes;
  };
  // Accepting archived items lets "Y" through but not "D". The lower-case "d" passes as active
  // because the state is compared with its case.
  const Case kCases[] = {
      {"Y", A::kActiveOnly, false}, {"Y", A::kActiveAndArchived, true},
      {"D", A::kActiveOnly, false}, {"D", A::kActiveAndArchived, false},
      {"d", A::kActiveOnly, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.state);
    // The decrypt callback shares this counter by reference, so it has to be reset for each case.
    decrypted = 0;
    // The state is checked before decryption. A refused "x" therefore leaves the count at 0, and
    // "y" is not reached either.
    auto r = decrypt_items_batch({entry("x", c.state), entry("y", "")}, c.accepted, decrypt);
    EXPECT_EQ(r.has_value(), c.passes);
    if (!r) {
      EXPECT_EQ(item_api::to_text(r.error()), "item is not in an active state");
      EXPECT_EQ(decrypted, 0);  // the first failure ends the batch
    }
  }
  // The state is fine here and decryption itself fails; its error reaches the caller unchanged.
  auto broken = decrypt_items_batch({entry("broken", ""), entry("z", "")}, A::kActiveOnly, decrypt);
  ASSERT_FALSE(broken);
  EXPECT_EQ(item_api::to_text(broken.error()), "cannot open");
}

TEST(ListSteps, UpdatesEncryptACopy) {
  model_item::ModelItem item;
  item.id = SharedString::copy_of("i");
  item.version = 3;
  // The callback takes its item by value and raises the version of that copy. It returns 4 while
  // the caller's item stays at 3.
  const std::function<Result<std::uint64_t, item_api::ItemApiError>(model_item::ModelItem)> bump =
      [](model_item::ModelItem copy) -> Result<std::uint64_t, item_api::ItemApiError> {
    copy.version += 1;
    return copy.version;
  };
  EXPECT_EQ(encrypt_items_for_update_next(item, bump).value(), 4u);
  EXPECT_EQ(item.version, 3u);
}

}  // namespace
}  // namespace qv::item_conversion
