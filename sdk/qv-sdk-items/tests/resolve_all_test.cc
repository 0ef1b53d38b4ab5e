/*
 * Checks how a list of secret references is resolved against a fake source that records its calls
 * and can be told to fail. The vaults are listed first, items named by title are found through a
 * listing, and the items themselves are fetched in batches. Most problems with one reference
 * become that reference's outcome in the answer, while a failed call to the source ends the whole
 * resolution. The recorded calls are checked as well as the secrets, so extra requests fail a
 * test.
 */
#include "qv/secret_resolution/resolve_all.h"

#include "fake_source.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace qv::secret_resolution {
namespace {

using model_item::ItemState;
using model_item::ModelItem;
using model_item::SecretText;
using secret_reference::ResolveErrorKind;
using testing::FakeSource;
using testing::object_id;
using K = ResolveErrorKind;

class ResolveAllTest : public ::testing::Test {
 protected:
  const std::string private_ = object_id("v1");
  FakeSource source_;

  void SetUp() override { source_.add_vault(private_, "Private"); }

  // Returns the item stored in the source by reference, so a test can go on to add sections and
  // fields to it.
  ModelItem& item(const std::string& vault, std::string_view id, std::string title,
                  std::string_view password, ItemState state = ItemState::kActive) {
    ModelItem& i = source_.add_item(vault, id, std::move(title), state);
    i.details.password = SecretText(password);
    return i;
  }

  Result<ResolveAllAnswer, SecretReferenceResolveError> resolve(std::vector<std::string> texts) {
    return resolve_secret_references_all(source_, texts);
  }
};

TEST_F(ResolveAllTest, EmptyListStillListsTheVaults) {
  auto answer = resolve({});
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->empty());
  EXPECT_EQ(source_.calls, std::vector<std::string>{"list_vaults"});

