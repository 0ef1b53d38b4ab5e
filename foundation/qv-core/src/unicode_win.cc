// Case mapping (linguistic, so that long s upper-cases to S) and character
// properties by the system's national-language services. They map one
// UTF-16 unit to one, so the one unconditional lower-case mapping that
// grows, capital I with dot above to "i" with a combining dot, is applied
// here; the properties they do not report (format characters, separators,
// private use) come from the fixed ranges below.
#include <windows.h>

#include "qv/text.h"
#include "qv/utf16.h"

namespace qv {

std::wstring utf16_from_utf8(std::string_view utf8) {
  const std::string valid = to_valid_utf8(utf8);
  if (valid.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, valid.data(), static_cast<int>(valid.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, valid.data(), static_cast<int>(valid.size()), out.data(), n);
  return out;
}

std::string utf8_from_utf16(std::wstring_view wide) {
  if (wide.empty()) return {};
  // Without WC_ERR_INVALID_CHARS an unpaired surrogate becomes U+FFFD.
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

namespace {

std::wstring widen(std::string_view utf8) { return utf16_from_utf8(utf8); }
std::string narrow(std::wstring_view wide) { return utf8_from_utf16(wide); }

}  // namespace

std::string unicode_lower(std::string_view text) {
  std::wstring wide = widen(text);
  if (wide.empty()) return {};
  std::wstring mapped(wide.size(), L'\0');
  int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING,
                        wide.data(),
                        static_cast<int>(wide.size()), mapped.data(),
                        static_cast<int>(mapped.size()), nullptr, nullptr, 0);
  if (n <= 0) return to_valid_utf8(text);
  mapped.resize(static_cast<std::size_t>(n));
  std::wstring out;
  out.reserve(mapped.size());
  for (std::size_t i = 0; i < mapped.size(); ++i) {
    if (wide[i] == 0x0130) {
      out += L"i\u0307";
    } else {
      out += mapped[i];
    }
  }
  return narrow(out);
}

std::string unicode_upper(std::string_view text) {
  std::wstring wide = widen(text);
  if (wide.empty()) return {};
  std::wstring mapped(wide.size(), L'\0');
  int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING,
                        wide.data(),
                        static_cast<int>(wide.size()), mapped.data(),
                        static_cast<int>(mapped.size()), nullptr, nullptr, 0);
  if (n <= 0) return to_valid_utf8(text);
  mapped.resize(static_cast<std::size_t>(n));
  return narrow(mapped);
}

namespace {

struct Range {
  char32_t first, last;
};

bool in(const Range* ranges, std::size_t n, char32_t c) {
  for (std::size_t i = 0; i < n; ++i)
    if (c >= ranges[i].first && c <= ranges[i].last) return true;
  return false;
}

// General category Cf.
constexpr Range kFormat[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F}};
// Zs, Zl, Zp and the private-use areas.
constexpr Range kSeparatorOrPrivate[] = {
    {0x00A0, 0x00A0}, {0x1680, 0x1680},   {0x2000, 0x200A},    {0x2028, 0x2029},
    {0x202F, 0x202F}, {0x205F, 0x205F},   {0x3000, 0x3000},    {0xE000, 0xF8FF},
    {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD}};
// Grapheme extenders outside the non-spacing marks.
constexpr Range kExtendExtra[] = {{0x200C, 0x200C}, {0xFF9E, 0xFF9F}, {0x1F3FB, 0x1F3FF},
                                  {0xE0100, 0xE01EF}};

}  // namespace

bool unicode_printable(char32_t c) {
  if (c == ' ') return true;
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (in(kFormat, std::size(kFormat), c)) return false;
  if (in(kSeparatorOrPrivate, std::size(kSeparatorOrPrivate), c)) return false;
  if (in(kExtendExtra, std::size(kExtendExtra), c)) return false;
  std::string utf8;
  append_utf8(utf8, c);
  std::wstring units = widen(utf8);
  WORD type1[2] = {}, type3[2] = {};
  const int n = static_cast<int>(units.size());
  if (!GetStringTypeW(CT_CTYPE1, units.data(), n, type1) ||
      !GetStringTypeW(CT_CTYPE3, units.data(), n, type3)) {
    return true;
  }
  if (!(type1[0] & C1_DEFINED)) return false;
  if (type1[0] & C1_CNTRL) return false;
  // Precomposed letters carry the non-spacing flag of their accent too;
  // a mark itself is not alphabetic.
  if ((type3[0] & C3_NONSPACING) && !(type3[0] & C3_ALPHA)) return false;
  return true;
}

}  // namespace qv
