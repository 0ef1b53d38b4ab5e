/*
 * Reads group records, memberships, recovery keysets and public key entries from JSON and checks
 * both the values and the exact error texts. read_ok returns the value that was read, and
 * read_message returns the error text, which is empty on success. Most inputs are made by editing
 * one valid text, so a failure can be traced to a single change. The records can be given as an
 * object or as an array with the fields in a fixed order.
 */
#include "qv/k7_routes/group.h"

#include <gtest/gtest.h>

#include "read_helpers.h"

namespace qv::k7_routes {
namespace {

using testing::read_message;
using testing::read_ok;

constexpr std::string_view kJwe =
    R"({"cty":"k7+jwk+json","kid":"v1","enc":"A256GCM","data":"AAAA"})";
constexpr std::string_view kPub =
    R"({"kty":"RSA","kid":"gk","alg":"RSA-OAEP-256","e":"AQAB","n":"AQAB","key_ops":["encrypt"]})";

// extra is inserted right after the last value, so it must start with a comma. attrVersion and
// permissions hold the largest 32-bit and 64-bit unsigned values, so a narrower type would fail to
// read them.
std::string group(std::string_view description_key = "description", std::string_view extra = "") {
  return R"({"uuid":"g","type":"M","name":"n",")" + std::string(description_key) +
         R"(":"d","createdAt":"2024-01-02T03:04:05Z","updatedAt":"2024-01-02T03:04:05Z",)"
         R"("activeKeysetUuid":"k","attrVersion":4294967295,"state":"A","permissions":18446744073709551615)" +
         std::string(extra) + "}";
}

TEST(GroupRecord, DescriptionUnderEitherKey) {
  auto a = read_ok<GroupRecord>(group());
  // An unknown field is skipped together with its nested content.
  auto b = read_ok<GroupRecord>(group("desc", R"(,"x":{"y":[1,2]})"));
  EXPECT_EQ(a.description, "d");
  EXPECT_EQ(b.description, "d");
  EXPECT_EQ(a.type, sdk::GroupType::kTeamMembers);
  EXPECT_EQ(a.permissions, UINT64_MAX);
  EXPECT_FALSE(a.avatar || a.user_membership || a.recovery_keyset || a.pub_key || a.vault_access);
  // Both spellings fill the same field, so using them together is a duplicate, reported under the
  // name `description`.
  EXPECT_EQ(read_message<GroupRecord>(group("desc", R"(,"description":"again")")),
            "duplicate field `description`");
}

TEST(GroupRecord, FieldsAndFailures) {
  struct Case {
    std::string text;
    // Empty when the text must be read without an error.
    const char* message;
  };
  // Null is accepted for the optional fields but not for "type". The array form needs exactly 15
  // elements: 14 are too few, and a 16th is reported as trailing characters.
  const Case kCases[] = {
      {group("description", R"(,"avatar":null,"vaultAccess":null,"userMembership":null)"), ""},
      {group("description", R"(,"pubKey":)" + std::string(kPub)), ""},
      {group("description", R"(,"type2":null)"), ""},
      {"{}", "missing field `uuid`"},
      {R"({"uuid":"g","type":null})", "expected value"},
      {"null", "invalid type: null, expected struct GroupRecord"},
      {R"("g")", "invalid type: string \"g\", expected struct GroupRecord"},
      {R"(["g","M","n","d",null,"2024-01-02T03:04:05Z","2024-01-02T03:04:05Z","k",1,"X",2,null,null,null])",
       "invalid length 14, expected struct GroupRecord with 15 elements"},
      {R"(["g","Z","n","d",null,"2024-01-02T03:04:05Z","2024-01-02T03:04:05Z","k",1,"X",2,null,null,null,null])",
       ""},
      {R"(["g","Z","n","d",null,"2024-01-02T03:04:05Z","2024-01-02T03:04:05Z","k",1,"X",2,null,null,null,null,1])",
       "trailing characters"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_message<GroupRecord>(c.text), c.message);
  }
  std::string big = group();
  // One more than the largest u32; both numbers have ten digits, so the rest of the text stays as
  // it was.
  big.replace(big.find("4294967295"), 10, "4294967296");
  EXPECT_EQ(read_message<GroupRecord>(big), "invalid value: integer `4294967296`, expected u32");
  std::string no_permissions = group();
  // "permissions" is the last field here, so this cuts to the end of the text and takes the
  // closing brace with it; the next check adds the brace again.
  no_permissions.erase(no_permissions.find(R"(,"permissions")"));
  EXPECT_EQ(read_message<GroupRecord>(no_permissions + "}"), "missing field `permissions`");
  // Unknown type and state codes are read as kUnsupported and are not errors. The final [] gives a
  // vault_access that is present but empty, unlike null, which leaves it unset.
  auto odd = read_ok<GroupRecord>(
      R"(["g","Z","n","d",null,"2024-01-02T03:04:05Z","2024-01-02T03:04:05Z","k",1,"X",2,null,null,null,[]])");
  EXPECT_EQ(odd.type, sdk::GroupType::kUnsupported);
  EXPECT_EQ(odd.state, sdk::GroupState::kUnsupported);
  EXPECT_TRUE(odd.vault_access && odd.vault_access->empty());
}

