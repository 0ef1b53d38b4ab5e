/*
 * Reads vault items from JSON text and compares either a short digest of the fields or the error
 * message. item builds a valid record that most cases extend or break, and read turns the outcome
 * into one string, so success and failure are checked the same way. The list reader comes last; a
 * null entry keeps its place there as an empty optional.
 */
#include "qv/crypto/vault_item.h"

#include <gtest/gtest.h>

namespace {

using namespace qv::crypto;

const std::string kJweb =
    R"({"cty":"k7+jwk+json","kid":"v","enc":"A256GCM","iv":"AAAAAAAAAAAAAAAA","data":"AQ"})";

// extra goes in just before the closing brace, so it must begin with a comma. encDetails is
// written as a positional array and encOverview as an object, so a valid item exercises both
// forms.
std::string item(std::string_view extra, bool details = true) {
  return R"({"uuid":"i","createdAt":"2024-01-02T03:04:05Z","updatedAt":"2024-01-02T03:04:06.5+02:00",)"
         R"("templateUuid":"001","changerUuid":"c","itemVersion":3,"encOverview":)" +
         kJweb + (details ? R"(,"encDetails":["k7+jwk+json","v","A256GCM"])" : "") +
         std::string(extra) + "}";
}

std::string read(std::string_view json) {
  qv::json::Reader r(json);
  auto v = VaultItemData::read_json(r);
  if (!v) return std::string(v.error().message());
  return v->trashed + "|" + (v->fave_index ? std::to_string(*v->fave_index) : "-") + "|" +
         std::to_string(v->updated_at.offset_seconds) + "|" + v->enc_details.kid.debug_string();
}

TEST(VaultItemData, ReadsTheObject) {
  // The offset +02:00 gives 2 * 3600 = 7200 seconds. An absent trashed reads as empty and an
  // absent faveIndex stays unset, but an explicit null is refused for both.
  EXPECT_EQ(read(item("")), "|-|7200|Uuid(v)");
  EXPECT_EQ(read(item(R"(,"vaultUuid":{"x":[1]},"trashed":"Y","faveIndex":-2)")),
            "Y|-2|7200|Uuid(v)");
  EXPECT_EQ(read(item(R"(,"trashed":null)")), "invalid type: null, expected a string");
  EXPECT_EQ(read(item(R"(,"faveIndex":null)")), "invalid type: null, expected i64");
  EXPECT_EQ(read(item(R"(,"encDetails":[])")), "duplicate field `encDetails`");
  EXPECT_EQ(read(item("", false)), "missing field `encDetails`");
  // encDetails is absent too; templateUuid is reported because it is looked for first.
  EXPECT_EQ(
      read(R"({"uuid":"i","createdAt":"2024-01-02T03:04:05Z","updatedAt":"2024-01-02T03:04:05Z",)"
           R"("changerUuid":"c","itemVersion":3,"encOverview":)" +
           kJweb + "}"),
      "missing field `templateUuid`");
  EXPECT_EQ(read(item(R"(,"uuid":"j")")), "duplicate field `uuid`");
  EXPECT_EQ(read("[1]"), "invalid type: sequence, expected struct VaultItemData");
  EXPECT_EQ(read(R"({"createdAt":5})"),
            "invalid type: integer `5`, expected an RFC3339-formatted `OffsetDateTime`");
  EXPECT_EQ(read(R"({"createdAt":"2024-13-02T03:04:05Z"})"), "month was not in range");
  // The 12 replaced characters are the name with its quotes. Two near matches remain, and neither
  // stands in for encDetails.
  EXPECT_EQ(read(item(R"(,"encDetails2":1)")
                     .replace(item("").find("\"encDetails\""), 12, "\"encDetailsX\"")),
            "missing field `encDetails`");
}

TEST(VaultItemData, ReadsTheList) {
  const std::string list = "[null, " + item("") + "]";
  qv::json::Reader r(list);
  auto items = read_vault_item_list(r);
  ASSERT_TRUE(items.has_value());
  ASSERT_EQ(items->size(), 2u);
  EXPECT_FALSE((*items)[0].has_value());
  EXPECT_EQ((*items)[1]->item_version, 3);
  qv::json::Reader obj("{}");
  EXPECT_EQ(std::string(read_vault_item_list(obj).error().message()),
            "invalid type: map, expected a sequence");
  qv::json::Reader broken("[nul]");
  EXPECT_EQ(std::string(read_vault_item_list(broken).error().message()), "expected ident");
}

}  // namespace
