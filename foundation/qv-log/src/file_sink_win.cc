// The file sink's system calls on Windows. The folder needs no handle here:
// names are joined to its path, which was checked to hold no link or
// junction when it was opened.
#include <windows.h>

#include <algorithm>

#include "internal.h"
#include "qv/platform/windows_error.h"

namespace qv::log::detail {

namespace {

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::intptr_t from_handle(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

std::wstring wide(const std::filesystem::path& p) { return p.wstring(); }

}  // namespace

bool FileSink::open_folder() {
  if (open_log_folder(options_.dir, /*create=*/true) != 0) return false;
  dir_fd_ = 0;
  return true;
}

void FileSink::close_folder() { dir_fd_ = -1; }

std::vector<std::string> FileSink::folder_names(std::string_view prefix) const {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE find =
      FindFirstFileW(wide(options_.dir / (std::string(prefix) + "*.log")).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(std::filesystem::path(found.cFileName).string());
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

// Without MOVEFILE_REPLACE_EXISTING an existing name is never replaced.
FileSink::Rename FileSink::rename_no_replace(const std::string& from, const std::string& to) {
  if (MoveFileExW(wide(options_.dir / from).c_str(), wide(options_.dir / to).c_str(), 0))
    return Rename::kDone;
  const DWORD err = GetLastError();
  if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return Rename::kTaken;
  return err == ERROR_FILE_NOT_FOUND ? Rename::kMissing : Rename::kFailed;
}

void FileSink::remove_file(const std::string& name) {
  DeleteFileW(wide(options_.dir / name).c_str());
}

// The current file, opened for appending; others may read, rotate and delete it.
std::optional<std::uint64_t> FileSink::open_current_file(bool truncate) {
  HANDLE h = CreateFileW(wide(options_.dir / current_name()).c_str(),
                         FILE_APPEND_DATA | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         truncate ? CREATE_ALWAYS : OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  fd_ = from_handle(h);
  LARGE_INTEGER size{};
  return GetFileSizeEx(h, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

void FileSink::close_current_locked() {
  if (fd_ >= 0) CloseHandle(as_handle(fd_));
  fd_ = -1;
}

bool FileSink::current_file_gone_locked() const {
  if (fd_ < 0) return true;
  // The file may be deleted while we hold it (it is shared for deletion):
  // what is written to it then is never seen.
  FILE_STANDARD_INFO info{};
  return GetFileInformationByHandleEx(as_handle(fd_), FileStandardInfo, &info, sizeof info) &&
         (info.DeletePending || info.NumberOfLinks == 0);
}

void FileSink::write_out_locked(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(as_handle(fd_), bytes.data(), chunk, &n, nullptr)) {
      // A full disk: this line is lost, the program goes on.
      report_error("cannot be written", static_cast<int>(GetLastError()));
      return;
    }
    bytes.remove_prefix(n);
  }
}

void FileSink::set_name_taken_error() { SetLastError(ERROR_ALREADY_EXISTS); }

int FileSink::last_error() { return static_cast<int>(GetLastError()); }

// `err` is a Windows error number in this back end.
IoError FileSink::error_of(int err) {
  return platform::io_error_from(platform::WindowsError::from_win32(static_cast<DWORD>(err)));
}

}  // namespace qv::log::detail
