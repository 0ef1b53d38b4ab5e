// File: qv/windows/text.h
//
// Text helpers of the Windows services: lossy UTF-8 (every invalid sequence
// becomes U+FFFD, as unpaired UTF-16 surrogates do on Windows) and the length
// a text has in UTF-16 units, which bounds the system's fixed-size buffers.
// Checking for well-formed UTF-8 is `qv::is_valid_utf8` in qv/text.h.
//
//   qv::windows::lossy_utf8("a\xff");   // "a\uFFFD"
//   qv::windows::utf16_length("\xf0\x9f\x98\x80");   // 2
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace qv::windows {

std::string lossy_utf8(std::string_view bytes);
// UTF-16 units of the lossy UTF-8 reading of `text`.
std::size_t utf16_length(std::string_view text);
// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8_lossy(std::span<const char16_t> units);
// The lossy UTF-8 reading of `text` as NUL-terminated UTF-16, for system calls.
std::u16string str_to_wide_nul(std::string_view text);

}  // namespace qv::windows
