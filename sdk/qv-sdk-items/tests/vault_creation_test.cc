/*
 * Creates vaults with real keys and then opens the results, so the tests check what the keys can
 * decrypt as well as the fields. The fixture builds a user keyset, a group keyset below it and a
 * keychain over both, and passes groups to create_vault. From the request, the creator's access
 * record yields the vault key, and that key opens the attribute document. The last two tests go
 * below create_vault, to the single group record and to the builder.
 */
#include "qv/vault_creation/vault_creation.h"

#include <gtest/gtest.h>

#include "qv/crypto_fixtures/key_hierarchy.h"
#include "qv/json/json.h"
#include "qv/sdk/server_values.h"

namespace qv::vault_creation {
namespace {

using sdk::GroupType;

// The order of the members is part of the setup: the group keyset is added under the primary one,
// and the keychain is built from the records of both. Moving the keychain up would leave it
// without them.
struct Fixture {
  crypto_fixtures::KeyHierarchy h;
  std::string primary = h.add_keyset("mp");
  std::string group_keyset = h.add_keyset(primary);
  crypto::Keychain chain = crypto::Keychain::from_keysets(h.unlock_key(), h.records()).value();
  // Refers into the keychain, so the result is good for as long as the fixture lives.
  const crypto::DecryptedKeyset& keyset() const { return *chain.primary_keyset().value(); }
  const SharedString user = shared_str_from_str("user-1");

