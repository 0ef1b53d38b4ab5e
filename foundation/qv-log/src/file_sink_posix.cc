#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <dirent.h>

#include <algorithm>

#include "internal.h"

namespace qv::log::detail {

namespace {

// Renames inside the folder without replacing an existing file; false with errno set otherwise.
bool rename_no_replace(int dir_fd, const std::string& from, const std::string& to) {
  if (::renameat2(dir_fd, from.c_str(), dir_fd, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: check first (racy, but never worse than rename).
  struct stat st;
  if (::fstatat(dir_fd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(dir_fd, from.c_str(), dir_fd, to.c_str()) == 0;
}

}  // namespace

FileSink::FileSink(Options options) : options_(std::move(options)) {
  ignore_file_size_signal();
  if (options_.dir.empty()) options_.dir = ".";
  dir_fd_ = open_log_folder(options_.dir, /*create=*/true);
  if (dir_fd_ >= 0) {
    scan_rotated();
    if (move_current_to_next_number()) {
      drop_surplus_rotated();
      if (open_current()) return;
    } else if (errno == ENOENT) {
      if (open_current()) return;
    }
  }
  open_error_ = IoError::from_errno(errno);
  if (dir_fd_ >= 0) ::close(dir_fd_);
  dir_fd_ = -1;
  closed_ = true;
  std::fprintf(stderr, "log file in %s cannot be opened: %s; continuing without a log file\n",
               options_.dir.c_str(), open_error_->text().c_str());
}

FileSink::~FileSink() { close(); }

std::string FileSink::current_name() const { return options_.base_name + "_rCURRENT.log"; }

std::string FileSink::rotated_name(std::uint64_t number) const {
  return fmt::format("{}_r{:05}.log", options_.base_name, number);
}

void FileSink::scan_rotated() {
  const int fd = ::dup(dir_fd_);
  if (fd < 0) return;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return;
  }
  const std::string prefix = options_.base_name + "_r";
  while (const dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name.size() < prefix.size() + 5 + 4 || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - 4) != ".log") {
      continue;
    }
    std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    if (digits.size() > 12 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    std::uint64_t n = 0;
    for (char c : digits) n = n * 10 + static_cast<std::uint64_t>(c - '0');
    rotated_.push_back(n);
  }
  ::closedir(d);
  std::sort(rotated_.begin(), rotated_.end());
  next_number_ = rotated_.empty() ? 0 : rotated_.back() + 1;
}

bool FileSink::move_current_to_next_number() {
  // Another process logging to the same folder may take a number first.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::uint64_t n = next_number_;
    if (rename_no_replace(dir_fd_, current_name(), rotated_name(n))) {
      next_number_ = n + 1;
      rotated_.push_back(n);
      return true;
    }
    if (errno != EEXIST) return false;
    next_number_ = n + 1;
  }
  errno = EEXIST;
  return false;
}

bool FileSink::open_current() {
  fd_ = ::openat(dir_fd_, current_name().c_str(),
                 O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return false;
  size_ = 0;
  next_rotation_at_ = options_.rotate_after_bytes;
  return true;
}

void FileSink::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  if (size_ > next_rotation_at_) rotate_locked();
  size_ += line.size();
  write_out_locked(line);
}

void FileSink::write_out_locked(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk or the file-size limit: this line is lost, the program goes on.
      report_error("cannot be written", errno);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void FileSink::drop_surplus_rotated() {
  while (rotated_.size() > options_.keep_rotated_files) {
    ::unlinkat(dir_fd_, rotated_name(rotated_.front()).c_str(), 0);
    rotated_.pop_front();
  }
}

void FileSink::rotate_locked() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!move_current_to_next_number()) {
    // Keep writing to the same file rather than lose lines; try again later.
    report_error("cannot be rotated", errno);
  } else {
    drop_surplus_rotated();
  }
  fd_ = ::openat(dir_fd_, current_name().c_str(),
                 O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    report_error("cannot be opened", errno);
    size_ = 0;
    next_rotation_at_ = options_.rotate_after_bytes;
    return;
  }
  struct stat st;
  size_ = ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  next_rotation_at_ = size_ + options_.rotate_after_bytes;
}

void FileSink::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (dir_fd_ >= 0) ::close(dir_fd_);
  dir_fd_ = -1;
}

std::optional<std::filesystem::path> FileSink::current_path() const {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return std::nullopt;
  return options_.dir / current_name();
}

void FileSink::report_error(std::string_view what, int err) {
  if (write_error_reported_) return;
  write_error_reported_ = true;
  std::fprintf(stderr, "log file %s %.*s: %s\n", (options_.dir / current_name()).c_str(),
               static_cast<int>(what.size()), what.data(), IoError::from_errno(err).text().c_str());
}

void CustomSink::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (!closed_) writer_.write_line(line);
}

void CustomSink::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

}  // namespace qv::log::detail
