// The version calls of the back ends, behind qv/windows/version.h.
#pragma once

#include <cstdint>
#include <string_view>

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

}  // namespace qv::platform
