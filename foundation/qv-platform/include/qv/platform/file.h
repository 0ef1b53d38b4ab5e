// File: qv/platform/file.h
//
// Files held open for reading, and what identifies them. A `File` is the
// back end's own handle: the file that was checked stays the file that is
// read, whatever happens to its path meanwhile.
//
//   auto file = qv::platform::File::open_for_reading("/opt/app/Quorvane.exe");
//   if (!file) return fail(file.error());            // Win32 2, 5, ...
//   auto id = file->identity();                       // {volume, file_id}
//   auto fs = file->volume_file_system_name();        // "NTFS", "FAT32", ...
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "qv/platform/handle.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

// Which file on which volume, as the file-id query names it.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file_id = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file's identity with its size, the last change of its contents or
// attributes and the last write of its contents: equal stamps mean the same,
// unchanged file.
struct FileStamp {
  FileIdentity identity;
  std::int64_t change_time_ns = 0;
  std::uint64_t size = 0;
  std::int64_t write_time_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The description of the refusal to open what is not a regular file.
inline constexpr std::string_view kNotRegular = "not a regular file";

class File {
 public:
  // Opens an existing regular file for reading; anything else (a folder, a
  // device) is refused with Win32 5 described as `kNotRegular`.
  static Result<File, WindowsError> open_for_reading(std::string_view path);
  // Opens any existing object (a folder too) to read its attributes only.
  static Result<File, WindowsError> open_for_attributes(std::string_view path);

  Result<FileIdentity, WindowsError> identity() const;
  Result<FileStamp, WindowsError> stamp() const;
  // The file-system name of the volume holding the file, as Windows reports
  // it: local file systems with full permission semantics report "NTFS", FAT
  // "FAT32", others their own name ("exFAT", "NFS", "FUSE", ...).
  Result<std::string, WindowsError> volume_file_system_name() const;

 private:
  File(OwnedHandle handle, std::string path) : handle_(std::move(handle)), path_(std::move(path)) {}
  OwnedHandle handle_;
  std::string path_;  // as opened; the back end may need it beside the handle
  friend struct FileAccess;
};

// The final path of the file at `path`: absolute, with every link resolved.
Result<std::string, WindowsError> final_path_name(std::string_view path);

// The stamp of the regular file `path` names now, as File::stamp gives it
// for that file opened: for a caller that only compares it with a stamp it
// holds, and need not open the file for that.
Result<FileStamp, WindowsError> file_stamp(std::string_view path);

// Whether `path` names an existing regular file: false when there is none
// (or it is something else), true when there is one even if this process
// may not open it; other failures are errors.
Result<bool, WindowsError> regular_file_exists(std::string_view path);

}  // namespace qv::platform
