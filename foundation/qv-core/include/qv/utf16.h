#pragma once

// UTF-8 and UTF-16 text, as the Windows interfaces take and give it. Built only
// into the Windows configuration.
#include <string>
#include <string_view>

namespace qv {

// Invalid UTF-8 is repaired first (each bad sequence becomes U+FFFD).
std::wstring utf16_from_utf8(std::string_view utf8);

// An unpaired surrogate becomes U+FFFD.
std::string utf8_from_utf16(std::wstring_view wide);

}  // namespace qv
