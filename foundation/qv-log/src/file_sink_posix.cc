// The file sink's system calls on POSIX: every name is opened below the log
// folder's descriptor, never through a link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <dirent.h>

#include "internal.h"

namespace qv::log::detail {

bool FileSink::open_folder() {
  const int dir = open_log_folder(options_.dir, /*create=*/true);
  if (dir < 0) return false;
  close_folder();
  dir_fd_ = dir;
  return true;
}

void FileSink::close_folder() {
  if (dir_fd_ >= 0) ::close(static_cast<int>(dir_fd_));
  dir_fd_ = -1;
}

std::vector<std::string> FileSink::folder_names(std::string_view) const {
  std::vector<std::string> names;
  const int fd = ::dup(static_cast<int>(dir_fd_));
  if (fd < 0) return names;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return names;
  }
  // A fresh description starts at the folder's first entry.
  ::rewinddir(d);
  while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  return names;
}

FileSink::Rename FileSink::rename_no_replace(const std::string& from, const std::string& to) {
  const int dir = static_cast<int>(dir_fd_);
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return Rename::kDone;
  if (errno == EINVAL || errno == ENOSYS) {
    // File systems without RENAME_NOREPLACE: check first (racy, but never worse than rename).
    struct stat st;
    if (::fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      errno = EEXIST;
      return Rename::kTaken;
    }
    if (::renameat(dir, from.c_str(), dir, to.c_str()) == 0) return Rename::kDone;
  }
  if (errno == EEXIST) return Rename::kTaken;
  return errno == ENOENT ? Rename::kMissing : Rename::kFailed;
}

void FileSink::remove_file(const std::string& name) {
  ::unlinkat(static_cast<int>(dir_fd_), name.c_str(), 0);
}

std::optional<std::uint64_t> FileSink::open_current_file(bool truncate) {
  const int fd = ::openat(
      static_cast<int>(dir_fd_), current_name().c_str(),
      O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (truncate ? O_TRUNC : 0), 0600);
  if (fd < 0) return std::nullopt;
  fd_ = fd;
  struct stat st;
  return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void FileSink::close_current_locked() {
  if (fd_ >= 0) ::close(static_cast<int>(fd_));
  fd_ = -1;
}

bool FileSink::current_file_gone_locked() const {
  if (fd_ < 0) return true;
  // A removed file (or one in a removed folder) takes the writes and keeps
  // them from everyone: no name leads to it any more.
  struct stat st;
  return ::fstat(static_cast<int>(fd_), &st) == 0 && st.st_nlink == 0;
}

void FileSink::write_out_locked(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    const ssize_t n = ::write(static_cast<int>(fd_), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk or the file-size limit: this line is lost, the program goes on.
      report_error("cannot be written", errno);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void FileSink::set_name_taken_error() { errno = EEXIST; }

int FileSink::last_error() { return errno; }

IoError FileSink::error_of(int err) { return IoError::from_errno(err); }

}  // namespace qv::log::detail
