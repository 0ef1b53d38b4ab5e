#include "qv/model_item/utilities.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "qv/text.h"

namespace qv::model_item {
namespace {

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The scalar values of UTF-8 text; a malformed byte stands for itself.
std::vector<char32_t> decode_utf8(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    bool ok = len != 0 && i + len <= s.size();
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      out.push_back(b);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

}  // namespace

SectionField model_item_field_new(std::string_view id, std::string_view title,
                                  const SectionFieldValue& value) {
  SectionField f;
  f.id = std::string(id);
  f.title = std::string(title);
  f.value = value;
  return f;
}

std::optional<std::string> item_field_value_to_text(const SectionFieldValue& value) {
  switch (value.kind) {
    case FieldKind::kConcealed:
    case FieldKind::kCreditCardNumber:
    case FieldKind::kCreditCardType:
    case FieldKind::kEmail:
    case FieldKind::kGender:
    case FieldKind::kMenu:
    case FieldKind::kPhone:
    case FieldKind::kString:
    case FieldKind::kTotp:
    case FieldKind::kUrl:
    case FieldKind::kSshKey:
      return std::string(value.text.view());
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
      if (!year) return std::string();
      return fmt::format("{:04}{:02}", *year, my.month());
    }
    case FieldKind::kFile:
      if (!value.file) return std::nullopt;
      return value.file->file_name;
    case FieldKind::kAddress:
    case FieldKind::kSsoLogin:
    case FieldKind::kManagedApplication:
    case FieldKind::kUnknown:
      return std::nullopt;
  }
  return std::nullopt;
}

std::string format_month_year_slash(MonthYear value) {
  std::optional<std::uint16_t> year = value.year();
  if (!year) return std::string();
  return fmt::format("{:02}/{:04}", value.month(), *year);
}

std::optional<std::string_view> item_main_password(const ItemDetails& details) {
  for (const LoginField& field : details.login_fields) {
    if (field.designation == "password" && !field.value.empty()) return field.value.view();
  }
  if (details.password && !details.password->empty()) return details.password->view();
  return std::nullopt;
}

std::vector<ItemUrl> item_websites(const ItemOverview& overview) {
  if (!overview.urls.empty()) return overview.urls;
  if (!overview.url.empty()) return {ItemUrl{overview.url, "", UrlMatchMode::kDefault, std::nullopt}};
  return {};
}

void add_password_history_entry(ItemDetails& details, std::string_view value, std::int64_t time) {
  std::vector<PasswordHistory>& history = details.password_history;
  for (const PasswordHistory& entry : history) {
    if (entry.time == time && entry.value.view() == value) return;
  }
  history.push_back(PasswordHistory{std::nullopt, SecretText(value), time});
  std::stable_sort(history.begin(), history.end(),
                   [](const PasswordHistory& a, const PasswordHistory& b) { return a.time > b.time; });
}

Section& get_or_add_section(ItemDetails& details, std::string_view name, std::string_view title) {
  for (Section& section : details.sections) {
    if (section.name == name) return section;
  }
  details.sections.push_back(Section::make(std::string(name), std::string(title)));
  return details.sections.back();
}

std::optional<std::string> mask_card_number(std::string_view text) {
  std::vector<char32_t> chars = decode_utf8(text);
  std::erase_if(chars, is_white_space);
  if (chars.size() < 8) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < 4; ++i) append_utf8(out, chars[i]);
  out += " **** ";
  for (std::size_t i = chars.size() - 4; i < chars.size(); ++i) append_utf8(out, chars[i]);
  return out;
}

std::optional<DocumentAttributes> take_document_attributes(SectionFieldValue&& value) {
  if (value.kind != FieldKind::kFile || !value.file) return std::nullopt;
  std::optional<DocumentAttributes> out = std::move(value.file);
  value.file.reset();
  return out;
}

}  // namespace qv::model_item
