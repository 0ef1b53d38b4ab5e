/*
 * Turns address components and month-year numbers into display text. The built-in JSON document is
 * parsed on first use into a static table keyed by country code. An address call finds its entry
 * there, or "Default" for an unknown code, then walks the entry's template line by line and swaps
 * each token for the matching component. The table is not written to once built, so calls share it
 * without a lock. A document that does not parse, or a lookup that finds neither entry, ends the
 * process.
 */
#include "qv/field_format/field_format.h"

#include "qv/json/json.h"
#include "qv/text.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <unordered_map>

namespace qv::field_format {
namespace internal {
extern const char kAddressFormatsDocument[];
}  // namespace internal
}  // namespace qv::field_format

namespace qv::json {

// Ties the document's JSON keys to the members. It has to come before table(), whose from_json
// call reads AddressFormat values, because a specialization must be declared ahead of its first
// use.
template <>
struct Description<field_format::AddressFormat> {
  static const Record<field_format::AddressFormat>& get() {
    using F = field_format::AddressFormat;
    static const auto r = Record<F>("AddressFormat")
                              .field("FORMAT", &F::FORMAT)
                              .field("EDIT_FORMAT", &F::EDIT_FORMAT)
                              .field("City", &F::City)
                              .field("Country", &F::Country)
                              .field("State", &F::State)
                              .field("Street", &F::Street)
                              .field("ZIP", &F::ZIP);
    return r;
  }
};

}  // namespace qv::json

namespace qv::field_format {

namespace {

using Table = std::unordered_map<std::string, AddressFormat>;

[[noreturn]] void stop(std::string_view message) {
  // A string_view need not end in a null byte, so its length is passed as the precision.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}

// The document is part of the build; it parses unless the build is broken.
const Table& table() {
  // Initialization of a function-local static runs once: threads that arrive during the first call
  // wait for it to finish.
  static const Table formats = [] {
    auto parsed =
        json::from_json<std::map<std::string, AddressFormat>>(internal::kAddressFormatsDocument);
    if (!parsed) stop("the built-in address format document does not read");
    Table out;
    out.reserve(parsed->size());
    // Map keys are const, so the key is copied while the format is moved out.
    for (auto& [key, format] : *parsed) out.emplace(key, std::move(format));
    return out;
  }();
  return formats;
}

// Gives a pointer to the caller's own optional, so nothing is copied. Null means the template word
// is not a known token, which the caller skips just as it skips an absent or empty component.
// Matching is case-sensitive.
const std::optional<std::string>* component_for(std::string_view token,
                                                const std::optional<std::string>& street,
                                                const std::optional<std::string>& city,
                                                const std::optional<std::string>& state,
                                                const std::optional<std::string>& country,
                                                const std::optional<std::string>& zip) {
  if (token == "Street") return &street;
  if (token == "City") return &city;
  if (token == "State") return &state;
  if (token == "ZIP") return &zip;
  if (token == "Country") return &country;
  return nullptr;
}

}  // namespace

const AddressFormat& address_format_for(std::string_view country_code) {
  const Table& formats = table();
  auto it = formats.find(std::string(country_code));
  if (it == formats.end()) it = formats.find("Default");
  if (it == formats.end()) stop("Default country code address information is missing");
  return it->second;
}

std::string format_address_for_country(std::string_view country_code,
                                       const std::optional<std::string>& street,
                                       const std::optional<std::string>& city,
                                       const std::optional<std::string>& state,
                                       const std::optional<std::string>& country,
                                       const std::optional<std::string>& zip,
                                       std::string_view separator) {
  const auto& format = address_format_for(country_code).FORMAT;
  std::string_view layout = format ? std::string_view(*format) : std::string_view{};
  std::string out;
  bool any_line = false;
  while (!layout.empty()) {
    std::size_t newline = layout.find('\n');
    std::string_view line = layout.substr(0, newline);
    // On the last line `find` gives npos: the line is then the whole rest, and the emptied layout
    // ends the loop.
    layout = newline == std::string_view::npos ? std::string_view{} : layout.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string taken;
    for (std::string_view token : split_unicode_white_space(line)) {
      const auto* value = component_for(token, street, city, state, country, zip);
      if (value == nullptr || !value->has_value() || (*value)->empty()) continue;
      if (!taken.empty()) taken += ' ';
      taken += **value;
    }
    if (taken.empty()) continue;
    // The separator goes in only ahead of a second or later kept line, so dropped lines leave no
    // doubled or leading separator.
    if (any_line) out += separator;
    out += taken;
    any_line = true;
  }
  return out;
}

std::string format_month_year_slash(std::uint8_t month, std::uint16_t year) {
  // fmt prints uint8_t as a number, not a character, and 02 and 04 are minimum widths: 3 gives
  // "03", 255 stays "255".
  return fmt::format("{:02}/{:04}", month, year);
}

}  // namespace qv::field_format
