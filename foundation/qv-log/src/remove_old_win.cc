#include <windows.h>

#include "internal.h"
#include "qv/log/logger.h"
#include "qv/platform/windows_error.h"

namespace qv::log {

namespace {

using detail::has_log_extension;
constexpr int kMaxDepth = detail::kMaxRemovalDepth;

// FILETIME counts 100 ns from 1601; the system clock counts from 1970.
bool written_before(const FILETIME& t, std::chrono::system_clock::time_point cutoff) {
  constexpr std::int64_t kEpochDifference = 116444736000000000LL;
  const std::int64_t ticks =
      (static_cast<std::int64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) - kEpochDifference;
  const auto written = std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::nanoseconds(ticks) * 100);
  return written < cutoff.time_since_epoch();
}

IoError last_io_error() {
  return platform::io_error_from(platform::WindowsError::from_win32(GetLastError()));
}

// Entries are examined without following links or junctions, so none is
// entered or deleted and every deletion happens inside the walked tree.
std::uint64_t remove_in(const std::filesystem::path& dir,
                        std::chrono::system_clock::time_point cutoff, int depth) {
  std::uint64_t count = 0;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((dir / L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    const std::filesystem::path path = dir / found.cFileName;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (depth < kMaxDepth) count += remove_in(path, cutoff, depth + 1);
      continue;
    }
    if (!has_log_extension(path.filename().string()) ||
        !written_before(found.ftLastWriteTime, cutoff)) {
      continue;
    }
    if (DeleteFileW(path.c_str())) {
      ++count;
    } else {
      log_error_at(Level::kError, last_io_error());
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return count;
}

}  // namespace

// Files are found by name here: the sink's folder is checked again on the way.
Result<std::uint64_t, IoError> detail::FileSink::remove_old_files(
    std::chrono::system_clock::time_point cutoff) {
  return remove_old_log_files(options_.dir, cutoff);
}

Result<std::uint64_t, IoError> remove_old_log_files(const std::filesystem::path& folder,
                                                    std::chrono::system_clock::time_point cutoff) {
  if (detail::open_log_folder(folder, /*create=*/false) != 0) return Err(last_io_error());
  return remove_in(folder, cutoff, 0);
}

}  // namespace qv::log
