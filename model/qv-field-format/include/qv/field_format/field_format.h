// File: qv/field_format/field_format.h
//
// Display texts of structured item field values: addresses laid out by their
// country's conventions, and month-year values.
//
//   qv::field_format::format_address_for_country("de", "1 Main St", "Springfield", "IL",
//                                                "de", "62704", ", ");
//   // "1 Main St, 62704 Springfield, de"  (the "de" layout has no state)
//   qv::field_format::format_month_year_slash(3, 2025);  // "03/2025"
//
// The per-country layouts come from a document built into the library, read
// once on first use into a table that is never changed afterwards; any number
// of threads may format at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::field_format {

// One country's entry. Only `FORMAT` is used for layout; the rest is kept as
// the document gives it.
struct AddressFormat {
  std::optional<std::string> FORMAT;
  std::optional<std::string> EDIT_FORMAT;
  std::optional<std::string> City;
  std::optional<std::string> Country;
  std::optional<std::string> State;
  std::optional<std::string> Street;
  std::optional<std::string> ZIP;
};

// The entry for a country code, matched by its exact bytes; an unknown code
// gets "Default".
const AddressFormat& address_format_for(std::string_view country_code);

// Lays out the present, non-empty components by the template of
// `country_code`: tokens of a line joined with one space, lines that take
// nothing dropped, kept lines joined with `separator`.
std::string format_address_for_country(std::string_view country_code,
                                       const std::optional<std::string>& street,
                                       const std::optional<std::string>& city,
                                       const std::optional<std::string>& state,
                                       const std::optional<std::string>& country,
                                       const std::optional<std::string>& zip,
                                       std::string_view separator);

// "MM/YYYY", zero-padded to those widths; wider numbers are written in full.
std::string format_month_year_slash(std::uint8_t month, std::uint16_t year);

}  // namespace qv::field_format
