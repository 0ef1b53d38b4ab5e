// File: qv/windows/version.h
//
// Texts and versions from an executable's version resource.
//
//   auto name = qv::windows::file_version_text(exe, qv::windows::VersionField::kProductName);
//   auto v = qv::windows::file_fixed_version_string(exe, qv::windows::VersionField::kFileVersion);
//   // "1.2.3.4"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/platform/version_info.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::windows {

using platform::WindowsError;

enum class VersionField {
  kProductName = 0,
  kFileDescription = 1,
  kProductVersion = 2,
  kFileVersion = 3
};

// One string-table query; Win32 1813 when the block has no such text.
Result<std::string, WindowsError> version_string_in(const platform::VersionBlock& block,
                                                    std::uint16_t language, std::uint16_t code_page,
                                                    VersionField field);
// The text through the translation table, then the fallback languages;
// nothing when no language has it; Win32 1813 without a translation table.
// `misses`, when given, gets the failure of each query that found nothing,
// in the order they were made.
Result<std::optional<std::string>, WindowsError> version_string(
    const platform::VersionBlock& block, VersionField field,
    std::vector<WindowsError>* misses = nullptr);
// "major.minor.build.revision" of the product version (kProductVersion) or
// the file version (every other field).
Result<std::string, WindowsError> fixed_version_string(const platform::VersionBlock& block,
                                                       VersionField field);
// The text of an executable's version resource; Win32 87 for a path that is
// not UTF-8; `misses` as for version_string().
Result<std::optional<std::string>, WindowsError> file_version_text(
    std::string_view path, VersionField field, std::vector<WindowsError>* misses = nullptr);

// fixed_version_string() of an executable's version resource; fails as
// reading the resource does (Win32 1812 or 1813 when it has none).
Result<std::string, WindowsError> file_fixed_version_string(std::string_view path,
                                                            VersionField field);

}  // namespace qv::windows
