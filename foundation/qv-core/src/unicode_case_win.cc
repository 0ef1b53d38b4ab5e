// Case mapping by the system's national-language services. They map one
// UTF-16 unit to one, so the one unconditional mapping that grows, capital I
// with dot above to "i" with a combining dot, is applied here.
#include <windows.h>

#include "qv/text.h"

namespace qv {
namespace {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  std::wstring wide = widen(to_valid_utf8(text));
  if (wide.empty()) return {};
  std::wstring mapped(wide.size(), L'\0');
  int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(),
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

}  // namespace qv
