/*
 * Runs the vault listing and the single vault overview against a seeded account whose server
 * answers are registered by request line. A test adds vaults to the account, calls serve(),
 * registers the answers it needs and then calls the operation, comparing errors by their text.
 * Counting the requests sent shows when a key was unlocked or fetched and when the cache was used.
 * The listing keeps vault keys in the cache, while the overview leaves it empty.
 */
#include "qv/item_ops/vaults.h"

#include <gtest/gtest.h>

#include "seeded_account.h"

namespace qv::item_ops {
namespace {

using item_api::to_text;
using k7_routes::VaultAttribute;
using testing::kKeysetsLine;
using testing::SeededVault;
using testing::Served;
using testing::vault_line;

// Answers are found by the whole request line, so the listing must ask for exactly this attribute.
constexpr std::string_view kListLine = "GET /api/v1/vaults?attrs=combined-access";
const std::string kA = "aaaaaaaaaaaaaaaaaaaaaaaaaa";
const std::string kB = "bbbbbbbbbbbbbbbbbbbbbbbbbb";
const std::string kAb = "aaaaaaaaaaaaaaaaaaaaaaaaa";  // a prefix of kA: listed first
constexpr const char* kAttrs = R"({"name":"N","type":"U"})";

SharedString id(std::string_view s) { return SharedString::copy_of(s); }

// The listing answer: the records of `ids`, in that order.
std::string list_json(const testing::SeededAccount& account, const std::vector<std::string>& ids) {
  std::string out = "[";
  for (const std::string& v : ids) {
    // With only the opening bracket written no comma is due. An empty list of identifiers gives
    // "[]", and an identifier given twice gives two equal records.
    if (out.size() > 1) out += ",";
    out += account.vault_json(account.vault(v));
  }
  return out + "]";
}

std::vector<std::string> ids_of(const std::vector<ListedVault>& vaults) {
  std::vector<std::string> out;
  for (const ListedVault& v : vaults) out.emplace_back(v.summary.id.view());
  return out;
}

TEST(ListVaults, OrderedByIdentifierWithSummariesAndDetails) {
  Served s;
  s.account.add_vault(
      {.id = kB, .type = "P", .attrs_json = R"({"name":"Bee","desc":"b","type":"P"})"});
  s.account.add_vault({.id = kA, .type = "E", .attrs_json = R"({"name":"Ay","type":"E"})"});
  s.account.add_vault({.id = kAb, .attrs_json = R"({"name":"Short","type":"U"})"});
  s.serve();
  // The server answers in the order B, A, then the short identifier, so the sorted result expected
  // below cannot come from the answer's own order.
  s.sender->on(std::string(kListLine), list_json(s.account, {kB, kA, kAb}));

  // The pass without details has to run first. It checks that no keysets were requested, and the
  // second pass, which unlocks the vaults, would spoil that count on the shared sender.
  for (bool details : {false, true}) {
    SCOPED_TRACE(details);
    auto vaults = item_api_list_vaults(*s.api, details);
    ASSERT_TRUE(vaults) << to_text(vaults.error());
    EXPECT_EQ(ids_of(*vaults), (std::vector<std::string>{kAb, kA, kB}));
    const VaultSummary& a = (*vaults)[1].summary;
    EXPECT_EQ(a.type, item_api::VaultTypeCode::kE);
    EXPECT_EQ(a.created_at, 1704164645);  // 2024-01-02T03:04:05Z
    // The offset is taken off: 04:05:06+01:00 is 03:05:06 in UTC, which gives 1706929506.
    EXPECT_EQ(a.updated_at, 1706929506);  // 2024-02-03T04:05:06+01:00
    EXPECT_EQ(a.attribute_version, 2u);
    EXPECT_EQ(a.content_version, 7u);
    EXPECT_EQ(a.active_item_count, 3u);
    if (!details) {
      EXPECT_FALSE((*vaults)[0].details);
      EXPECT_EQ(s.sender->count(kKeysetsLine), 0) << "nothing is unlocked without details";
    } else {
      ASSERT_TRUE((*vaults)[2].details);
      EXPECT_EQ((*vaults)[2].details->name, "Bee");
      EXPECT_EQ((*vaults)[2].details->description, "b");
      EXPECT_EQ((*vaults)[0].details->name, "Short");
    }
  }
  // Every listed vault's key is now cached: no vault request follows.
  EXPECT_EQ(s.api->cache().size(), 3u);
  // The cached lookup for this vault succeeds, and the count below shows that neither the lookup
  // nor the listing sent a request for the single vault.
  ASSERT_TRUE(item_api_vault_access_cached(*s.api, id(kB)));
  EXPECT_EQ(s.sender->count(vault_line(kB)), 0);
}

// With details, one bad vault fails the entire listing and no partial list is returned. Without
// details nothing is decrypted, so the same answer succeeds.
TEST(ListVaults, OneVaultFailsTheListingWithDetailsOnly) {
  struct Case {
    const char* name;
    std::vector<SeededVault> vaults;
    std::vector<std::string> listed;
    size_t without_details;    // vaults listed without details
    std::string with_details;  // the error with details
  };
  // A vault listed twice is merged into one entry without details, hence the count of 1, but is a
  // duplicate key error once vaults are unlocked. Attributes that decrypt to null count as
  // unreadable here, whereas the single overview accepts them.
  const Case cases[] = {
      {"listed twice",
       {{.id = kA, .attrs_json = kAttrs}},
       {kA, kA},
       1,
       "unlocking vaults when listing vaults: DuplicateVaultKey"},
      {"key does not open",
       {{.id = kA, .attrs_json = kAttrs}, {.id = kB, .attrs_json = kAttrs, .openable = false}},
       {kA, kB},
       2,
       "error decrypting vault overview when listing vaults"},
      {"null attributes",
       {{.id = kA, .attrs_json = " null "}},
       {kA},
       1,
       "error deserializing vault overview when listing vaults"},
      {"unreadable attributes",
       {{.id = kA, .attrs_json = R"({"name":1})"}},
       {kA},
       1,
       "error deserializing vault overview when listing vaults"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new account for each case keeps cached keys and registered answers of one case out of the
    // next.
    Served s;
    for (const SeededVault& v : c.vaults) s.account.add_vault(v);
    s.serve();
    s.sender->on(std::string(kListLine), list_json(s.account, c.listed));
    auto plain = item_api_list_vaults(*s.api, false);
    ASSERT_TRUE(plain) << to_text(plain.error());
    EXPECT_EQ(plain->size(), c.without_details);
    auto detailed = item_api_list_vaults(*s.api, true);
    ASSERT_FALSE(detailed);
    EXPECT_EQ(to_text(detailed.error()), c.with_details);
  }
}

TEST(ListVaults, AVaultWithoutCombinedAccessIsFetchedOnceThenCached) {
  Served s;
  s.account.add_vault({.id = kA, .attrs_json = R"({"name":"A","type":"U"})"});
  s.serve();
  // Only the listed record lacks the combined access. The account holds the same vault with it, so
  // the request for the single vault can supply what the listing left out.
  SeededVault bare{.id = kA, .attrs_json = R"({"name":"A","type":"U"})", .combined_access = false};
  s.sender->on(std::string(kListLine), "[" + s.account.vault_json(bare) + "]");
  for (int i = 0; i < 2; ++i) {
    auto vaults = item_api_list_vaults(*s.api, true);
    ASSERT_TRUE(vaults) << to_text(vaults.error());
    EXPECT_EQ((*vaults)[0].details->name, "A");
  }
  // Two listings lead to one request for the vault, since the second finds the key in the cache.
  EXPECT_EQ(s.sender->count(vault_line(kA)), 1);

  Served t;
  t.serve();
  // Here the vault is added after serve(), and looking it up ends in "couldn't be found". Details
  // are not asked for, which shows that a record without combined access is looked up in either
  // mode and that a failed lookup fails the listing.
  t.account.add_vault({.id = kA, .attrs_json = "{}"});
  t.sender->on(std::string(kListLine), "[" + t.account.vault_json(bare) + "]");
  auto failed = item_api_list_vaults(*t.api, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(to_text(failed.error()), "vault couldn't be found");
}

TEST(ListVaults, RequestAndAnswerFailures) {
  Served s;
  s.serve();
  s.sender->fail(std::string(kListLine), k7::K7ClientError::of(k7::HttpStatusKind::kForbidden));
  auto refused = item_api_list_vaults(*s.api, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(to_text(refused.error()),
            "you do not have the right permissions to perform this action: performing a vault "
            "operation");
  // Registering an answer replaces the failure set for the same request line, so the second call
  // gets as far as parsing. The answer is valid JSON but not a list, and the error text withholds
  // the parser's message so that nothing of the answer leaks into it.
  s.sender->on(std::string(kListLine), R"({"not":"a list"})");
  auto unreadable = item_api_list_vaults(*s.api, false);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(to_text(unreadable.error()),
            "when deserializing HTTP responses into the corresponding types in authenticated "
            "requests: <redacted json data error>");
}

// The combined access is needed to decrypt the attributes, so it is added to the request whenever
// the caller did not name it. It goes last when added, and when the caller already listed it, the
// caller's order stays and it is not repeated.
TEST(VaultOverview, AsksForCombinedAccessAndDecryptsTheAttributes) {
  Served s;
  s.account.add_vault({.id = kA, .attrs_json = R"({"name":"Ay","desc":"d","type":"U"})"});
  s.serve();
  const std::string base = "GET /api/v3/vault/" + kA + "?attrs=";
  struct Case {
    std::vector<VaultAttribute> wanted;
    std::string query;
  };
  const Case cases[] = {
      {{}, "combined-access"},
      {{VaultAttribute::kAccessors}, "accessors,combined-access"},
      {{VaultAttribute::kCombinedAccess, VaultAttribute::kAccessors}, "combined-access,accessors"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    s.sender->on(base + c.query, s.account.vault_json(s.account.vault(kA)));
    auto overview = item_api_retrieve_vault_overview(c.wanted, *s.api, id(kA));
    ASSERT_TRUE(overview) << to_text(overview.error());
    EXPECT_EQ(overview->summary.id.view(), kA);
    ASSERT_TRUE(overview->details);
    EXPECT_EQ(overview->details->name, "Ay");
    EXPECT_EQ(overview->details->description, "d");
    EXPECT_FALSE(overview->access);
  }
  // Unlike the listing, the overview stores no key, even after three successful calls.
  EXPECT_EQ(s.api->cache().size(), 0u);
}

TEST(VaultOverview, Failures) {
  Served s;
  // Each vault has one property that stops the overview at a different step: a type that is
  // refused, no combined access, null attributes, attributes of the wrong shape and a key that
  // does not open.
  s.account.add_vault({.id = kA, .type = "D", .attrs_json = "{}"});
  s.account.add_vault({.id = kB, .attrs_json = "{}", .combined_access = false});
  s.account.add_vault({.id = "nnnnnnnnnnnnnnnnnnnnnnnnnn", .attrs_json = " null"});
  s.account.add_vault({.id = "uuuuuuuuuuuuuuuuuuuuuuuuuu", .attrs_json = "[]"});
  s.account.add_vault({.id = "ssssssssssssssssssssssssss", .attrs_json = "{}", .openable = false});
  s.serve();
  struct Case {
    std::string vault;
    std::string message;  // empty: no details
  };
  // Null attributes are a success without details, the one row with an empty message. The
  // identifier made of x was never added and gives "not found", while the type "D" vault exists
  // and is still refused as not being a vault.
  const Case cases[] = {
      {kA, "bad input passed by the user: ID does not correspond to a vault"},
      {kB, "combined access field is missing"},
      {"nnnnnnnnnnnnnnnnnnnnnnnnnn", ""},
      {"uuuuuuuuuuuuuuuuuuuuuuuuuu", "error deserialzing vault overview when retrieving item"},
      {"ssssssssssssssssssssssssss", "error decrypting vault overview when retrieving item"},
      {"xxxxxxxxxxxxxxxxxxxxxxxxxx", "vault couldn't be found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vault);
    auto overview = item_api_retrieve_vault_overview({}, *s.api, id(c.vault));
    if (c.message.empty()) {
      ASSERT_TRUE(overview) << to_text(overview.error());
      EXPECT_FALSE(overview->details);
    } else {
      ASSERT_FALSE(overview);
      EXPECT_EQ(to_text(overview.error()), c.message);
    }
  }
  // This vault has a usable type and its combined access, so the call gets as far as unlocking and
  // fails there for lack of credentials.
  Served locked(0, /*with_credentials=*/false);
  locked.account.add_vault({.id = kA, .attrs_json = "{}"});
  locked.serve();
  auto overview = item_api_retrieve_vault_overview({}, *locked.api, id(kA));
  ASSERT_FALSE(overview);
  EXPECT_EQ(to_text(overview.error()),
            "unlocking vault when retrieving item: no credentials available for unlocking vaults");
}

}  // namespace
}  // namespace qv::item_ops
