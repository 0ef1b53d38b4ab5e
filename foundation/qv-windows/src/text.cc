/*
 * Converts between UTF-8 and UTF-16 without reporting malformed input, which is replaced and
 * stepped over; utf16_length walks its text as str_to_wide_nul does, so its count is that string's
 * size less the terminator.
 */
#include "qv/windows/text.h"

#include <cstdint>

#include "qv/text.h"

namespace qv::windows {

std::string lossy_utf8(std::string_view bytes) { return qv::to_valid_utf8(bytes); }

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = qv::utf8_sequence_length(text, i);
    // A length of 0 means no valid sequence starts here; stepping one byte keeps the loop moving,
    // and the byte counts as the one U+FFFD str_to_wide_nul writes.
    if (n == 0) n = 1;
    units += (n == 4) ? 2 : 1;
    i += n;
  }
  return units;
}

std::string utf16_to_utf8_lossy(std::span<const char16_t> units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
      qv::append_utf8(out, cp);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      qv::append_utf8(out, 0xFFFD);
    } else {
      qv::append_utf8(out, u);
    }
  }
  return out;
}

std::u16string str_to_wide_nul(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = qv::utf8_sequence_length(text, i);
    std::uint32_t cp = 0xFFFD;
    if (n == 0) {
      n = 1;
    } else if (n == 1) {
      cp = static_cast<unsigned char>(text[i]);
    } else {
      // Keeps the lead byte's payload bits: n = 2, 3, 4 give masks 0x1F, 0x0F, 0x07.
      cp = static_cast<unsigned char>(text[i]) & (0xFF >> (n + 1));
      for (std::size_t k = 1; k < n; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  out.push_back(u'\0');
  return out;
}

}  // namespace qv::windows
