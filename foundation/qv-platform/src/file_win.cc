#include "qv/platform/file.h"

#include <windows.h>

#include <vector>

#include "internal_win.h"
#include "qv/platform/path_text.h"
#include "qv/text.h"
#include "qv/utf16.h"

namespace qv::platform {

void OwnedHandle::reset() noexcept {
  if (value_ != kNone) ::CloseHandle(reinterpret_cast<HANDLE>(value_));
  value_ = kNone;
}

HANDLE FileAccess::get(const File& file) { return HandleAccess::get(file.handle_); }

namespace internal {

std::wstring widen(std::string_view utf8) { return utf16_from_utf8(utf8); }

std::string narrow(std::wstring_view wide) { return utf8_from_utf16(wide); }

Result<std::wstring, WindowsError> widen_strict(std::string_view utf8) {
  if (!is_valid_utf8(utf8)) return Err(WindowsError::from_win32(win32::kInvalidParameter));
  return widen(utf8);
}

}  // namespace internal

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Result<internal::Handle, WindowsError> open_handle(std::string_view path, DWORD access, DWORD share,
                                                   DWORD flags) {
  QV_ASSIGN_OR_RETURN(std::wstring wide, internal::widen_strict(path));
  internal::Handle h(
      CreateFileW(wide.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!h) return Err(internal::last_error());
  return h;
}

}  // namespace

// Opened with share mode read only: nobody can change or replace the file
// while it is held, so what was checked is what is read.
Result<File, WindowsError> File::open_for_reading(std::string_view path) {
  auto opened = open_handle(path, GENERIC_READ, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL);
  if (!opened) {
    // A folder cannot be opened without backup semantics: say why.
    const DWORD attrs = GetFileAttributesW(internal::widen(path).c_str());
    if (opened.error() == WindowsError::from_win32(win32::kAccessDenied) &&
        attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
      return Err(WindowsError::from_win32(win32::kAccessDenied)
                     .with_description(std::string(kNotRegular)));
    }
    return Err(std::move(opened).error());
  }
  internal::Handle h = std::move(*opened);
  if (GetFileType(h.get()) != FILE_TYPE_DISK) {
    return Err(
        WindowsError::from_win32(win32::kAccessDenied).with_description(std::string(kNotRegular)));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.get(), &info)) return Err(internal::last_error());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return Err(
        WindowsError::from_win32(win32::kAccessDenied).with_description(std::string(kNotRegular)));
  }
  return File(std::move(h).take(), std::string(path));
}

Result<File, WindowsError> File::open_for_attributes(std::string_view path) {
  QV_ASSIGN_OR_RETURN(auto h, open_handle(path, FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll,
                                          FILE_FLAG_BACKUP_SEMANTICS));
  return File(std::move(h).take(), std::string(path));
}

Result<std::string, WindowsError> final_path_name(std::string_view path) {
  QV_ASSIGN_OR_RETURN(auto h, open_handle(path, 0, kShareAll, FILE_FLAG_BACKUP_SEMANTICS));
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()), 0);
    if (n == 0) return Err(internal::last_error());
    if (n < buf.size()) return internal::narrow(std::wstring_view(buf.data(), n));
    buf.resize(n + 1);
  }
}

Result<FileStamp, WindowsError> file_stamp(std::string_view path) {
  QV_ASSIGN_OR_RETURN(auto file, File::open_for_reading(path));
  return file.stamp();
}

Result<bool, WindowsError> regular_file_exists(std::string_view path) {
  QV_ASSIGN_OR_RETURN(std::wstring wide, internal::widen_strict(path));
  DWORD attrs = GetFileAttributesW(wide.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return false;
    if (err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED) return true;
    return Err(WindowsError::from_win32(err));
  }
  // A folder, or a link or junction the attributes still show, is no file.
  if (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  return true;
}

Result<FileIdentity, WindowsError> File::identity() const {
  QV_ASSIGN_OR_RETURN(auto s, stamp());
  return s.identity;
}

Result<FileStamp, WindowsError> File::stamp() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(HandleAccess::get(handle_), &info)) {
    return Err(internal::last_error());
  }
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(HandleAccess::get(handle_), FileBasicInfo, &basic,
                                    sizeof basic)) {
    return Err(internal::last_error());
  }
  FileStamp s;
  s.identity.volume = info.dwVolumeSerialNumber;
  s.identity.file_id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  // 100 ns units since 1601; only compared.
  s.change_time_ns = basic.ChangeTime.QuadPart * 100;
  s.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  s.write_time_ns = basic.LastWriteTime.QuadPart * 100;
  return s;
}

Result<std::string, WindowsError> File::volume_file_system_name() const {
  wchar_t name[MAX_PATH + 1] = {};
  if (!GetVolumeInformationByHandleW(HandleAccess::get(handle_), nullptr, 0, nullptr, nullptr,
                                     nullptr, name, MAX_PATH + 1)) {
    return Err(internal::last_error());
  }
  return internal::narrow(name);
}

}  // namespace qv::platform

namespace qv::platform {

bool is_path_separator(char c) { return c == '\\' || c == '/'; }

bool path_is_unicode(const std::filesystem::path& path) {
  const std::wstring& w = path.native();
  for (std::size_t i = 0; i < w.size(); ++i) {
    const wchar_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= w.size() || w[i + 1] < 0xDC00 || w[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

std::string path_utf8(const std::filesystem::path& path) { return internal::narrow(path.native()); }

}  // namespace qv::platform
