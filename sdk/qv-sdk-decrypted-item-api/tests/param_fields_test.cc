#include "qv/item_api/param_fields.h"

#include <gtest/gtest.h>

namespace qv::item_api {
namespace {

TEST(ParamFields, KeysGiveTheirNumbersAndEverythingElseTheOtherNumber) {
  using Matcher = std::uint8_t (*)(std::string_view);
  struct Case {
    Matcher match;
    std::string_view key;
    std::uint8_t field;
  };
  const Case kCases[] = {
      {visit_vault_get_params_field, "vault_id", 0},
      {visit_vault_get_params_field, "vault_params", 1},
      {visit_vault_get_params_field, "Vault_id", 2},
      {visit_vault_get_params_field, "vaultId", 2},
      {visit_vault_get_params_field, "params", 2},
      {visit_vault_get_params_field, "", 2},
      {visit_vault_group_permissions_params_field, "vault_id", 0},
      {visit_vault_group_permissions_params_field, "group_permissions_list", 1},
      {visit_vault_group_permissions_params_field, "group_permissions", 2},
      {visit_group_permissions_list_field, "group_permissions_list", 0},
      {visit_group_permissions_list_field, "vault_id", 1},
      {visit_group_get_params_field, "group_id", 0},
      {visit_group_get_params_field, "group_params", 1},
      {visit_group_get_params_field, "groupId", 2},
      {visit_item_file_read_params_field, "vault_id", 0},
      {visit_item_file_read_params_field, "item_id", 1},
      {visit_item_file_read_params_field, "attr", 2},
      {visit_item_file_read_params_field, "attrs", 3},
      {visit_item_file_delete_params_field, "item", 0},
      {visit_item_file_delete_params_field, "section_id", 1},
      {visit_item_file_delete_params_field, "field_id", 2},
      {visit_item_file_delete_params_field, "item_id", 3},
      {visit_random_recipe_field, "includeDigits", 0},
      {visit_random_recipe_field, "includeSymbols", 1},
      {visit_random_recipe_field, "length", 2},
      {visit_random_recipe_field, "include_digits", 3},
      {visit_memorable_recipe_field, "separatorType", 0},
      {visit_memorable_recipe_field, "capitalize", 1},
      {visit_memorable_recipe_field, "wordListType", 2},
      {visit_memorable_recipe_field, "wordCount", 3},
      {visit_memorable_recipe_field, "wordcount", 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.match(c.key), c.field);
  }
  const std::uint8_t bytes[] = {'w', 'o', 'r', 'd', 'C', 'o', 'u', 'n', 't'};
  EXPECT_EQ(visit_memorable_recipe_field_bytes(bytes), 3);
  EXPECT_EQ(visit_memorable_recipe_field_bytes(std::span(bytes, 4)), 4);
  static_assert(visit_vault_get_params_field("vault_params") == 1);
}

}  // namespace
}  // namespace qv::item_api
