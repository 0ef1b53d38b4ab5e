// File: qv/model_item/utilities.h
//
// Small services over the item model: building a field, the text form of a
// field's value, month-year texts, and item-wide helpers.
//
//   SectionField f = qv::model_item::model_item_field_new(
//       "username", "Username", SectionFieldValue::of_text(FieldKind::kString, "ann"));
//   qv::model_item::item_field_value_to_text(f.value);        // "ann"
//   qv::model_item::add_password_history_entry(item.details, "old", 1700000000);
//   qv::model_item::mask_card_number("4111 1111 1111 1111");  // "4111 **** 1111"
//
// A month-year whose value has no 16-bit year (6,553,600 and up) gives the
// empty text from both text forms rather than a wrapped-around year.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/model_item/item.h"

namespace qv::model_item {

// A field built in memory: the texts and a deep copy of the value, every
// other member at its default (no preserved object, input traits unset).
SectionField model_item_field_new(std::string_view id, std::string_view title,
                                  const SectionFieldValue& value);

// The plain text of a value: the text of the text kinds (also when empty),
// the formatted text's content, the reference, the date's seconds, the
// month-year as YYYYMM, a file's name; none for addresses, single sign-on,
// managed applications, unknown kinds and values that are not there.
std::optional<std::string> item_field_value_to_text(const SectionFieldValue& value);

// The first login field designated "password" with a value, else the details'
// non-empty password, else none.
std::optional<std::string_view> item_main_password(const ItemDetails& details);

// The website list, or one website from a non-empty "url", or none.
std::vector<ItemUrl> item_websites(const ItemOverview& overview);

// Appends {value, time} unless that exact pair is there, then orders the
// history newest first (entries with equal times keep their order).
void add_password_history_entry(ItemDetails& details, std::string_view value, std::int64_t time);

// The first section with exactly this name, or a new one appended.
Section& get_or_add_section(ItemDetails& details, std::string_view name, std::string_view title);

// The first four and the last four characters around " **** ", once white
// space is removed; none below 8 characters.
std::optional<std::string> mask_card_number(std::string_view text);

// The document attributes of a File value, moved out; none for anything else.
std::optional<DocumentAttributes> take_document_attributes(SectionFieldValue&& value);

}  // namespace qv::model_item
