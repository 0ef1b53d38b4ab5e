// Private: the line files of the state store. Each line is a record of
// tab-separated fields; a field escapes '%', tab, CR, LF and bytes below 0x20
// as %XX. Reads take a shared lock, updates an exclusive lock on a side lock
// file and replace the file atomically, so peers in other processes always
// see a whole file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform::internal {

using Record = std::vector<std::string>;

Result<std::vector<Record>, WindowsError> read_records(const std::filesystem::path& file);

// Loads the records (none when the file is absent), lets `change` edit them
// and writes them back when it returns true.
Status<WindowsError> update_records(const std::filesystem::path& file,
                                    const std::function<bool(std::vector<Record>&)>& change);

}  // namespace qv::platform::internal
