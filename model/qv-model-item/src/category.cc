/*
 * Translates between category kinds and their three-character codes through one table indexed by
 * the kind's numeric value. A code outside the table travels inside an unknown category, so it is
 * written back as it was read.
 */
#include "qv/model_item/category.h"

#include <array>
#include <optional>
#include <utility>

namespace qv::model_item {
namespace {

using Kind = ModelItemCategory::Kind;

// The order must follow the enumerators of Kind: "003" at index 1 parses to the kind of value 1.
constexpr std::array<std::string_view, 31> kCodes = {
    "001", "003", "002", "115", "004", "005", "006", "112", "101", "102", "103",
    "111", "113", "105", "104", "106", "0$$", "107", "109", "110", "114", "116",
    "108", "100", "099", "900", "909", "910", "914", "912", "913"};
// Catches a missing entry, not two swapped ones.
static_assert(kCodes.size() == static_cast<std::size_t>(Kind::kUnknown));

std::optional<Kind> match(std::string_view code) {
  if (code.size() != 3) return std::nullopt;
  for (std::size_t i = 0; i < kCodes.size(); ++i) {
    if (kCodes[i] == code) return static_cast<Kind>(i);
  }
  return std::nullopt;
}

}  // namespace

ModelItemCategory parse_item_category_code(std::string_view code) {
  if (auto kind = match(code)) return ModelItemCategory(*kind);
  return ModelItemCategory::unknown(std::string(code));
}

// The match only views `code`, so the string is still whole when moved.
ModelItemCategory parse_item_category_code(std::string&& code) {
  if (auto kind = match(code)) return ModelItemCategory(*kind);
  return ModelItemCategory::unknown(std::move(code));
}

SharedString item_category_code_text(const ModelItemCategory& category) {
  if (category.kind() == Kind::kUnknown) {
    if (category.unknown_code().empty()) return SharedString();
    return shared_str_from_str(category.unknown_code());
  }
  return SharedString::from_static(kCodes[static_cast<std::size_t>(category.kind())]);
}

}  // namespace qv::model_item
