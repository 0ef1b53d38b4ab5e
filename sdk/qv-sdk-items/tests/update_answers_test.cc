/*
 * Pins how the server's answer to an item update is matched with the items that were sent. A
 * single item yields its new version or an error, a batch succeeds or fails as a whole, and the
 * outcome form returns a listed failure as a value. The tests build answers with the same helper,
 * which turns numeric failure codes into kinds; a separate table fixes the error for each of those
 * codes.
 */
#include "qv/item_api/update_answers.h"

#include <gtest/gtest.h>

namespace qv::item_api {
namespace {

using model_item::ModelItem;

ModelItem item(std::string_view id, std::uint64_t version) {
  ModelItem m;
  m.id = shared_str_from_str(id);
  m.version = version;
  return m;
}

// Passing nullopt leaves the updated object out, while an empty vector makes one that is present
// but empty. The tests need both, because they lead to different errors. The failures object is
// present even when no codes are given.
PatchVaultItemsResponse answer(
    std::optional<std::vector<std::pair<const char*, std::int32_t>>> updated,
    std::vector<std::pair<const char*, std::int32_t>> failed_codes = {}) {
  PatchVaultItemsResponse a;
  a.content_version = 12;
  if (updated) {
    a.updated_items.emplace();
    for (auto [id, v] : *updated) a.updated_items->emplace(shared_str_from_str(id), v);
  }
  a.failed_items.emplace();
  for (auto [id, code] : failed_codes)
    a.failed_items->emplace(shared_str_from_str(id), item_failure_kind_of(code));
  return a;
}

TEST(PatchFailure, EachCodeHasItsKindAndMessage) {
  using K = ItemApiErrorKind;
  struct Case {
    std::int32_t code;
    K kind;
    const char* text;
  };
  // Codes 0, 102 and 107 lie below, inside and above the known range and share one fallback. Code
  // 102 is the gap between 101 and 103, so a plain range check would not do. For the kinds with a
  // fixed prefix, the detail follows it after a colon.
  const Case kCases[] = {
      {1, K::kMessage, "session expired"},
      {100, K::kBadInput, "bad input passed by the user: bad request body when updating items"},
      {101, K::kForbidden,
       "you do not have the right permissions to perform this action: not sufficient permissions "
       "for the item update operation"},
      {103, K::kMessage, "internal server error"},
      {104, K::kConflict,
       "data conflict occurred on the server: race condition when updating items in the same "
       "vault"},
      {105, K::kFileNotFound, "file couldn't be found"},
      {106, K::kBadInput, "bad input passed by the user: item is too big"},
      {102, K::kMessage, "unknown item patch failure"},
      {0, K::kMessage, "unknown item patch failure"},
      {107, K::kMessage, "unknown item patch failure"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    ItemApiError e = patch_failure_to_error(item_failure_kind_of(c.code));
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(to_text(e), c.text);
  }
}

TEST(MatchUpdatedItems, OneItem) {
  const SharedString id = shared_str_from_str("a");
  // A row sets either a version or an error. The error is null when a version is expected and
  // isn't read then.
  struct Case {
    const char* name;
    PatchVaultItemsResponse answer;
    std::optional<std::int32_t> version;
    const char* error;
  };
  // Unlike the answers made by the helper, this one lacks the failures object too.
  PatchVaultItemsResponse no_objects;
  // The item's own failure beats a version listed for the same id, so version 7 with code 104 is a
  // conflict. A failure of another item has no effect. Ids are compared exactly: neither another
  // case nor a trailing space matches.
  Case cases[] = {
      {"updated", answer({{{"a", 7}}}), 7, nullptr},
      {"failure wins", answer({{{"a", 7}}}, {{"a", 104}}), std::nullopt,
       "data conflict occurred on the server: race condition when updating items in "
       "the same vault"},
      {"no updated object, empty failures", answer(std::nullopt), std::nullopt,
       "updated items were not found in the server response"},
      {"no objects at all", no_objects, std::nullopt,
       "updated items were not found in the server response"},
      {"empty updated object", answer(std::vector<std::pair<const char*, std::int32_t>>{}),
       std::nullopt, "item was not found in the server response"},
      {"another item's failure", answer({{{"a", 2}}}, {{"b", 1}}), 2, nullptr},
      {"ids compare whole", answer({{{"A", 1}, {"a ", 2}}}), std::nullopt,
       "item was not found in the server response"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = match_updated_items_in_response(id, c.answer);
    if (c.version) {
      // A fatal check, so the value isn't read from a result that holds an error.
      ASSERT_TRUE(v.has_value()) << to_text(v.error());
      EXPECT_EQ(*v, *c.version);
    } else {
      ASSERT_FALSE(v.has_value());
      EXPECT_EQ(to_text(v.error()), c.error);
    }
  }
}

TEST(MatchUpdatedItems, BatchIsAllOrNothing) {
  // The answer lists b before a, but the result follows the order of the items sent. The old
  // version 5 of a is replaced by 7.
  auto done =
      match_updated_items_batch({item("a", 5), item("b", 1)}, answer({{{"b", -2}, {"a", 7}}}));
  ASSERT_TRUE(done.has_value());
  ASSERT_EQ(done->items.size(), 2u);
  EXPECT_EQ(done->items[0].id.view(), "a");
  EXPECT_EQ(done->items[0].version, 7u);
  // The server's version is a signed 32-bit number and the item's is unsigned 64-bit. Widening -2
  // keeps its sign, so it is stored as 18446744073709551614 and casts back to -2.
  EXPECT_EQ(static_cast<std::int64_t>(done->items[1].version), -2);  // sign-extended
  EXPECT_EQ(done->content_version, 12);

  // The answer has a and c but not b. That one gap fails the batch, and the new versions of the
  // other two are not returned.
  auto failed = match_updated_items_batch({item("a", 5), item("b", 1), item("c", 1)},
                                          answer({{{"a", 6}, {"c", 2}}}));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(to_text(failed.error()), "item was not found in the server response");

  // With no items to look up, a missing updated object is not an error.
  auto empty = match_updated_items_batch({}, answer(std::nullopt));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->items.empty());
}

// Item by item: a listed failure is the item's outcome, not an error of the
// whole answer.
TEST(CollectItemUpdateOutcome, VersionFailureOrError) {
  // Item b is listed both as updated to 4 and as failed with 106; the failure has to win.
  const PatchVaultItemsResponse a = answer({{{"a", 3}, {"b", 4}}}, {{"b", 106}});
  auto ok = collect_item_update_outcome(shared_str_from_str("a"), a);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(std::get<std::int32_t>(*ok), 3);
  auto failed = collect_item_update_outcome(shared_str_from_str("b"), a);
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(std::get<PatchFailureStatus>(*failed), ItemFailureKind::kItemTooBig);
  // An id found in neither list is an error, since the answer says nothing about that item. A
  // missing updated object gives a different message.
  auto missing = collect_item_update_outcome(shared_str_from_str("c"), a);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(to_text(missing.error()), "item was not found in the server response");
  auto none = collect_item_update_outcome(shared_str_from_str("a"), answer(std::nullopt));
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(to_text(none.error()), "updated items were not found in the server response");
}

}  // namespace
}  // namespace qv::item_api
