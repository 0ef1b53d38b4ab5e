// Private: the conversions that the documents' tree readers and their text
// readers (documents_text.cc) share, so that both read a value alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qv/model_item/item.h"

namespace qv::model_item::internal {

// A field's kind from its "k" text, refined by its id ("n").
FieldKind field_kind_of(std::string_view k, std::string_view id);
// A website's "m" text; anything else is the default mode.
UrlMatchMode url_mode_of(std::optional<std::string_view> m);
// The "autosubmit" text; anything else is the default.
Autosubmit autosubmit_of(std::optional<std::string_view> text);
// A tag with its backslashes turned into slashes.
std::string slashed(std::string_view tag);
// "ps" of a number: clamped to 0..100 and rounded.
std::uint8_t ps_of(double x);
// "pbe" of a number: out of the float range an infinity.
float pbe_of(double x);

}  // namespace qv::model_item::internal
