// Case mapping by ICU, the Unicode library of the host systems.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "qv/text.h"

namespace qv {

std::string unicode_lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace qv
