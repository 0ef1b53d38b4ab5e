#include <windows.h>

#include "internal.h"

namespace qv::log::detail {

// Every folder on the way is a real folder, never a link or junction that
// could lead the log files elsewhere; missing ones are made when asked.
// 0 on success; -1 with the thread's last error set otherwise.
int open_log_folder(const std::filesystem::path& dir, bool create) {
  std::filesystem::path at = dir.root_path();
  if (at.empty()) at = ".";
  for (const auto& part : dir.relative_path()) {
    if (part.empty() || part == ".") continue;
    at /= part;
    DWORD attrs = GetFileAttributesW(at.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
      const DWORD err = GetLastError();
      if (!create || (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND)) return -1;
      if (!CreateDirectoryW(at.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return -1;
      }
      attrs = GetFileAttributesW(at.c_str());
      if (attrs == INVALID_FILE_ATTRIBUTES) return -1;
    }
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
      SetLastError(ERROR_DIRECTORY);
      return -1;
    }
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
      SetLastError(ERROR_CANT_ACCESS_FILE);
      return -1;
    }
  }
  return 0;
}

// Windows has no file-size signal.
void ignore_file_size_signal() {}

}  // namespace qv::log::detail
