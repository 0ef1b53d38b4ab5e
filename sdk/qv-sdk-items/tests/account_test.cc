/*
 * Pins how account, user and settings answers are read from JSON, including the exact error texts.
 * Two base texts, kMe and account(), hold valid answers; the tests append to them or replace
 * parts, so that a case differs from a good answer in one place. Helpers return either the value
 * read or the error message. The cases cover defaults, null against absent, the array form of
 * structs, and codes with and without a fallback.
 */
#include "qv/k7_routes/account.h"

#include <gtest/gtest.h>

#include "read_helpers.h"

namespace qv::k7_routes {
namespace {

using testing::read_error;
using testing::read_message;
using testing::read_ok;

// The spaces and capitals in the email are deliberate, for the normalising check. Other tests
// search this text for exact pieces and cut off its last brace, so a change here can break them.
constexpr std::string_view kMe =
    R"({"uuid":"u1","email":" Jane@Example.com ","name":"Jane","state":"A","attrVersion":3,)"
    R"("avatar":"","createdAt":"2024-01-02T03:04:05Z","preferences":7,"type":"R"})";

// Puts extra after the me object and before the closing brace. To add a field it must start with a
// comma, and naming a field that is already there makes a duplicate.
std::string account(std::string_view extra = "", std::string_view me = kMe) {
  return R"({"uuid":"acc","avatar":"a.png","name":"Acme","state":"A","type":"B","attrVersion":1,)"
         R"("baseAttachmentURL":"https://files.example/","baseAvatarURL":"https://avatars.example/x",)"
         R"("createdAt":"2023-05-06T07:08:09+02:00","me":)" +
         std::string(me) + std::string(extra) + "}";
}

TEST(AccountAttributes, ReadsWithDefaultsForDomainSettingsAndTier) {
  auto a = read_ok<AccountAttributesResponse>(account());
  EXPECT_EQ(a.uuid.view(), "acc");
  EXPECT_EQ(a.state, AccountState::kA);
  EXPECT_EQ(a.type, sdk::AccountType::kB);
  EXPECT_EQ(a.base_avatar_url.href(), "https://avatars.example/x");
  // The offset +02:00 is kept with the timestamp as 2 * 3600 = 7200 seconds.
  EXPECT_EQ(a.created_at.offset_seconds, 7200);
  EXPECT_EQ(a.domain, "");
  EXPECT_FALSE(a.settings.team_member_policies.block_file_storage);
  EXPECT_TRUE(a.settings.team_member_policies.allowed_vigilon_domains.empty());
  EXPECT_EQ(a.tier, sdk::BillingTier{});
  EXPECT_FALSE(a.groups.has_value());
  EXPECT_EQ(a.me.email, "jane@example.com");  // trimmed and normalised
  EXPECT_FALSE(a.me.migration_state.has_value());
}

// Null reads as no list, while [] reads as a list with nothing in it; the absent case is checked
// in the test above. Callers can therefore tell "not given" from "no groups".
TEST(AccountAttributes, GroupsNullAbsentAndEmptyDiffer) {
  EXPECT_FALSE(read_ok<AccountAttributesResponse>(account(R"(,"groups":null)")).groups);
  auto empty = read_ok<AccountAttributesResponse>(account(R"(,"groups":[])"));
  ASSERT_TRUE(empty.groups.has_value());
  EXPECT_TRUE(empty.groups->empty());
  EXPECT_EQ(read_message<AccountAttributesResponse>(account(R"(,"groups":{})")),
            "invalid type: map, expected a sequence");
}

// Domain and tier may be absent, but an explicit null is an error: a default stands in for a
// missing key only. The text with " } {" closes the object early and leaves "{}" behind it, hence
// the trailing characters.
TEST(AccountAttributes, Failures) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case kCases[] = {
      {account(R"(,"domain":null)"), "invalid type: null, expected a string"},
      {account(R"(,"tier":null)"), "invalid type: null, expected struct BillingTier"},
      {account(R"(,"baseAvatarURL":"x")"), "duplicate field `baseAvatarURL`"},
      {account(R"( } {)"), "trailing characters"},
      {"7", "invalid type: integer `7`, expected struct AccountAttributesResponse"},
      {"", "EOF while parsing a value"},
      {R"({"uuid":"a"})", "missing field `avatar`"},
      // me without email fails the whole answer
      {account("", R"({"uuid":"u1","name":"J","state":"A","attrVersion":3,"avatar":"",)"
                   R"("createdAt":"2024-01-02T03:04:05Z","preferences":7,"type":"R"})"),
       "missing field `email`"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_message<AccountAttributesResponse>(c.text), c.message);
  }
  // A relative URL is refused with the parser's reason.
  std::string rel = account();
  rel.replace(rel.find("https://files.example/"), 22, "files");
  EXPECT_EQ(read_message<AccountAttributesResponse>(rel),
            "invalid value: string \"files\", expected relative URL without a base");
}

// In the array form, position decides the field. The values hold 13 entries and end just before
// the tier, which may be missing. Cutting the final null leaves 12 and fails, although groups may
// be absent in the object form.
TEST(AccountAttributes, ArrayFormMayLeaveOutTheTierOnly) {
  std::string values = R"(["acc","","n","R","I",1,"https://a.example/","https://b.example/","d",)"
                       R"("2024-01-02T03:04:05Z",)" +
                       std::string(kMe) + R"(,{},null)";
  auto a = read_ok<AccountAttributesResponse>(values + "]");
  EXPECT_EQ(a.domain, "d");
  EXPECT_EQ(a.type, sdk::AccountType::kI);
  std::string twelve = values.substr(0, values.rfind(",{},null")) + ",{}]";
  EXPECT_EQ(read_message<AccountAttributesResponse>(twelve),
            "invalid length 12, expected struct AccountAttributesResponse with 14 elements");
}

// A code may be a string or an object with the code as its key and null as its value. Unknown text
// falls back to kUnsupported, and that includes the empty string, a doubled letter and lower case.
// The fallback covers unknown names only: a number, or a value other than null, is still an error.
TEST(AccountCodes, OneLetterCodesAndFallbacks) {
  struct Case {
    const char* json;
    AccountState state;
  };
  const Case kStates[] = {
      {R"("R")", AccountState::kR},           {R"("Z")", AccountState::kZ},
      {R"("Q")", AccountState::kUnsupported}, {R"("RR")", AccountState::kUnsupported},
      {R"("")", AccountState::kUnsupported},  {R"("r")", AccountState::kUnsupported},
      {R"({"A":null})", AccountState::kA},
  };
  for (const Case& c : kStates) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(read_ok<AccountState>(c.json), c.state);
  }
  EXPECT_EQ(read_message<AccountState>("5"), "expected value");
  EXPECT_EQ(read_message<AccountState>(R"({"A":true})"),
            "invalid type: boolean `true`, expected unit");
}

