/*
 * Helpers over item records: they build a field, render a field value as text, pick the main
 * password and websites, mask a card number, and keep password history and sections free of
 * duplicates. The functions share no state; each works only on the record or text passed in.
 * Absent data comes back as an empty optional or an empty list.
 */
#include "qv/model_item/utilities.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "qv/text.h"

namespace qv::model_item {

SectionField model_item_field_new(std::string_view id, std::string_view title,
                                  const SectionFieldValue& value) {
  SectionField f;
  f.id = std::string(id);
  f.title = std::string(title);
  f.value = value;
  return f;
}

std::optional<std::string> item_field_value_to_text(const SectionFieldValue& value) {
  // Text kinds are answered first, so the switch below only has to tell the structured kinds
  // apart.
  if (is_text_kind(value.kind)) return std::string(value.text.view());
  switch (value.kind) {
    case FieldKind::kFormattedText:
      return std::string(value.formatted_text.content.view());
    case FieldKind::kReference:
      return std::string(value.reference.view());
    case FieldKind::kDate:
      if (!value.date) return std::nullopt;
      return fmt::format("{}", value.date->seconds);
    case FieldKind::kMonthYear: {
      if (!value.month_year) return std::nullopt;
      const MonthYear my = value.month_year->value;
      std::optional<std::uint16_t> year = my.year();
      // A stored value without a year gives empty text, while no stored value at all gives
      // nullopt.
      if (!year) return std::string();
      // Zero padding keeps six digits: year 2027 and month 3 give "202703".
      return fmt::format("{:04}{:02}", *year, my.month());
    }
    case FieldKind::kFile:
      if (!value.file) return std::nullopt;
      return value.file->file_name;
    case FieldKind::kAddress:
    case FieldKind::kSsoLogin:
    case FieldKind::kManagedApplication:
    case FieldKind::kUnknown:
    default:  // the text kinds, answered above
      return std::nullopt;
  }
}

std::optional<std::string_view> item_main_password(const ItemDetails& details) {
  for (const LoginField& field : details.login_fields) {
    // Empty password fields are skipped, so a later designated field or the item's own password
    // can still answer. The result is a view, so the details must outlive it.
    if (field.designation == "password" && !field.value.empty()) return field.value.view();
  }
  if (details.password && !details.password->empty()) return details.password->view();
  return std::nullopt;
}

std::vector<ItemUrl> item_websites(const ItemOverview& overview) {
  // The list wins outright; the single url is used only when the list is empty, and is not merged
  // into it.
  if (!overview.urls.empty()) return overview.urls;
  if (!overview.url.empty())
    return {ItemUrl{overview.url, "", UrlMatchMode::kDefault, std::nullopt}};
  return {};
}

void add_password_history_entry(ItemDetails& details, std::string_view value, std::int64_t time) {
  std::vector<PasswordHistory>& history = details.password_history;
  for (const PasswordHistory& entry : history) {
    // Only the same value at the same time is a duplicate; a password used again at another time
    // gets its own entry.
    if (entry.time == time && entry.value.view() == value) return;
  }
  history.push_back(PasswordHistory{std::nullopt, SecretText(value), time});
  // Newest first. Stability leaves entries with equal times in insertion order, so the new one
  // lands after those already there.
  std::stable_sort(
      history.begin(), history.end(),
      [](const PasswordHistory& a, const PasswordHistory& b) { return a.time > b.time; });
}

Section& get_or_add_section(ItemDetails& details, std::string_view name, std::string_view title) {
  for (Section& section : details.sections) {
    // Sections are matched by name alone; an existing section keeps its title and the title
    // argument is ignored. The reference points into the sections, so adding more may invalidate
    // it.
    if (section.name == name) return section;
  }
  details.sections.push_back(Section::make(std::string(name), std::string(title)));
  return details.sections.back();
}

std::optional<std::string> mask_card_number(std::string_view text) {
  std::string digits;
  for (std::string_view piece : split_unicode_white_space(text)) digits += piece;
  // Where each character starts; a byte that starts no UTF-8 sequence counts as one.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < digits.size();) {
    starts.push_back(i);
    const std::size_t n = utf8_sequence_length(digits, i);
    i += n == 0 ? 1 : n;
  }
  // Counts characters, not bytes, so the cuts below never split a multi-byte sequence.
  if (starts.size() < 8) return std::nullopt;
  // "4111 1111 1111 1234" loses its spaces above and comes out as "4111 **** 1234".
  return digits.substr(0, starts[4]) + " **** " + digits.substr(starts[starts.size() - 4]);
}

std::optional<DocumentAttributes> take_document_attributes(SectionFieldValue&& value) {
  if (value.kind != FieldKind::kFile || !value.file) return std::nullopt;
  std::optional<DocumentAttributes> out = std::move(value.file);
  // A moved-from optional still holds a value, so the reset is what makes the source field report
  // no file.
  value.file.reset();
  return out;
}

}  // namespace qv::model_item
