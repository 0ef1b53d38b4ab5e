#include "qv/windows/text.h"

#include "qv/text.h"

namespace qv::windows {

std::string lossy_utf8(std::string_view bytes) { return qv::to_valid_utf8(bytes); }

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = qv::utf8_sequence_length(text, i);
    if (n == 0) n = 1;
    units += (n == 4) ? 2 : 1;
    i += n;
  }
  return units;
}

std::string utf16_to_utf8_lossy(std::span<const char16_t> units) {
  return qv::to_utf8(std::u16string_view(units.data(), units.size()));
}

std::u16string str_to_wide_nul(std::string_view text) {
  std::u16string out = qv::to_utf16(text);
  out.push_back(u'\0');
  return out;
}

}  // namespace qv::windows