TEST(Me, MigrationState) {
  std::string me(kMe);
  // Drops the closing brace so that each case can append a field and close the object again.
  me.pop_back();
  EXPECT_FALSE(read_ok<Me>(me + R"(,"migrationState":null})").migration_state);
  EXPECT_EQ(read_ok<Me>(me + R"(,"migrationState":{"C":null}})").migration_state,
            sdk::MigrationState::kC);
  // There is no fallback for this code, so an unknown letter fails the whole record, unlike the
  // user's state and type.
  EXPECT_EQ(read_message<Me>(me + R"(,"migrationState":"X"})"),
            "unknown variant `X`, expected `P` or `C`");
  EXPECT_EQ(read_message<Me>(me + R"(,"migrationState":{}})"), "expected value");
}

TEST(Me, EmailCheckAndUnlistedCodes) {
  std::string me(kMe);
  auto bad = me;
  // 18 counts the 16 characters of the address and the space on either side. The new text has no @
  // at all, which gives the "exactly one" message.
  bad.replace(bad.find(" Jane@Example.com "), 18, "jane.example.com");
  EXPECT_EQ(read_message<Me>(bad), "The address did not have exactly one @ sign.");
  auto odd = me;
  odd.replace(odd.find(R"("type":"R")"), 10, R"("type":"Q")");
  odd.replace(odd.find(R"("state":"A")"), 11, R"("state":"9")");
  Me m = read_ok<Me>(odd);
  EXPECT_EQ(m.type, UserType::kUnsupported);
  EXPECT_EQ(m.state, UserState::kUnsupported);
  // Ten values are needed in the array form: migrationState has no default.
  EXPECT_EQ(read_message<Me>(R"(["u","a@b.cd","n","A",1,"","2024-01-02T03:04:05Z",0,"R"])"),
            "invalid length 9, expected struct Me with 10 elements");
  // The field is unsigned, so -1 is refused as an invalid value and does not wrap to a large
  // number.
  EXPECT_EQ(read_message<Me>(R"({"uuid":"u","email":"a@b.cd","name":"n","state":"A",)"
                             R"("attrVersion":1,"avatar":"","createdAt":"2024-01-02T03:04:05Z",)"
                             R"("preferences":-1,"type":"R"})"),
            "invalid value: integer `-1`, expected u64");
}

