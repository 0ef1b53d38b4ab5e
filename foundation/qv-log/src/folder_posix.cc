#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "internal.h"

namespace qv::log::detail {

namespace {

// A folder on the way that someone else could change under us: not ours nor
// the administrator's, or writable by others without the sticky bit.
bool trusted_on_path(const struct stat& st) {
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) return false;
  return true;
}

// The log folder itself: ours, and writable by nobody else.
bool trusted_log_folder(const struct stat& st) {
  return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens `name` below `parent` as a folder, never through a link.
int open_component(int parent, const char* name, bool create) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(parent, name, kFlags);
  if (fd < 0 && errno == ENOENT && create) {
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return -1;
    fd = ::openat(parent, name, kFlags);
  }
  if (fd < 0 && errno == ENOTDIR) {
    // O_DIRECTORY answers ENOTDIR for a link too; say which it was.
    struct stat st;
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      errno = ELOOP;
    else
      errno = ENOTDIR;
  }
  return fd;
}

}  // namespace

int open_log_folder(const std::filesystem::path& dir, bool create) {
  int fd = ::open(dir.is_absolute() ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  for (const auto& part : dir.relative_path()) {
    const std::string& name = part.native();
    if (name.empty() || name == ".") continue;
    const int refused = ::fstat(fd, &st) != 0 ? errno : (trusted_on_path(st) ? 0 : EACCES);
    if (refused != 0) {
      ::close(fd);
      errno = refused;
      return -1;
    }
    const int next = open_component(fd, name.c_str(), create);
    const int err = errno;
    ::close(fd);
    if (next < 0) {
      errno = err;
      return -1;
    }
    fd = next;
  }
  const int refused = ::fstat(fd, &st) != 0 ? errno : (trusted_log_folder(st) ? 0 : EACCES);
  if (refused != 0) {
    ::close(fd);
    errno = refused;
    return -1;
  }
  return fd;
}

void ignore_file_size_signal() {
  // Past the file-size limit a write then fails with EFBIG, as for a full
  // disk, instead of ending the program.
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
  });
}

}  // namespace qv::log::detail
