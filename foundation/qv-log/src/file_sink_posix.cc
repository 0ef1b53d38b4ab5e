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

// mkdir -p with private permissions: log files can hold paths and account names.
int make_folders(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (part == "/" || part.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return 0;
}

// Renames without replacing an existing file; false with errno set otherwise.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: check first (racy, but never worse than rename).
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

FileSink::FileSink(Options options) : options_(std::move(options)) {
  if (options_.dir.empty()) options_.dir = ".";
  if (int err = make_folders(options_.dir); err != 0) {
    open_error_ = IoError::from_errno(err);
  } else {
    scan_rotated();
    if (move_current_to_next_number() || errno == ENOENT) {
      if (open_current()) {
        writer_ = std::thread([this] { run_writer(); });
        return;
      }
    }
    open_error_ = IoError::from_errno(errno);
  }
  closed_ = true;
  std::fprintf(stderr, "log file in %s cannot be opened: %s; continuing without a log file\n",
               options_.dir.c_str(), open_error_->text().c_str());
}

FileSink::~FileSink() { close(); }

std::filesystem::path FileSink::current_name() const {
  return options_.dir / (options_.base_name + "_rCURRENT.log");
}

std::filesystem::path FileSink::rotated_name(std::uint64_t number) const {
  return options_.dir / fmt::format("{}_r{:05}.log", options_.base_name, number);
}

void FileSink::scan_rotated() {
  DIR* d = ::opendir(options_.dir.c_str());
  if (d == nullptr) return;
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
    if (rename_no_replace(current_name(), rotated_name(n))) {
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
  fd_ = ::open(current_name().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
               0600);
  if (fd_ < 0) return false;
  size_ = 0;
  next_rotation_at_ = options_.rotate_after_bytes;
  return true;
}

void FileSink::write(std::string_view line) {
  bool wake;
  {
    std::lock_guard lock(queue_mutex_);
    if (closed_) return;
    if (queued_.size() + line.size() > kMaxQueued) {
      if (!drop_reported_) {
        drop_reported_ = true;
        std::fprintf(stderr, "log file %s cannot keep up; dropping lines\n", current_name().c_str());
      }
      return;
    }
    wake = queued_.empty();
    queued_.append(line);
  }
  if (wake) queue_cv_.notify_one();
}

void FileSink::run_writer() {
  std::unique_lock lock(queue_mutex_);
  while (true) {
    queue_cv_.wait(lock, [this] { return stop_writer_ || !queued_.empty(); });
    if (queued_.empty()) return;  // stopping, nothing left
    lock.unlock();
    {
      std::lock_guard io(io_mutex_);
      drain_locked();
    }
    lock.lock();
  }
}

void FileSink::drain_locked() {
  {
    std::lock_guard lock(queue_mutex_);
    batch_.swap(queued_);
  }
  write_batch_locked(batch_);
  batch_.clear();
}

void FileSink::flush() {
  std::lock_guard io(io_mutex_);
  drain_locked();
}

void FileSink::write_batch_locked(std::string_view batch) {
  // Rotation is decided line by line, as if each line were written alone.
  std::size_t run_start = 0;
  std::size_t pos = 0;
  while (pos < batch.size()) {
    std::size_t end = batch.find('\n', pos);
    end = end == std::string_view::npos ? batch.size() : end + 1;
    if (size_ > next_rotation_at_) {
      write_out_locked(batch.substr(run_start, pos - run_start));
      rotate_locked();
      run_start = pos;
    }
    size_ += end - pos;
    pos = end;
  }
  write_out_locked(batch.substr(run_start));
}

void FileSink::write_out_locked(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      report_error("cannot be written", errno);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void FileSink::rotate_locked() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!move_current_to_next_number()) {
    // Keep writing to the same file rather than lose lines; try again later.
    report_error("cannot be rotated", errno);
  } else {
    while (rotated_.size() > options_.keep_rotated_files) {
      ::unlink(rotated_name(rotated_.front()).c_str());
      rotated_.pop_front();
    }
  }
  fd_ = ::open(current_name().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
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
  {
    std::lock_guard lock(queue_mutex_);
    closed_ = true;
    stop_writer_ = true;
  }
  queue_cv_.notify_one();
  if (writer_.joinable() && writer_.get_id() != std::this_thread::get_id()) writer_.join();
  std::lock_guard io(io_mutex_);
  drain_locked();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<std::filesystem::path> FileSink::current_path() const {
  std::lock_guard lock(io_mutex_);
  if (fd_ < 0) return std::nullopt;
  return current_name();
}

void FileSink::report_error(std::string_view what, int err) {
  if (write_error_reported_) return;
  write_error_reported_ = true;
  std::fprintf(stderr, "log file %s %.*s: %s\n", current_name().c_str(), static_cast<int>(what.size()),
               what.data(), IoError::from_errno(err).text().c_str());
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
