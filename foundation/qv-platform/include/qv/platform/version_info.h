// File: qv/platform/version_info.h
//
// The version resource of an executable file: its fixed file information,
// its translation table and its string tables, as the version calls of
// Windows give them, and the texts and versions callers read from it.
//
//   auto name = qv::platform::file_version_text(exe, qv::platform::VersionField::kProductName);
//   auto v = qv::platform::file_fixed_version_string(exe,
//                                                    qv::platform::VersionField::kFileVersion);
//   // "1.2.3.4"
//   qv::platform::VersionBlock block;   // what tests and the emulation write
//   block.strings["040904b0\\ProductName"] = "Quorvane";
//
// The POSIX back end keeps a file's version resource in a side file
// `<file>.verinfo` that tests write (emulation.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

// The reasons Windows gives for a version resource it cannot find.
inline constexpr std::uint32_t kResourceDataNotFound = 1812;  // the file has no resources
inline constexpr std::uint32_t kResourceTypeNotFound = 1813;  // none of them is one

struct FixedFileInfo {
  std::uint32_t file_version_ms = 0, file_version_ls = 0;
  std::uint32_t product_version_ms = 0, product_version_ls = 0;
  friend bool operator==(const FixedFileInfo&, const FixedFileInfo&) = default;
};

struct Translation {
  std::uint16_t language = 0;
  std::uint16_t code_page = 0;
  friend bool operator==(const Translation&, const Translation&) = default;
};

struct VersionBlock {
  std::optional<FixedFileInfo> fixed;
  std::optional<std::vector<Translation>> translations;  // nullopt: no translation table
  // "llllcccc\Key" (language and code page as lower-case hex) -> text
  std::map<std::string, std::string> strings;
  friend bool operator==(const VersionBlock&, const VersionBlock&) = default;
};

enum class VersionField {
  kProductName = 0,
  kFileDescription = 1,
  kProductVersion = 2,
  kFileVersion = 3
};

// The text of an executable's version resource, through its translation
// table, then the fallback languages; nothing when no language has it;
// Win32 1813 without a translation table, Win32 87 for a path that is not
// UTF-8. `misses`, when given, gets the failure of each query that found
// nothing, in the order they were made.
Result<std::optional<std::string>, WindowsError> file_version_text(
    std::string_view path, VersionField field, std::vector<WindowsError>* misses = nullptr);

// "major.minor.build.revision" of an executable's product version
// (kProductVersion) or file version (every other field); fails as reading
// the resource does (Win32 1812 or 1813 when it has none).
Result<std::string, WindowsError> file_fixed_version_string(std::string_view path,
                                                            VersionField field);

}  // namespace qv::platform