  // Groups made here share one keyset and differ in id and type alone. A difference between their
  // access records therefore comes from those two.
  GroupWithPublicKey group(std::string_view id, GroupType type) const {
    sdk::GroupRecord record;
    record.uuid = shared_str_from_str(id);
    record.active_keyset_uuid = shared_str_from_str(group_keyset);
    record.type = type;
    return GroupWithPublicKey{std::move(record), h.rsa_public_key(group_keyset)};
  }
  std::vector<GroupWithPublicKey> groups(
      const std::vector<std::pair<const char*, GroupType>>& spec) const {
    std::vector<GroupWithPublicKey> out;
    for (auto [id, type] : spec) out.push_back(group(id, type));
    return out;
  }
  // Leaving admins out passes no list at all, which is not the same argument as an empty list.
  Result<VaultCreationRequest, VaultCreationFailure> create(
      std::vector<GroupWithPublicKey> mandatory,
      std::optional<std::vector<GroupWithPublicKey>> admins = std::nullopt,
      std::optional<std::string> description = std::nullopt, std::string_view name = "Work") const {
    return create_vault(keyset(), user, name, std::move(description), std::move(mandatory),
                        std::move(admins), std::nullopt);
  }
  // The attribute document, opened with the vault key unwrapped from the
  // creator's record.
  std::string attributes_of(const VaultCreationRequest& r) const {
    // Relies on the creator's record being the first one. The key id is compared before
    // decrypting, so a record that wraps some other key shows up as a clear mismatch.
    crypto::SymmetricKey key = keyset().decrypt_symmetric_key(r.access.at(0).enc_vault_key).value();
    EXPECT_EQ(key.kid(), r.enc_attrs.kid);
    return std::string(key.decrypt_jweb(r.enc_attrs).value().view());
  }
};

TEST(CreateVault, CreatorThenGroupsWithTheirAcls) {
  Fixture f;
  auto r = f.create(f.groups({{"g-owners", GroupType::kOwners}, {"g-rec", GroupType::kRecovery}}),
                    std::nullopt, "about");
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  // One record for the creator and one for each of the two groups.
  ASSERT_EQ(r->access.size(), 3u);
  EXPECT_EQ(r->type, VaultType::kU);
  EXPECT_EQ(r->uuid.view().size(), 26u);
  // The vault key has an id of its own, so the vault's id can't be used to look it up.
  EXPECT_NE(r->enc_attrs.kid.as_str(), r->uuid.view());
  EXPECT_EQ(r->enc_attrs.cty, "k7+jwk+json");
  EXPECT_EQ(r->enc_attrs.enc, crypto::JwkAlg::kA256Gcm);

  const VaultAccessRecord& creator = r->access[0];
  EXPECT_EQ(creator.accessor_type, AccessorType::kUser);
  EXPECT_EQ(creator.accessor_uuid.view(), "user-1");
  // The rights depend on the accessor: 2147483647, or 2^31 - 1, for the creator, 2 for the owners
  // group and 1 for the recovery group.
  EXPECT_EQ(creator.acl, 2147483647u);
  // Names the keyset whose key opens the record, so the creator's points to the primary keyset and
  // a group's to the group keyset.
  EXPECT_EQ(creator.encrypted_by, crypto::Kid::from_str(f.primary));
  EXPECT_EQ(r->access[1].acl, 2u);
  EXPECT_EQ(r->access[1].accessor_uuid.view(), "g-owners");
  EXPECT_EQ(r->access[1].accessor_type, AccessorType::kGroup);
  EXPECT_EQ(r->access[1].encrypted_by, crypto::Kid::from_str(f.group_keyset));
  EXPECT_EQ(r->access[2].acl, 1u);
  // These fields don't depend on the accessor. A new vault starts at key serial 1.
  for (const VaultAccessRecord& a : r->access) {
    EXPECT_EQ(a.vault_uuid, r->uuid);
    EXPECT_EQ(a.lease_timeout, 0u);
    EXPECT_EQ(a.vault_key_sn, 1u);
  }

  // The wrapped text is the vault key's JWK, keys in their fixed order.
  auto priv = f.keyset().private_key;
  const std::string jwk(priv->decrypt_jweb(creator.enc_vault_key).value().view());
  const std::string kid(r->enc_attrs.kid.as_str());
  // The key material in k is new for every vault, so the text before it and the text after it are
  // checked separately.
  EXPECT_TRUE(jwk.starts_with(R"({"kty":"oct","kid":")" + kid + R"(","alg":"A256GCM","k":")"))
      << jwk;
  EXPECT_TRUE(jwk.ends_with(R"(","ext":true,"key_ops":["encrypt","decrypt"]})")) << jwk;
  // The group's record opens with the group's key to the same vault key.
  const crypto::DecryptedKeyset& group = f.chain.keysets().find(f.group_keyset)->second;
  EXPECT_EQ(group.decrypt_symmetric_key(r->access[1].enc_vault_key).value().kid(),
            r->enc_attrs.kid);

  EXPECT_EQ(f.attributes_of(*r),
            R"({"uuid":")" + std::string(r->uuid.view()) +
                R"(","name":"Work","desc":"about","type":"U","avatar":null,"color":null})");
}

TEST(CreateVault, TooFewRecordsSkippedTypesAndAdminGroups) {
  Fixture f;
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, GroupType>> mandatory;
    std::optional<std::vector<std::pair<const char*, GroupType>>> admins;
    std::vector<const char*> accessors;  // after the creator; empty: NoAccessRecordsSpecified
  };
  using G = std::vector<std::pair<const char*, GroupType>>;
  // Team members and unsupported groups get no record, and the creator alone is not enough: with
  // no group left, creation fails. Mandatory groups come first and admins follow. An admin group
  // that is already mandatory is dropped, so a, o plus e, a gives a, o, e. Repeats inside one list
  // stay, so o, o gives two records.
  const Case kCases[] = {
      {"no groups", {}, std::nullopt, {}},
      {"only team members",
       {{"t1", GroupType::kTeamMembers}, {"t2", GroupType::kTeamMembers}},
       std::nullopt,
       {}},
      {"unsupported skipped",
       {{"u", GroupType::kUnsupported}, {"x", GroupType::kUserDefined}},
       std::nullopt,
       {"x"}},
      {"admin also mandatory",
       {{"a", GroupType::kAdministrators}, {"o", GroupType::kOwners}},
       G{{"e", GroupType::kExternalAccountManagers}, {"a", GroupType::kAdministrators}},
       {"a", "o", "e"}},
      {"repeats within one list kept",
       {{"o", GroupType::kOwners}, {"o", GroupType::kOwners}},
       std::nullopt,
       {"o", "o"}},
      {"only admins", {}, G{{"a", GroupType::kAdministrators}}, {"a"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::optional<std::vector<GroupWithPublicKey>> admins;
    // Stays unset when the row has no admins, so those rows test the call without a list.
    if (c.admins) admins = f.groups(*c.admins);
    auto r = f.create(f.groups(c.mandatory), std::move(admins));
    // An empty list of accessors stands for the expected failure. There is no request to look at
    // then, so the loop goes on to the next row.
    if (c.accessors.empty()) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().step, VaultCreationStep::kBuild);
      EXPECT_EQ(r.error().error.kind(), VaultCreationError::Kind::kNoAccessRecordsSpecified);
      EXPECT_EQ(r.error().error.to_string(), "NoAccessRecordsSpecified");
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    ASSERT_EQ(r->access.size(), c.accessors.size() + 1);
    // Record 0 is the creator's, so accessor i is found at i + 1.
    for (std::size_t i = 0; i < c.accessors.size(); ++i)
      EXPECT_EQ(r->access[i + 1].accessor_uuid.view(), c.accessors[i]);
  }
}

TEST(CreateVault, AttributeDocumentTexts) {
  Fixture f;
  auto r = f.create(f.groups({{"o", GroupType::kOwners}}), std::nullopt, std::nullopt, "");
  ASSERT_TRUE(r.has_value());
  const std::string doc = f.attributes_of(*r);
  // Optional values that are missing are written as null and keep their keys, so the document has
  // the same shape for every vault.
  EXPECT_NE(doc.find(R"("name":"","desc":null,"type":"U","avatar":null,"color":null})"),
            std::string::npos)
      << doc;
  // The document reads back with the attribute reader.
  auto back = json::from_json<item_api::VaultAttributes>(doc);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->uuid, r->uuid);
  EXPECT_EQ(back->name, "");
  EXPECT_FALSE(back->description.has_value());

