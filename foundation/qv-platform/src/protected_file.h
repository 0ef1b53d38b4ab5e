// Private to the POSIX back end: reading files whose contents decide trust.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform::internal {

// Who may have put a file and its folders in place.
enum class Protection {
  // The file is this user's or the administrator's, and nobody else may
  // write it (the emulated machine of a test).
  kFileOnly,
  // The file and every folder on its path, from the root down, are real
  // folders and files (no symbolic link) of the administrator that nobody
  // else may write, as the machine's own trust store must be.
  kSystemPath,
};

// The contents of `file` when it exists and is protected as asked; nullopt
// when it is absent or anyone else could have changed it. Each component is
// opened relative to its parent without following links, and the contents
// are read from the descriptor that was checked.
Result<std::optional<std::string>, WindowsError> read_protected_file(
    const std::filesystem::path& file, Protection protection);

}  // namespace qv::platform::internal