TEST(Settings, DefaultsAndArrays) {
  // All fields have defaults, so an empty object and an empty array both give complete settings.
  for (std::string_view text : {"{}", "[]"}) {
    SCOPED_TRACE(text);
    auto s = read_ok<Settings>(text);
    EXPECT_FALSE(s.team_member_policies.telemetry_opt_out);
  }
  // Two values fill the first two fields and the rest keep their defaults. Contrast the account's
  // array form, where only the last value may be left out.
  auto p = read_ok<TeamMemberPolicies>("[true,false]");
  EXPECT_TRUE(p.block_file_storage);
  EXPECT_FALSE(p.block_passkey_authenticator);
  EXPECT_TRUE(p.allowed_vigilon_domains.empty());
  EXPECT_EQ(read_message<TeamMemberPolicies>(R"({"blockFileStorage":null})"),
            "invalid type: null, expected a boolean");
  // Unknown keys are skipped along with whatever is nested in them, and the fields after them are
  // still read.
  EXPECT_TRUE(
      read_ok<TeamMemberPolicies>(R"({"x":{"y":[1]},"telemetryOptOut":true})").telemetry_opt_out);
  EXPECT_EQ(read_message<Settings>("1"), "invalid type: integer `1`, expected struct Settings");
}

// The text is split at each comma and nothing is trimmed, so "one, two" keeps the space before two
// and "one," ends with an empty entry. An empty text gives one empty entry, whereas an absent
// field gives an empty list.
TEST(Settings, AllowedVigilonDomainsIsACommaSeparatedText) {
  const struct {
    std::string_view value;
    std::vector<std::string> domains;
  } kCases[] = {
      {R"("one,two")", {"one", "two"}},
      {R"("one, two")", {"one", " two"}},
      {R"("one,")", {"one", ""}},
      {R"("")", {""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    auto p =
        read_ok<TeamMemberPolicies>(R"({"allowedVigilonDomains":)" + std::string(c.value) + "}");
    EXPECT_EQ(p.allowed_vigilon_domains, c.domains);
  }
  // read_error also reports the position. Column 25 is the colon: one brace, 23 characters for the
  // quoted key, then the colon, so the position stands just before the bracket.
  EXPECT_EQ(read_error<TeamMemberPolicies>(R"({"allowedVigilonDomains":["one"]})"),
            "invalid type: sequence, expected a string containing a comma-separated list of "
            "things at line 1 column 25");
}

TEST(UserPreview, CodesFieldsAndFailures) {
  // The acl value is 2^64 - 1, the largest a u64 can hold, which shows that it is not read through
  // a signed or floating type.
  constexpr std::string_view kPreview =
      R"({"uuid":"u","state":"1","type":{"S":null},"name":"n","initials":"N",)"
      R"("email":"a@b.cd","avatar":"","acl":18446744073709551615})";
  auto p = read_ok<UserPreview>(kPreview);
  EXPECT_EQ(p.state, UserState::k1);
  EXPECT_EQ(p.type, UserType::kS);
  EXPECT_EQ(p.acl, UINT64_MAX);
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  };
  // An empty message means that the read succeeds. The row for initials also removes the comma
  // after it, so the text stays valid JSON and fails only for the missing field.
  const Case kCases[] = {
      {R"("state":"1")", R"("state":"5")", ""},
      {R"("type":{"S":null})", R"("type":"GG")", ""},
      {R"("type":{"S":null})", R"("type":{"S":true})",
       "invalid type: boolean `true`, expected unit"},
      {R"("initials":"N",)", "", "missing field `initials`"},
      {R"("acl":18446744073709551615)", R"("acl":-1)", "invalid value: integer `-1`, expected u64"},
      {R"("acl":18446744073709551615)", R"("acl":1.5)",
       "invalid type: floating point `1.5`, expected u64"},
      {R"("email":"a@b.cd")", R"("email":"")", "The address was zero-length."},
  };
  for (const Case& c : kCases) {
    std::string text(kPreview);
    // Each from text must occur in kPreview exactly as written; otherwise find returns npos and
    // replace throws.
    text.replace(text.find(c.from), std::string_view(c.from).size(), c.to);
    SCOPED_TRACE(text);
    EXPECT_EQ(read_message<UserPreview>(text), c.message);
  }
  EXPECT_EQ(read_ok<UserState>(R"("5")"), UserState::k5);
  EXPECT_EQ(read_ok<UserType>(R"("G")"), UserType::kG);
  EXPECT_EQ(read_ok<UserType>(R"("g")"), UserType::kUnsupported);
  // Seven values stop short of acl, which has no default, so the array form needs all eight.
  EXPECT_EQ(read_message<UserPreview>(R"(["u","A","R","n","N","a@b.cd",""])"),
            "invalid length 7, expected struct UserPreview with 8 elements");
}

// Names are case sensitive and have no fallback: "User" fails the read instead of turning into an
// unsupported value.
TEST(AccessorType, NoCatchAll) {
  EXPECT_EQ(read_ok<AccessorType>(R"("user")"), AccessorType::kUser);
  EXPECT_EQ(read_ok<AccessorType>(R"({"broker":null})"), AccessorType::kBroker);
  EXPECT_EQ(read_message<AccessorType>(R"("User")"),
            "unknown variant `User`, expected one of `group`, `user`, `broker`");
  EXPECT_EQ(read_message<AccessorType>(R"({"broker":true})"),
            "invalid type: boolean `true`, expected unit");
}

}  // namespace
}  // namespace qv::k7_routes