  // Covers the one field the fixture can't fill: an avatar that is set, next to a color that
  // isn't.
  EXPECT_EQ(
      vault_attributes_json(shared_str_from_str("v"), "n", "d", VaultType::kU, "av", std::nullopt),
      R"({"uuid":"v","name":"n","desc":"d","type":"U","avatar":"av","color":null})");
}

TEST(NewGroupVaultAccessRecord, WrapsTheGivenTextWithTheSerial) {
  const std::string private_jwk =
      crypto_fixtures::pooled_rsa_jwk_json(0, "group-key", crypto::JwkAlg::kRsaOaep);
  // Parses the key again on each call. The second call gives a separate key that can be damaged
  // without touching the first.
  const auto public_jwk = [&] {
    return json::from_json<crypto::JwkRsaPublicKey>(
               crypto_fixtures::rsa_public_jwk_json(private_jwk))
        .value();
  };
  const crypto::JwkRsaPublicKey public_key = public_jwk();
  const crypto::SymmetricKey vault_key = crypto::SymmetricKey::generate().value();
  const SecretBuffer jwk = vault_key.to_jwk_json();
  // The 7 is the key serial and the 2 is the acl, as the checks below show; both are integers and
  // easy to swap. The lease timeout isn't passed in and comes out as 0.
  auto record =
      new_group_vault_access_record(shared_str_from_str("grp"), shared_str_from_str("vlt"),
                                    public_key, jwk.bytes(), 7, 2, AccessorType::kGroup)
          .value();
  EXPECT_EQ(record.vault_uuid.view(), "vlt");
  EXPECT_EQ(record.accessor_uuid.view(), "grp");
  EXPECT_EQ(record.accessor_type, AccessorType::kGroup);
  EXPECT_EQ(record.acl, 2u);
  EXPECT_EQ(record.lease_timeout, 0u);
  EXPECT_EQ(record.vault_key_sn, 7u);
  EXPECT_EQ(record.encrypted_by.as_str(), "group-key");
  EXPECT_EQ(record.enc_vault_key.cty, "k7+jwk+json");
  // RSA wrapping uses no initialisation vector, so the field has to be absent, not empty.
  EXPECT_FALSE(record.enc_vault_key.iv.has_value());
  auto opener = crypto::RsaPrivateKey::from_jwk_json(private_jwk).value();
  // The private half gives back exactly the bytes passed in, so the function wraps the caller's
  // text without rewriting it.
  EXPECT_EQ(opener->decrypt_jweb(record.enc_vault_key).value().view(), jwk.view());

  crypto::JwkRsaPublicKey broken = public_jwk();
  // A modulus of one byte can't form an RSA key. The call has to return kPublicKey as an error
  // value and produce no record.
  broken.n = SecretBuffer(std::string_view("\x01"));
  auto failed =
      new_group_vault_access_record(shared_str_from_str("grp"), shared_str_from_str("vlt"), broken,
                                    jwk.bytes(), 7, 2, AccessorType::kGroup);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), GroupAccessRecordFailure::kPublicKey);
}

TEST(VaultCreationBuilder, FreshIdsAndTheDefaultName) {
  auto a = VaultCreationBuilder::create(VaultType::kU);
  auto b = VaultCreationBuilder::create(VaultType::kU);
  ASSERT_TRUE(a.has_value() && b.has_value());
  // Two builders made with the same arguments must not share a vault id, so the id is generated
  // and doesn't follow from the type.
  EXPECT_NE(a->vault_uuid(), b->vault_uuid());
  EXPECT_NE(a->vault_key().kid().as_str(), a->vault_uuid().view());
  // The text of an error is the name of its kind without the leading k.
  EXPECT_EQ(VaultCreationError(VaultCreationError::Kind::kFailedToSerializeData).to_string(),
            "FailedToSerializeData");
}

}  // namespace
}  // namespace qv::vault_creation
