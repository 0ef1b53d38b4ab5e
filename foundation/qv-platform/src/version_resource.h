// Private to the version back ends: the version calls, shaped as the
// system's, and the reading of a resource block, behind
// qv/platform/version_info.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/platform/version_info.h"
#include "qv/result.h"

namespace qv::platform {

// Fails with the system's reason when there is none: Win32 1812 for a file
// without resources (the POSIX back end's file without a side file), 1813
// for one whose resources hold no version resource.
Result<VersionBlock, WindowsError> read_file_version_info(std::string_view path);

// Languages of this session, from the locale (LANG): the thread's UI
// language, the user's and the system's default; 0x0409 when unknown.
std::uint16_t ui_language();

// One string-table query; Win32 1813 when the block has no such text.
Result<std::string, WindowsError> version_string_in(const VersionBlock& block,
                                                    std::uint16_t language, std::uint16_t code_page,
                                                    VersionField field);
// The text through the translation table, then the fallback languages, as
// file_version_text() reads it from a file.
Result<std::optional<std::string>, WindowsError> version_string(
    const VersionBlock& block, VersionField field, std::vector<WindowsError>* misses = nullptr);
// "major.minor.build.revision" of the product version (kProductVersion) or
// the file version (every other field).
Result<std::string, WindowsError> fixed_version_string(const VersionBlock& block,
                                                       VersionField field);

}  // namespace qv::platform
