// File: qv/text.h
//
// Small byte-level text helpers shared by components that must not pull in a
// Unicode library for them.
//
//   std::string s;
//   qv::append_utf8(s, U'é');                           // "\xC3\xA9"
//   qv::equals_ignoring_ascii_case("Pipe", "PIPE");     // true
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Appends the UTF-8 form of `cp` (a Unicode scalar value; the caller checks).
void append_utf8(std::string& out, char32_t cp);

constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares only A-Z against a-z; other bytes must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace qv
