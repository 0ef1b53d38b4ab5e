/*
 * Builds an item's short additional text from its details, with the text already stored in the
 * overview as the last resort. For a credit card the first number that can be masked wins;
 * otherwise the distinct provider names of its SSO logins are joined.
 */
#include "qv/model_item/additional_info.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "qv/model_item/utilities.h"

namespace qv::model_item {
namespace {

constexpr std::string_view kProviderSeparator = ", ";

std::optional<std::string> masked_card(const ItemDetails& details) {
  for (const Section& section : details.sections) {
    for (const SectionField& field : section.fields) {
      if (field.value.kind != FieldKind::kCreditCardNumber) continue;
      // A number with no masked form does not end the search: a later card field may still supply
      // one.
      if (std::optional<std::string> masked = mask_card_number(field.value.text.view()))
        return masked;
    }
  }
  return std::nullopt;
}

std::optional<std::string> sso_providers(const ItemDetails& details) {
  std::vector<std::string_view> names;
  for (const Section& section : details.sections) {
    for (const SectionField& field : section.fields) {
      if (field.value.kind != FieldKind::kSsoLogin || !field.value.sso_login) continue;
      std::string_view name = field.value.sso_login->provider.display_text();
      // The linear search keeps first-seen order, so providers B, A, B give "B, A".
      if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) continue;
      names.push_back(name);
    }
  }
  if (names.empty()) return std::nullopt;
  std::string out;
  for (std::string_view name : names) {
    if (!out.empty()) out += kProviderSeparator;
    out += name;
  }
  return out;
}

}  // namespace

std::string item_additional_info(const ModelItem& item) {
  if (item.category.kind() == ModelItemCategory::Kind::kCreditCard) {
    if (std::optional<std::string> masked = masked_card(item.details)) return std::move(*masked);
  }
  if (std::optional<std::string> providers = sso_providers(item.details))
    return std::move(*providers);
  // Reached also by a card with neither a maskable number nor a named provider.
  return item.overview.additional_info;
}

}  // namespace qv::model_item
