/*
 * Checks how an edited item is merged into the stored one. apply_item_changes alters the stored
 * item in place: it takes over title, tags, URLs, sections and notes, stamps the given time, and
 * keeps what the edit may not set, such as id and version. The password decides the rest: if it
 * differs from the stored one, an existing old value goes to the front of the history and the
 * strength values come from the edit.
 */
#include "qv/item_api/item_edits.h"

#include <gtest/gtest.h>

namespace qv::item_api {
namespace {

using namespace qv::model_item;

constexpr std::int64_t kNow = 1'700'000'000;

LoginField password_field(std::string_view value) {
  LoginField f;
  f.value = SecretText(value);
  f.designation = "password";
  f.name = "password";
  return f;
}

// Its title, tags, flags and numbers differ from those in edited_item, so an assertion shows which
// side a field came from.
ModelItem stored_item() {
  ModelItem s;
  s.id = shared_str_from_str("item-1");
  s.version = 3;
  s.created_at = 10;
  s.updated_at = 20;
  s.favorite = true;
  s.overview.title = "Old";
  s.overview.tags = {"t1"};
  s.overview.urls_preserved = {PreservedElement{}};
  s.overview.ps = 10;
  s.overview.pbe = 1.5f;
  s.overview.pgrng = false;
  s.overview.custom_icon = CustomIcon{};
  s.overview.custom_icon->nonce = Bytes(12, 1);
  s.details.passkey = PasskeyCredential{};
  s.details.login_fields = {password_field("old-pw")};
  s.details.password_history = {PasswordHistory{std::nullopt, SecretText("older"), 5}};
  s.details.sections = {Section::make("a", "A"), Section::make("b", "B")};
  s.details.sections_preserved = {PreservedElement{}};
  s.details.notes_plain = SecretText("old notes");
  return s;
}

// Passing std::nullopt leaves the login field out, which stands for an edit with no password. The
// id, version and favourite set here must have no effect on the stored item.
ModelItem edited_item(std::optional<std::string_view> password) {
  ModelItem e;
  e.id = shared_str_from_str("ignored");
  e.version = 99;
  e.favorite = false;
  e.overview.title = "New";
  e.overview.tags = {"t2", "t3"};
  e.overview.urls = {ItemUrl{"https://a.example", "", UrlMatchMode::kDefault, std::nullopt}};
  e.overview.ps = 90;
  e.overview.pbe = 80.0f;
  e.overview.pgrng = true;
  if (password) e.details.login_fields = {password_field(*password)};
  e.details.sections = {Section::make("c", "C")};
  e.details.notes_plain = SecretText("new notes");
  return e;
}

TEST(ApplyItemChanges, TakesTheEditedPartsAndKeepsTheRest) {
  ModelItem stored = stored_item();
  apply_item_changes(edited_item("old-pw"), stored, kNow);
  EXPECT_EQ(stored.overview.title, "New");
  EXPECT_EQ(stored.overview.tags, (std::vector<std::string>{"t2", "t3"}));
  ASSERT_EQ(stored.overview.urls.size(), 1u);
  EXPECT_EQ(stored.overview.urls_preserved.size(), 1u);
  ASSERT_EQ(stored.details.sections.size(), 1u);
  EXPECT_EQ(stored.details.sections[0].name, "c");
  EXPECT_EQ(stored.details.sections_preserved.size(), 1u);
  EXPECT_EQ(stored.details.notes_plain->view(), "new notes");
  EXPECT_EQ(stored.updated_at, kNow);
  // Same password: history and strength values untouched.
  ASSERT_EQ(stored.details.password_history.size(), 1u);
  // The edit brings 90, yet 10 stays: the strength values belong to a password, so they move only
  // together with it.
  EXPECT_EQ(stored.overview.ps, 10);
  EXPECT_EQ(stored.overview.pgrng, false);
  // What the caller's record does not carry survives.
  EXPECT_EQ(stored.id.view(), "item-1");
  EXPECT_EQ(stored.version, 3u);
  EXPECT_EQ(stored.created_at, 10);
  EXPECT_TRUE(stored.favorite);
  EXPECT_TRUE(stored.overview.custom_icon.has_value());
  EXPECT_TRUE(stored.details.passkey.has_value());
}

TEST(ApplyItemChanges, PasswordChangesAndTheHistory) {
  struct Case {
    const char* name;
    bool stored_has_password;
    std::optional<std::string_view> new_password;
    bool via_details_password;
    const char* history_head;  // nullptr: no entry added
    bool strength_from_edit;
  };
  // Removing a password counts as a change: the old one is recorded and the strength values are
  // taken. A first password has no predecessor to record, yet its strength values are still taken.
  const Case kCases[] = {
      {"changed", true, "new-pw", false, "old-pw", true},
      {"removed", true, std::nullopt, false, "old-pw", true},
      {"first password", false, "new-pw", false, nullptr, true},
      {"none before or after", false, std::nullopt, false, nullptr, false},
      {"changed, held in the details' password", true, "new-pw", true, "old-pw", true},
      {"same, held in the details' password", true, "old-pw", true, nullptr, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ModelItem stored = stored_item();
    ModelItem edited = edited_item(c.via_details_password ? std::nullopt : c.new_password);
    // Moves the password on both sides out of the login fields, so that only details.password can
    // supply it; edited was built without a login field for the same reason.
    if (c.via_details_password) {
      stored.details.login_fields.clear();
      stored.details.password = SecretText("old-pw");
      if (c.new_password) edited.details.password = SecretText(*c.new_password);
    }
    if (!c.stored_has_password) stored.details.login_fields.clear();
    apply_item_changes(std::move(edited), stored, kNow);
    auto& history = stored.details.password_history;
    // A new entry goes in front, so the one that was there moves to index 1.
    if (c.history_head) {
      ASSERT_EQ(history.size(), 2u);
      EXPECT_EQ(history[0].value.view(), c.history_head);
      EXPECT_EQ(history[0].time, kNow);
      EXPECT_EQ(history[1].value.view(), "older");
    } else {
      EXPECT_EQ(history.size(), 1u);
    }
    EXPECT_EQ(stored.overview.ps, c.strength_from_edit ? 90 : 10);
    EXPECT_EQ(stored.overview.pgrng, c.strength_from_edit);
    // 80 and 1.5 are exact in binary, so plain equality works for these floats.
    EXPECT_EQ(*stored.overview.pbe, c.strength_from_edit ? 80.0f : 1.5f);
  }
}

}  // namespace
}  // namespace qv::item_api
