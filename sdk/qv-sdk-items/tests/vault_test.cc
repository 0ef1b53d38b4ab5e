/*
 * Reads the JSON answers of the vault routes and checks both the values taken from good text and
 * the exact message given for bad text. Helpers build a valid document, and a test then replaces
 * one fragment or appends another, so that a single difference explains the outcome. Several of
 * the types can be read from an object with named fields or from an array with fields by position,
 * and the rules for missing, null, duplicate and unknown fields are checked for both forms. The
 * messages are compared word for word, so a change of wording in the readers shows up here.
 */
#include "qv/k7_routes/vault.h"

#include <gtest/gtest.h>

#include "qv/item_conversion/list_steps.h"
#include "read_helpers.h"

namespace qv::k7_routes {
namespace {

using testing::read_message;
using testing::read_ok;

// Stands wherever an answer needs an encrypted field. These tests only read its structure and
// never decrypt it.
constexpr std::string_view kJwe =
    R"({"cty":"k7+jwk+json","kid":"v1","enc":"A256GCM","data":"AAAA"})";

// Replaces the first occurrence only. If the fragment is not found, the test is marked as failed,
// so a case cannot go on unnoticed with unchanged text. EXPECT is used because the fatal ASSERT
// macros need a function that returns void.
std::string sub(std::string text, std::string_view from, std::string_view to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Builds the array form with the given raw JSON at index 4. The value before it, 5, is the acl,
// and the 2 after it is the vault key's serial number.
std::string access_record_array(std::string_view fifth) {
  return R"(["v","group","g",5,)" + std::string(fifth) + R"(,2,"mp",)" + std::string(kJwe) + "]";
}

TEST(VaultAccessRecord, ObjectAndArrayForms) {
  std::string obj =
      R"({"vaultUuid":"v","accessorType":"group","accessorUuid":"g","acl":18446744073709551615,)"
      R"("leaseTimeout":0,"vaultKeySN":3,"encryptedBy":"mp","encVaultKey":)" +
      std::string(kJwe) + "}";
  auto r = read_ok<VaultAccessRecord>(obj);
  // 18446744073709551615 is the largest unsigned 64-bit number and must arrive without loss, which
  // a detour through a double would not allow.
  EXPECT_EQ(r.acl, UINT64_MAX);
  EXPECT_EQ(r.encrypted_by, crypto::Kid::mp());
  EXPECT_EQ(r.accessor_type, AccessorType::kGroup);
  EXPECT_EQ(
      read_message<VaultAccessRecord>(sub(obj, R"("acl":18446744073709551615)", R"("acl":-1)")),
      "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(read_message<VaultAccessRecord>(sub(obj, R"("vaultKeySN":3,)", "")),
            "missing field `vaultKeySN`");
  // Variant names are matched with their case, so "Group" is refused although "group" is known.
  EXPECT_EQ(read_message<VaultAccessRecord>(sub(obj, R"("group")", R"("Group")")),
            "unknown variant `Group`, expected one of `group`, `user`, `broker`");

  // Position 4 is leaseTimeout here (u32), acl in a CombinedAccess.
  EXPECT_EQ(read_message<VaultAccessRecord>(access_record_array("4294967296")),
            "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(read_ok<VaultAccessRecord>(access_record_array("7")).lease_timeout, 7u);
  // Leaves out the encrypted vault key, the last of the eight elements.
  std::string seven = R"(["v","group","g",5,7,2,"mp"])";
  EXPECT_EQ(read_message<VaultAccessRecord>(seven),
            "invalid length 7, expected struct VaultAccessRecord with 8 elements");
}

// The same kinds of fields stand in another order here: access version at index 3, acl at 4, key
// serial number at 6, the encrypted key at 7 and encryptedBy last. The acl of 4294967296, one more
// than 32 bits hold, is accepted at the very index where a VaultAccessRecord refuses it.
TEST(CombinedAccess, OwnOrderAndPlainEncryptedBy) {
  std::string arr = R"(["v","user","u",1,4294967296,0,9,)" + std::string(kJwe) + R"(,"mp"])";
  auto c = read_ok<CombinedAccess>(arr);
  EXPECT_EQ(c.access_version, 1u);
  EXPECT_EQ(c.acl, 4294967296u);
  EXPECT_EQ(c.vault_key_sn, 9u);
  EXPECT_EQ(c.encrypted_by.view(), "mp");
  EXPECT_EQ(read_message<CombinedAccess>("[]"),
            "invalid length 0, expected struct CombinedAccess with 9 elements");
}

TEST(VaultAccessorPreviews, OptionalListsAndKeptServiceAccounts) {
  auto none = read_ok<VaultAccessorPreviews>("{}");
  EXPECT_FALSE(none.groups);
  EXPECT_FALSE(none.users);
  // Service accounts are kept as JSON text instead of being parsed into a type, so an absent field
  // reads as the text "null".
  EXPECT_EQ(none.service_accounts, "null");
  // Two elements suffice although the message below speaks of three, because the last one, the
  // service accounts, may be missing. With one element the users are missing, and that is an
  // error.
  auto two = read_ok<VaultAccessorPreviews>("[null,null]");
  EXPECT_FALSE(two.groups);
  EXPECT_EQ(read_message<VaultAccessorPreviews>("[null]"),
            "invalid length 1, expected struct VaultAccessorPreviews with 3 elements");
  auto kept = read_ok<VaultAccessorPreviews>(
      R"({"serviceAccounts":{"a":[1,{"b":"c\n"}]},"users":[],"groups":[{"uuid":"g","state":"A",)"
      R"("type":"M","name":"n","description":"","avatar":"","acl":1}]})");
  // The kept text is the input unchanged, including the escape \n as two characters.
  EXPECT_EQ(kept.service_accounts, R"({"a":[1,{"b":"c\n"}]})");
  ASSERT_TRUE(kept.groups);
  EXPECT_EQ((*kept.groups)[0].type, sdk::GroupType::kTeamMembers);
  EXPECT_TRUE(kept.users && kept.users->empty());
}

// The extra text goes in just before the closing brace, so it must begin with a comma.
// accessorsVersion is left out to test its default.
std::string metadata(std::string_view extra = "") {
  return R"({"uuid":"v","type":"P","createdAt":"2024-01-02T03:04:05Z","updatedAt":"2024-01-02T03:04:05Z",)"
         R"("attrVersion":1,"contentVersion":2,"encAttrs":)" +
         std::string(kJwe) + R"(,"activeItemCount":3,"clientAccess":18446744073709551615)" +
         std::string(extra) + "}";
}

TEST(VaultMetadataResponse, DefaultsOptionalsAndArrayLength) {
  auto v = read_ok<VaultMetadataResponse>(metadata());
  EXPECT_EQ(v.accessors_version, 0u);
  EXPECT_EQ(v.type, sdk::VaultTypeCode::kP);
  EXPECT_FALSE(v.combined_access || v.accessors_previews || v.access);
  EXPECT_TRUE(read_ok<VaultMetadataResponse>(metadata(R"(,"access":[])")).access->empty());
  EXPECT_FALSE(
      read_ok<VaultMetadataResponse>(metadata(R"(,"combinedAccess":null)")).combined_access);
  // A repeated field is an error even though its second value alone would be readable.
  EXPECT_EQ(read_message<VaultMetadataResponse>(metadata(R"(,"type":"X")")),
            "duplicate field `type`");
  // Missing and null differ here: a missing accessorsVersion defaults to 0, but an explicit null
  // is refused. For combinedAccess null simply means absent.
  EXPECT_EQ(read_message<VaultMetadataResponse>(metadata(R"(,"accessorsVersion":null)")),
            "invalid type: null, expected u64");
  EXPECT_EQ(read_message<VaultMetadataResponse>(
                sub(metadata(), R"(,"clientAccess":18446744073709551615)", "")),
            "missing field `clientAccess`");
  EXPECT_EQ(read_message<VaultMetadataResponse>(sub(metadata(), R"("type":"P")", R"("type":5)")),
            "expected value");

  // Holds the first eight elements and no closing bracket. Closed right away it is reported as
  // length 9, not 8: the ninth element, accessorsVersion, has a default and is passed over, so the
  // first one truly missing is at index 9.
  std::string eight =
      R"(["v","X","2024-01-02T03:04:05Z","2024-01-02T03:04:05Z",1,2,)" + std::string(kJwe) + ",3";
  EXPECT_EQ(read_message<VaultMetadataResponse>(eight + "]"),
            "invalid length 9, expected struct VaultMetadataResponse with 13 elements");
  auto full = read_ok<VaultMetadataResponse>(eight + ",0,1,null,null,null]");
  // An unknown type code such as "X" reads as kOther instead of failing, unlike an unknown
  // accessor type.
  EXPECT_EQ(full.type, sdk::VaultTypeCode::kOther);
  EXPECT_EQ(read_message<VaultMetadataResponse>(eight + ",0,1,null,null,null,1]"),
            "trailing characters");
}

// Has no encDetails, which the details answer requires and the overviews answer does not. As with
// metadata(), the extra text must begin with a comma.
std::string item(std::string_view extra = "") {
  return R"({"uuid":"i","createdAt":"2024-01-02T03:04:05Z","updatedAt":"2024-01-02T03:04:05Z",)"
         R"("templateUuid":"001","changerUuid":"c","itemVersion":4,"encOverview":)" +
         std::string(kJwe) + std::string(extra) + "}";
}

TEST(VaultItemRoutes, DetailsAnswer) {
  std::string with_details = item(R"(,"encDetails":)" + std::string(kJwe));
  auto d = read_ok<VaultItemDetailsResponse>("[7," + with_details + "]");
  EXPECT_EQ(d.content_version, 7);
  EXPECT_EQ(d.item.trashed, "");
  EXPECT_EQ(d.item.fave_index.value_or(0), 0);
  EXPECT_EQ(read_message<VaultItemDetailsResponse>("[7]"),
            "invalid length 1, expected struct VaultItemDetailsResponse with 2 elements");
  EXPECT_EQ(read_message<VaultItemDetailsResponse>("[7," + with_details + ",1]"),
            "trailing characters");
  EXPECT_EQ(read_message<VaultItemDetailsResponse>(R"({"contentVersion":1,"item":)" + item() + "}"),
            "missing field `encDetails`");
  // The number is 2^63, one more than a signed 64-bit integer holds. It is refused while being
  // read, before the missing item is noticed.
  EXPECT_EQ(read_message<VaultItemDetailsResponse>(R"({"contentVersion":9223372036854775808})"),
            "invalid value: integer `9223372036854775808`, expected i64");
}

TEST(VaultItemRoutes, OverviewsAnswer) {
  auto bare = read_ok<VaultItemsOverviewsResponse>(R"({"contentVersion":3,"batchComplete":true})");
  EXPECT_FALSE(bare.items || bare.deleted_item_uuids);
  // Fields that an overview does not use are skipped without a look at their content: encDetails
  // has the wrong shape and x appears twice, yet both pass. The version is signed, so -1 is
  // accepted.
  auto listed = read_ok<VaultItemsOverviewsResponse>(
      R"({"contentVersion":-1,"batchComplete":false,"deletedItemUuids":["d"],"items":[)" +
      item(R"(,"encDetails":{"not":"read"},"x":1,"x":2,"trashed":"Y")") + "]}");
  ASSERT_TRUE(listed.items);
  ASSERT_EQ(listed.items->size(), 1u);
  EXPECT_EQ(item_conversion::item_state_of((*listed.items)[0].trashed),
            model_item::ItemState::kArchived);
  EXPECT_EQ(listed.deleted_item_uuids->at(0).view(), "d");

  struct Case {
    std::string text;
    const char* message;
  };
  // An empty message means that the text is read without error. The array form needs all four
  // elements, with null for an absent list. faveIndex may be missing but not null, and an item
  // itself must be an object, never an array.
  const Case kCases[] = {
      {R"({"contentVersion":3})", "missing field `batchComplete`"},
      {"{}", "missing field `contentVersion`"},
      {"[1,true,null]",
       "invalid length 3, expected struct VaultItemsOverviewsResponse with 4 elements"},
      {"[1,true,null,null]", ""},
      {R"([1,true,[5],null])", "invalid type: integer `5`, expected a string"},
      {R"([1,true,null,{}])", "invalid type: map, expected a sequence"},
      {"[1,true,null,[" + item(R"(,"faveIndex":null)") + "]]", "invalid type: null, expected i64"},
      {"[1,true,null,[" + item(R"(,"uuid":"again")") + "]]", "duplicate field `uuid`"},
      {R"([1,true,null,[["i"]]])", "invalid type: sequence, expected struct VaultItemData"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_message<VaultItemsOverviewsResponse>(c.text), c.message);
  }
}

}  // namespace
}  // namespace qv::k7_routes
