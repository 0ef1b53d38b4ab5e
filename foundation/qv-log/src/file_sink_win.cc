#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "internal.h"
#include "qv/platform/windows_error.h"

namespace qv::log::detail {

namespace {

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::intptr_t from_handle(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

std::wstring wide(const std::filesystem::path& p) { return p.wstring(); }

IoError io_error_of(DWORD err) {
  return platform::io_error_from(platform::WindowsError::from_win32(err));
}

// The current file, opened for appending; others may read and rotate it.
HANDLE open_for_append(const std::filesystem::path& path, DWORD disposition) {
  return CreateFileW(wide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

// The folder needs no handle here: names are joined to its path, which was
// checked to hold no link or junction when it was opened.
FileSink::FileSink(Options options) : options_(std::move(options)) {
  if (options_.dir.empty()) options_.dir = ".";
  DWORD err = 0;
  if (open_log_folder(options_.dir, /*create=*/true) == 0) {
    dir_fd_ = 0;
    scan_rotated();
    if (move_current_to_next_number()) {
      drop_surplus_rotated();
      if (open_current()) return;
    } else if (GetLastError() == ERROR_FILE_NOT_FOUND) {
      if (open_current()) return;
    }
  }
  err = GetLastError();
  open_error_ = io_error_of(err);
  dir_fd_ = -1;
  closed_ = true;
  std::fprintf(stderr, "log file in %s cannot be opened: %s; continuing without a log file\n",
               options_.dir.string().c_str(), open_error_->text().c_str());
}

FileSink::~FileSink() { close(); }

std::string FileSink::current_name() const { return options_.base_name + "_rCURRENT.log"; }

std::string FileSink::rotated_name(std::uint64_t number) const {
  return fmt::format("{}_r{:05}.log", options_.base_name, number);
}

void FileSink::scan_rotated() {
  const std::string prefix = options_.base_name + "_r";
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(wide(options_.dir / (prefix + "*.log")).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = std::filesystem::path(found.cFileName).string();
    if (name.size() < prefix.size() + 5 + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".log") != 0) {
      continue;
    }
    std::string_view digits(name);
    digits = digits.substr(prefix.size(), name.size() - prefix.size() - 4);
    if (digits.size() > 12 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    std::uint64_t n = 0;
    for (char c : digits) n = n * 10 + static_cast<std::uint64_t>(c - '0');
    rotated_.push_back(n);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(rotated_.begin(), rotated_.end());
  next_number_ = rotated_.empty() ? 0 : rotated_.back() + 1;
}

bool FileSink::move_current_to_next_number() {
  // Another process logging to the same folder may take a number first;
  // without MOVEFILE_REPLACE_EXISTING an existing name is never replaced.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::uint64_t n = next_number_;
    if (MoveFileExW(wide(options_.dir / current_name()).c_str(),
                    wide(options_.dir / rotated_name(n)).c_str(), 0)) {
      next_number_ = n + 1;
      rotated_.push_back(n);
      return true;
    }
    const DWORD err = GetLastError();
    if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) return false;
    next_number_ = n + 1;
  }
  SetLastError(ERROR_ALREADY_EXISTS);
  return false;
}

bool FileSink::open_current() {
  HANDLE h = open_for_append(options_.dir / current_name(), CREATE_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) return false;
  fd_ = from_handle(h);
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

void FileSink::drop_surplus_rotated() {
  while (rotated_.size() > options_.keep_rotated_files) {
    DeleteFileW(wide(options_.dir / rotated_name(rotated_.front())).c_str());
    rotated_.pop_front();
  }
}

void FileSink::rotate_locked() {
  if (fd_ >= 0) CloseHandle(as_handle(fd_));
  fd_ = -1;
  if (!move_current_to_next_number()) {
    // Keep writing to the same file rather than lose lines; try again later.
    report_error("cannot be rotated", static_cast<int>(GetLastError()));
  } else {
    drop_surplus_rotated();
  }
  HANDLE h = open_for_append(options_.dir / current_name(), OPEN_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) {
    report_error("cannot be opened", static_cast<int>(GetLastError()));
    size_ = 0;
    next_rotation_at_ = options_.rotate_after_bytes;
    return;
  }
  fd_ = from_handle(h);
  LARGE_INTEGER size{};
  size_ = GetFileSizeEx(h, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
  next_rotation_at_ = size_ + options_.rotate_after_bytes;
}

void FileSink::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  if (fd_ >= 0) CloseHandle(as_handle(fd_));
  fd_ = -1;
  dir_fd_ = -1;
}

std::optional<std::filesystem::path> FileSink::current_path() const {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return std::nullopt;
  return options_.dir / current_name();
}

// `err` is a Windows error number in this back end.
void FileSink::report_error(std::string_view what, int err) {
  if (write_error_reported_) return;
  write_error_reported_ = true;
  std::fprintf(stderr, "log file %s %.*s: %s\n", (options_.dir / current_name()).string().c_str(),
               static_cast<int>(what.size()), what.data(),
               io_error_of(static_cast<DWORD>(err)).text().c_str());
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