  // The failure is keyed by the name of the call. Without a vault list nothing can be resolved, so
  // the whole call fails instead of giving an outcome per reference.
  source_.failures["list_vaults"] =
      item_api::ItemApiError::of(item_api::ItemApiErrorKind::kMessage, "down");
  auto failed = resolve({"qv://Private/a/password"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(to_text(failed.error()), "unable to retrieve vaults: down");
}

// Each distinct text gets its own outcome; only a few things fail the call.
TEST_F(ResolveAllTest, OutcomesPerReference) {
  const std::string shared1 = object_id("v2"), shared2 = object_id("v3");
  const std::string named_like_id = object_id("v4"), unnamed = object_id("v5");
  // "Team" and "TEAM" are the same name when case is ignored, which makes the reference to "team"
  // ambiguous.
  source_.add_vault(shared1, "Team");
  source_.add_vault(shared2, "TEAM");
  // A vault whose name is the identifier of another vault wins over it.
  source_.add_vault(named_like_id, private_);
  // This vault has no name to match, so the cases below reach it by its identifier.
  source_.add_vault(unnamed, std::nullopt, /*with_attributes=*/false);
  item(private_, object_id("i1"), "Bank", "bank-pw");
  item(private_, object_id("i2"), "Old", "old", ItemState::kArchived);
  // The title has the form of an identifier, but no item has that identifier. The reference to it
  // is then matched by title.
  item(private_, object_id("i3"), object_id("i9"), "titled-like-an-id");
  item(named_like_id, object_id("n1"), "Bank", "other-bank");
  item(unnamed, object_id("u1"), "Hidden", "hidden-pw");
  ModelItem& totp = item(private_, object_id("i4"), "Otp", "");
  model_item::SectionField code;
  code.title = "code";
  // The field is concealed text and not a one-time password, so asking for its totp or otp
  // attribute has to fail.
  code.value = model_item::SectionFieldValue::of_text(model_item::FieldKind::kConcealed, "x");
  totp.details.sections = {model_item::Section::make("s", "")};
  totp.details.sections[0].fields = {code};

  struct Case {
    std::string text;
    // A string is the secret expected on success; a K is the kind of error expected.
    std::variant<std::string, K> want;
  };
  // Vault names match without regard to case, so "private" finds "Private". The third case uses
  // the identifier of "Private" but gets "other-bank", because another vault carries that text as
  // its name. The archived item "Old" is reported as kNoItem, just like one that does not exist.
  const Case kCases[] = {
      {"qv://Private/Bank/password", "bank-pw"},
      {"qv://private/" + object_id("i1") + "/password", "bank-pw"},
      {"qv://" + private_ + "/Bank/password", "other-bank"},
      {"qv://" + unnamed + "/" + object_id("u1") + "/password", "hidden-pw"},
      {"qv://" + unnamed + "/Hidden/password", "hidden-pw"},
      {"qv://team/Bank/password", K::kManyVaults},
      {"qv://Nowhere/Bank/password", K::kNoVault},
      {"qv://Private/Old/password", K::kNoItem},
      {"qv://Private/Nothing/password", K::kNoItem},
      {"qv://Private/" + object_id("i9") + "/password", "titled-like-an-id"},
      {"qv://Private/Bank/nofield", K::kNoField},
      {"qv://Private/Otp/code?attribute=totp", K::kTotpOnNonTotpField},
      {"qv://Private/Otp/code?attribute=otp", K::kTotpOnNonTotpField},
      {"not a reference", K::kParse},
  };
  std::vector<std::string> texts;
  for (const Case& c : kCases) texts.push_back(c.text);
  texts.push_back(kCases[0].text);  // the same text twice: one entry
  auto answer = resolve(texts);
  ASSERT_TRUE(answer) << to_text(answer.error());
  // One more text was sent than there are cases, so equal sizes prove that the repeated text
  // shares an entry.
  EXPECT_EQ(answer->size(), std::size(kCases));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    auto it = answer->find(c.text);
    ASSERT_NE(it, answer->end());
    const ResolveOutcome& got = it->second;
    if (const auto* text = std::get_if<std::string>(&c.want)) {
      ASSERT_TRUE(got) << to_text(got.error());
      EXPECT_EQ(got->secret.view(), *text);
    } else {
      ASSERT_FALSE(got) << got->secret.view();
      EXPECT_EQ(got.error().kind, std::get<K>(c.want)) << to_text(got.error());
    }
  }
  const ResolveOutcome& bank = answer->find(kCases[0].text)->second;
  // The reference used names, and the outcome gives the identifiers they were resolved to.
  EXPECT_EQ(bank->item_id, object_id("i1"));
  EXPECT_EQ(bank->vault_id, private_);
  EXPECT_EQ(source_.count("list_vaults"), 1u);
  EXPECT_EQ(source_.count("list_items " + private_), 1u);  // titles come from one listing
}

TEST_F(ResolveAllTest, BatchesOfFifty) {
  std::vector<std::string> texts;
  // One more than a full batch, so the last item needs a second request.
  for (int i = 0; i < 51; ++i) {
    const std::string id = object_id("i" + std::to_string(i));
    item(private_, id, "Item " + std::to_string(i), "pw" + std::to_string(i));
    texts.push_back("qv://Private/" + id + "/password");
  }
  auto answer = resolve(texts);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->size(), 51u);
  for (int i = 0; i < 51; ++i)
    EXPECT_EQ(answer->find(texts[i])->second->secret.view(), "pw" + std::to_string(i));
  // These references name their items by identifier, so no list_items call is made: 51 items take
  // one fetch of 50 and one of 1.
  EXPECT_EQ(source_.calls, (std::vector<std::string>{"list_vaults", "get_items " + private_ + " 50",
                                                     "get_items " + private_ + " 1"}));
}

// A vault segment of identifier form that names no vault is used as one.
TEST_F(ResolveAllTest, UnknownVaultIdentifier) {
  const std::string ghost = object_id("gh");
  item(private_, object_id("i1"), "Bank", "pw");
  // Finding an item by title needs a listing of the unknown vault. That failure stays with its own
  // reference, and the other one still resolves.
  auto by_title = resolve({"qv://" + ghost + "/Bank/password", "qv://Private/Bank/password"});
  ASSERT_TRUE(by_title);
  EXPECT_EQ(by_title->find("qv://" + ghost + "/Bank/password")->second.error().kind, K::kNoVault);
  EXPECT_EQ(by_title->find("qv://Private/Bank/password")->second->secret.view(), "pw");

  // With an item identifier there is no listing to fail first. The unknown vault comes up when the
  // items are fetched, and there it ends the whole call.
  auto by_id = resolve({"qv://" + ghost + "/" + object_id("i1") + "/password"});
  ASSERT_FALSE(by_id);
  EXPECT_EQ(by_id.error().kind, K::kNoVault);

  // The reference below uses a title, yet it fails too: a title only yields the identifier, and
  // the item is still fetched through get_items.
  source_.failures["get_items"] =
      item_api::ItemApiError::of(item_api::ItemApiErrorKind::kMessage, "bad batch");
  auto failed = resolve({"qv://Private/Bank/password"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(to_text(failed.error()), "unable to retrieve multiple items: bad batch");
}

}  // namespace
}  // namespace qv::secret_resolution
