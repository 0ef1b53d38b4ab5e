/*
 * Runs item_api_get_item against a test account and a sender that answers registered request
 * lines, and checks the decrypted item, the requests sent and the error texts. The tests add their
 * vaults before calling serve(), then register an item's response under its request line. An item
 * with no registered response is reported as not found. The vault is unlocked before the item is
 * requested, which decides which error a caller sees.
 */
#include "qv/item_ops/items.h"

#include <gtest/gtest.h>

#include "seeded_account.h"

namespace qv::item_ops {
namespace {

using item_api::to_text;
using testing::item_line;
using testing::kKeysetsLine;
using testing::Served;
using testing::vault_line;

constexpr std::string_view kVault = "v1v1v1v1v1v1v1v1v1v1v1v1v1";
constexpr std::string_view kItem = "i1i1i1i1i1i1i1i1i1i1i1i1i1";

SharedString id(std::string_view s) { return SharedString::copy_of(s); }

TEST(GetItem, FetchesAndDecryptsTheItem) {
  Served s;
  s.account.add_vault({.id = std::string(kVault), .attrs_json = "{}"});
  s.serve();
  s.sender->on(item_line(kVault, kItem),
               s.account.item_details_json(kVault, kItem, "N", R"({"title":"Mail","tags":["x"]})",
                                           R"({"password":"pw","notesPlain":"n"})"));
  // The last argument tells whether an archived item may be returned.
  auto item = item_api_get_item(*s.api, id(kVault), id(kItem), false);
  ASSERT_TRUE(item) << to_text(item.error());
  EXPECT_EQ(item->id.view(), kItem);
  EXPECT_EQ(item->overview.title, "Mail");
  ASSERT_TRUE(item->details.password);
  EXPECT_EQ(item->details.password->view(), "pw");
  // The test passes no version itself; the number comes from the record that the account fixture
  // builds.
  EXPECT_EQ(item->version, 5u);
  // The vault's key is asked for before the item.
  EXPECT_EQ(s.sender->lines(),
            (std::vector<std::string>{vault_line(kVault), std::string(kKeysetsLine),
                                      item_line(kVault, kItem)}));
}

TEST(GetItem, StatesAllowedByTheCaller) {
  Served s;
  s.account.add_vault({.id = std::string(kVault), .attrs_json = "{}"});
  s.serve();
  // The state is compared as a whole string. "Y" is returned only with include_archived and "D"
  // with neither setting, while "", "YY" and "DD" count as active like "N".
  struct Case {
    const char* trashed;
    bool include_archived;
    bool returned;
  };
  const Case cases[] = {
      {"N", false, true},  {"", false, true}, {"YY", false, true}, {"DD", false, true},
      {"Y", false, false}, {"Y", true, true}, {"D", false, false}, {"D", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.trashed) + (c.include_archived ? " +archived" : ""));
    // Each round registers a new answer for the same request line, so the loop relies on the
    // latest one being served.
    s.sender->on(item_line(kVault, kItem),
                 s.account.item_details_json(kVault, kItem, c.trashed, "{}", "{}"));
    auto item = item_api_get_item(*s.api, id(kVault), id(kItem), c.include_archived);
    ASSERT_EQ(item.has_value(), c.returned) << (item ? "" : to_text(item.error()));
    if (!c.returned) {
      EXPECT_EQ(to_text(item.error()), "item is not in an active state");
    }
  }
}

TEST(GetItem, Failures) {
  Served s(0, /*with_credentials=*/false);
  s.account.add_vault({.id = std::string(kVault), .attrs_json = "{}"});
  s.account.add_vault({.id = "v2v2v2v2v2v2v2v2v2v2v2v2v2", .attrs_json = "{}", .openable = false});
  s.serve();
  // Without credentials the call ends at the unlock, and the error text names the step first and
  // then the cause.
  auto locked = item_api_get_item(*s.api, id(kVault), id(kItem), false);
  ASSERT_FALSE(locked);
  EXPECT_EQ(to_text(locked.error()),
            "unlocking vault when retrieving item: no credentials available for unlocking vaults");
  EXPECT_EQ(s.sender->count(item_line(kVault, kItem)), 0) << "no item request without a key";

  // This second account has its credentials, so the failures below come from later steps.
  Served t;
  t.account.add_vault({.id = std::string(kVault), .attrs_json = "{}"});
  t.account.add_vault({.id = "v2v2v2v2v2v2v2v2v2v2v2v2v2", .attrs_json = "{}", .openable = false});
  t.serve();
  auto missing = item_api_get_item(*t.api, id(kVault), id(kItem), false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(to_text(missing.error()), "item couldn't be found");
  // An unknown vault has its own message, so a caller can tell it from a missing item.
  auto no_vault = item_api_get_item(*t.api, id("nonenonenonenonenonenonexx"), id(kItem), false);
  ASSERT_FALSE(no_vault);
  EXPECT_EQ(to_text(no_vault.error()), "vault couldn't be found");

  // A vault key that does not open passes the unlock; the item then cannot
  // be decrypted.
  t.sender->on(item_line("v2v2v2v2v2v2v2v2v2v2v2v2v2", kItem),
               t.account.item_details_json("v2v2v2v2v2v2v2v2v2v2v2v2v2", kItem, "N", "{}", "{}"));
  auto sealed = item_api_get_item(*t.api, id("v2v2v2v2v2v2v2v2v2v2v2v2v2"), id(kItem), false);
  ASSERT_FALSE(sealed);
  EXPECT_EQ(to_text(sealed.error()), "error decrypting item details");
}

}  // namespace
}  // namespace qv::item_ops
