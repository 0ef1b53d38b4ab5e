// File: qv/text.h
//
// Small byte-level text helpers shared by components that must not pull in a
// Unicode library for them.
//
//   std::string s;
//   qv::append_utf8(s, U'é');                           // "\xC3\xA9"
//   qv::equals_ignoring_ascii_case("Pipe", "PIPE");     // true
//   qv::is_valid_utf8("a\xff");                         // false
//   qv::to_valid_utf8("a\xff");                         // "a\uFFFD"
//   qv::to_utf16("\xC3\xA9\xff");                       // u"\u00E9\uFFFD"
//   qv::append_debug_quoted(s, "a\"b\n");               // s += R"("a\"b\n")"
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Length of the well-formed UTF-8 sequence that starts at s[i] (1 to 4), or 0
// when none does: overlong forms, surrogates and code points above U+10FFFF
// are not well-formed. `i` must be below s.size().
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);

// True when all of `s` is well-formed UTF-8 (ASCII is checked eight bytes at
// a time, so mostly-ASCII input is cheap).
bool is_valid_utf8(std::string_view s);

// `s` with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view s);

// UTF-8 as UTF-16, the form the Windows interfaces take: each byte that
// starts no well-formed sequence becomes U+FFFD, as in to_valid_utf8, so no
// overlong form or encoded surrogate gets through.
std::u16string to_utf16(std::string_view utf8);

// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::u16string_view utf16);

// Appends `text` in double quotes as a debug description shows it: `"` and
// `\` escaped with a backslash, \n \r \t and NUL as `\n` `\r` `\t` `\0`,
// other ASCII controls and DEL as `\u{hex}`, each byte that starts no
// well-formed UTF-8 sequence as U+FFFD; everything else as it is.
void append_debug_quoted(std::string& out, std::string_view text);

// Appends the UTF-8 form of `cp` (a Unicode scalar value; the caller checks).
void append_utf8(std::string& out, char32_t cp);

constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether every byte is below 0x80.
constexpr bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Compares only A-Z against a-z; other bytes must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Removes Unicode White_Space characters (UTF-8) from both ends. Bytes that
// are not valid UTF-8 are not white space and stay.
std::string_view trim_unicode_white_space(std::string_view text);

// The pieces between runs of Unicode White_Space; none at either end.
std::vector<std::string_view> split_unicode_white_space(std::string_view text);

// Full Unicode lower-case mapping (not locale-tailored) of UTF-8 text; bytes
// that are not valid UTF-8 become U+FFFD.
std::string unicode_lower(std::string_view text);
// Full Unicode upper-case mapping, likewise.
std::string unicode_upper(std::string_view text);

// Whether a debug description shows `cp` as it is: false for grapheme
// extenders and for controls, format characters, surrogates, private-use
// and unassigned code points and separators (the ASCII space excepted).
bool unicode_printable(char32_t cp);

// Decimal digits with an optional leading "+"; empty text, any other
// character or a value above 65535 gives nothing.
std::optional<std::uint16_t> parse_u16_decimal(std::string_view text);

}  // namespace qv
