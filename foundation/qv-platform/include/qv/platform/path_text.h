// File: qv/platform/path_text.h
//
// Paths as the text the services compare and log: UTF-8. A POSIX path is
// its bytes; a Windows path is UTF-16, converted here.
//
//   if (!qv::platform::path_is_unicode(p)) return fail(87);
//   auto text = qv::platform::path_utf8(p);   // "C:\\Program Files\\Q.exe"
//   if (qv::platform::path_equal(a, b)) same();   // "C:\\x\\.\\y" is "c:\\x\\y"
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qv::platform {

// Whether the path is valid Unicode: well-formed UTF-8 bytes here, UTF-16
// without an unpaired surrogate on Windows.
bool path_is_unicode(const std::filesystem::path& path);

// The path as UTF-8; what is not valid Unicode becomes U+FFFD.
std::string path_utf8(const std::filesystem::path& path);

// Whether `c` separates the components of a path in the system's own form:
// '/' here; '\\' and '/' on Windows.
bool is_path_separator(char c);

// Path equality of the services: component by component, repeated separators
// and "." components ignored, the drive letter of a prefix ("C:") compared
// without regard to case and every other component byte for byte.
bool path_equal(std::string_view a, std::string_view b);

}  // namespace qv::platform
