#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "internal.h"
#include "qv/log/logger.h"

namespace qv::log {

namespace {

using detail::has_log_extension;
constexpr int kMaxDepth = detail::kMaxRemovalDepth;

bool written_before(const struct stat& st, std::chrono::system_clock::time_point cutoff) {
  using namespace std::chrono;
  const auto written = seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec);
  return written < cutoff.time_since_epoch();
}

// Walks the folder open at `dir_fd` (taken over and closed). Entries are
// examined without following links, so a link is neither entered nor deleted
// and every deletion happens inside the walked tree.
Result<std::uint64_t, IoError> remove_in(int dir_fd, std::chrono::system_clock::time_point cutoff,
                                         int depth) {
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    IoError e = IoError::from_errno(errno);
    ::close(dir_fd);
    return Err(e);
  }
  std::uint64_t count = 0;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;  // end, or an unreadable rest: keep what was done
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      if (!has_log_extension(name) || !written_before(st, cutoff)) continue;
      if (::unlinkat(dir_fd, entry->d_name, 0) == 0) {
        ++count;
      } else {
        log_error_at(Level::kError, IoError::from_errno(errno));
      }
    } else if (S_ISDIR(st.st_mode)) {
      if (depth >= kMaxDepth) continue;
      int sub = ::openat(dir_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        log_error_at(Level::kError, IoError::from_errno(errno));
        continue;
      }
      auto removed = remove_in(sub, cutoff, depth + 1);
      if (removed) {
        count += *removed;
      } else {
        log_error_at(Level::kError, removed.error());
      }
    }
  }
  ::closedir(dir);
  return count;
}

}  // namespace

Result<std::uint64_t, IoError> detail::FileSink::remove_old_files(
    std::chrono::system_clock::time_point cutoff) {
  int fd = -1;
  {
    std::lock_guard lock(mutex_);
    // A description of its own: the walk's position is not the sink's.
    if (dir_fd_ >= 0)
      fd = ::openat(static_cast<int>(dir_fd_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) return remove_old_log_files(options_.dir, cutoff);
  return remove_in(fd, cutoff, 0);
}

Result<std::uint64_t, IoError> remove_old_log_files(const std::filesystem::path& folder,
                                                    std::chrono::system_clock::time_point cutoff) {
  // The folder is reached without following links, so what is removed is
  // inside the folder named and nowhere else.
  const int fd = detail::open_log_folder(folder, /*create=*/false);
  if (fd < 0) return Err(IoError::from_errno(errno));
  return remove_in(fd, cutoff, 0);
}

}  // namespace qv::log
