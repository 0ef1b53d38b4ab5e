// File: qv/item_api/param_fields.h
//
// Key matchers of the parameter records of the vault, group and file
// operations and of the two password recipes: each gives a member key's
// field number (the record's field order), or the record's "other" number
// for any key it does not name. Keys compare byte for byte, case included.
//
//   visit_vault_get_params_field("vault_id");   // 0
//   visit_vault_get_params_field("vaultId");    // 2: skipped with its value
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace qv::item_api {

namespace internal {
// The position of `key` among `keys`, else their count.
constexpr std::uint8_t match_field(std::string_view key,
                                   std::initializer_list<std::string_view> keys) {
  std::uint8_t i = 0;
  for (std::string_view k : keys) {
    if (k.size() == key.size() && k == key) return i;
    ++i;
  }
  return i;
}
}  // namespace internal

constexpr std::uint8_t visit_vault_get_params_field(std::string_view key) {
  return internal::match_field(key, {"vault_id", "vault_params"});
}
constexpr std::uint8_t visit_vault_group_permissions_params_field(std::string_view key) {
  return internal::match_field(key, {"vault_id", "group_permissions_list"});
}
constexpr std::uint8_t visit_group_permissions_list_field(std::string_view key) {
  return internal::match_field(key, {"group_permissions_list"});
}
constexpr std::uint8_t visit_group_get_params_field(std::string_view key) {
  return internal::match_field(key, {"group_id", "group_params"});
}
constexpr std::uint8_t visit_item_file_read_params_field(std::string_view key) {
  return internal::match_field(key, {"vault_id", "item_id", "attr"});
}
constexpr std::uint8_t visit_item_file_delete_params_field(std::string_view key) {
  return internal::match_field(key, {"item", "section_id", "field_id"});
}
constexpr std::uint8_t visit_random_recipe_field(std::string_view key) {
  return internal::match_field(key, {"includeDigits", "includeSymbols", "length"});
}
constexpr std::uint8_t visit_memorable_recipe_field(std::string_view key) {
  return internal::match_field(key, {"separatorType", "capitalize", "wordListType", "wordCount"});
}
inline std::uint8_t visit_memorable_recipe_field_bytes(std::span<const std::uint8_t> key) {
  return visit_memorable_recipe_field(
      std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

}  // namespace qv::item_api
