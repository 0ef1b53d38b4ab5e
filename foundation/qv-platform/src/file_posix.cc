#include "qv/platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "internal.h"
#include "qv/platform/path_text.h"
#include "qv/text.h"

namespace qv::platform {

void OwnedHandle::reset() noexcept {
  if (value_ >= 0) ::close(static_cast<int>(value_));
  value_ = kNone;
}

int FileAccess::descriptor(const File& file) { return HandleAccess::descriptor(file.handle_); }
const std::string& FileAccess::path(const File& file) { return file.path_; }

Result<File, WindowsError> File::open_for_reading(std::string_view path) {
  std::string p(path);
  internal::Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return Err(error_from_last_errno());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Err(error_from_last_errno());
  if (!S_ISREG(st.st_mode)) {
    return Err(
        WindowsError::from_win32(win32::kAccessDenied).with_description(std::string(kNotRegular)));
  }
  return File(std::move(fd).take(), std::move(p));
}

Result<File, WindowsError> File::open_for_attributes(std::string_view path) {
  std::string p(path);
  internal::Fd fd(::open(p.c_str(), O_PATH | O_CLOEXEC));
  if (!fd) return Err(error_from_last_errno());
  return File(std::move(fd).take(), std::move(p));
}

Result<std::string, WindowsError> final_path_name(std::string_view path) {
  std::string p(path);
  internal::Fd fd(::open(p.c_str(), O_PATH | O_CLOEXEC));
  if (!fd) return Err(error_from_last_errno());
  std::string target(PATH_MAX, '\0');
  ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd.get())).c_str(), target.data(),
                         target.size());
  if (n < 0) return Err(error_from_last_errno());
  if (n == 0 || static_cast<std::size_t>(n) >= target.size())
    return Err(error_from_errno(ENAMETOOLONG));
  target.resize(static_cast<std::size_t>(n));
  return target;
}

Result<bool, WindowsError> regular_file_exists(std::string_view path) {
  std::string p(path);
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  internal::Fd fd(::open(p.c_str(), O_PATH | O_CLOEXEC));
  if (fd) return true;
  if (errno == ENOENT) return false;
  if (errno == EACCES || errno == EBUSY) return true;
  return Err(error_from_last_errno());
}

Result<FileStamp, WindowsError> file_stamp(std::string_view path) {
  std::string p(path);
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return Err(error_from_last_errno());
  if (!S_ISREG(st.st_mode)) {
    return Err(
        WindowsError::from_win32(win32::kAccessDenied).with_description(std::string(kNotRegular)));
  }
  return internal::stamp_of(st);
}

Result<FileIdentity, WindowsError> File::identity() const {
  QV_ASSIGN_OR_RETURN(auto s, stamp());
  return s.identity;
}

Result<FileStamp, WindowsError> File::stamp() const {
  struct stat st {};
  if (::fstat(HandleAccess::descriptor(handle_), &st) != 0) return Err(error_from_last_errno());
  return internal::stamp_of(st);
}

Result<std::string, WindowsError> File::volume_file_system_name() const {
  struct statfs st {};
  if (::fstatfs(HandleAccess::descriptor(handle_), &st) != 0) return Err(error_from_last_errno());
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0xEF53:      // ext2/3/4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x794C7630:  // overlayfs
    case 0x2FC12FC1:  // zfs
    case 0xF2F52010:  // f2fs
      return std::string("NTFS");
    case 0x4D44:  // msdos / vfat
      return std::string("FAT32");
    case 0x2011BAB0:
      return std::string("exFAT");
    case 0x6969:
      return std::string("NFS");
    case 0x65735546:
      return std::string("FUSE");
    case 0xFF534D42:
    case 0xFE534D42:
      return std::string("CIFS");
    case 0x01021997:
      return std::string("9P");
    default: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "0x%lX", static_cast<unsigned long>(st.f_type));
      return std::string(buf);
    }
  }
}

namespace internal {

FileStamp stamp_of(const struct stat& st) {
  return FileStamp{
      FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
      static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec,
      static_cast<std::uint64_t>(st.st_size),
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace internal

}  // namespace qv::platform

namespace qv::platform {

bool is_path_separator(char c) { return c == '/'; }

bool path_is_unicode(const std::filesystem::path& path) { return qv::is_valid_utf8(path.native()); }

std::string path_utf8(const std::filesystem::path& path) {
  return qv::to_valid_utf8(path.native());
}

}  // namespace qv::platform