TEST(GroupMembership, CodesAndVersion) {
  constexpr std::string_view kMembership =
      R"({"groupUuid":"g","memberUuid":"m","createdAt":"2024-01-02T03:04:05Z",)"
      R"("updatedAt":"2024-01-02T03:04:05Z","version":255,"state":{"D":null},"role":"A"})";
  auto m = read_ok<GroupMembership>(kMembership);
  EXPECT_EQ(m.version, 255);
  // A code can also be written as an object with the code as its key and null as its value.
  EXPECT_EQ(m.state, sdk::GroupState::kDeleted);
  EXPECT_EQ(m.role, GroupMembershipRole::kA);
  std::string v256(kMembership);
  v256.replace(v256.find("255"), 3, "256");
  EXPECT_EQ(read_message<GroupMembership>(v256), "invalid value: integer `256`, expected u8");
  std::string bad_state(kMembership);
  // "A" with a value other than null is an error, unlike an unknown code.
  bad_state.replace(bad_state.find(R"({"D":null})"), 10, R"({"A":1})");
  EXPECT_EQ(read_message<GroupMembership>(bad_state), "invalid type: integer `1`, expected unit");
  // "AD" begins with a letter that is a code elsewhere but must not match by its prefix; the empty
  // string is also just an unknown code.
  for (std::string_view code : {R"("X")", R"("AD")", R"("")"}) {
    std::string t(kMembership);
    t.replace(t.find(R"({"D":null})"), 10, code);
    EXPECT_EQ(read_ok<GroupMembership>(t).state, sdk::GroupState::kUnsupported) << code;
  }
  EXPECT_EQ(read_message<GroupMembership>(R"(["g","m"])"),
            "invalid length 2, expected struct GroupMembership with 7 elements");
}

TEST(RecoveryKeyset, RequiredFields) {
  std::string keyset = R"({"uuid":"r","encryptedBy":"mp","sn":1,"encSymKey":)" + std::string(kJwe) +
                       R"(,"encPriKey":)" + std::string(kJwe) + R"(,"pubKey":)" +
                       std::string(kPub) + "}";
  auto k = read_ok<RecoveryKeyset>(keyset);
  EXPECT_EQ(k.encrypted_by, crypto::Kid::mp());
  std::string no_sn = keyset;
  // The seven characters include the comma, so the remaining JSON stays valid and the missing
  // field is the sole problem.
  no_sn.erase(no_sn.find(R"("sn":1,)"), 7);
  EXPECT_EQ(read_message<RecoveryKeyset>(no_sn), "missing field `sn`");
  // The repeated key is reported first, although other required fields are missing too.
  EXPECT_EQ(read_message<RecoveryKeyset>(R"({"uuid":"a","uuid":"b"})"), "duplicate field `uuid`");
  EXPECT_EQ(read_message<RecoveryKeyset>("[]"),
            "invalid length 0, expected struct RecoveryKeyset with 6 elements");
}

TEST(GroupPubKey, EntriesWithAndWithoutKeys) {
  // Covers a null key, an absent key, the array form with a key, and an unknown field. Null and
  // absent both read as no key.
  auto list =
      read_ok<std::vector<GroupPubKey>>(R"([{"uuid":"a","pubKey":null},{"uuid":"b"},)"
                                        R"(["c",)" +
                                        std::string(kPub) + R"(],{"uuid":"d","extra":[1]}])");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_FALSE(list[0].pub_key || list[1].pub_key || list[3].pub_key);
  ASSERT_TRUE(list[2].pub_key);
  EXPECT_EQ(list[2].pub_key->alg, crypto::JwkAlg::kRsaOaep256);
  EXPECT_EQ(read_message<std::vector<GroupPubKey>>(R"({"uuid":"a"})"),
            "invalid type: map, expected a sequence");
  // pubKey may be left out, but uuid may not.
  EXPECT_EQ(read_message<std::vector<GroupPubKey>>(R"([{"pubKey":null}])"), "missing field `uuid`");
}

}  // namespace
}  // namespace qv::k7_routes
