// The wide-character forms of the Windows interfaces, over the one UTF-16
// conversion in qv/text.h (wchar_t is a UTF-16 unit there).
#include "qv/utf16.h"

#include "qv/text.h"

namespace qv {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring utf16_from_utf8(std::string_view utf8) {
  const std::u16string units = to_utf16(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string utf8_from_utf16(std::wstring_view wide) {
  const std::u16string units(wide.begin(), wide.end());
  return to_utf8(units);
}

}  // namespace qv
