// The file sink's naming, rotation and recovery, the same on every back end;
// the system calls they make are in file_sink_posix.cc and file_sink_win.cc.
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "internal.h"

namespace qv::log::detail {

namespace {

// The number of a rotated file's name "<prefix><digits>.log" (at least five
// digits, at most twelve), or none for any other name.
std::optional<std::uint64_t> rotated_number(std::string_view name, std::string_view prefix) {
  // At least five digits and ".log" must follow the prefix. With the prefix "app_r",
  // "app_r00042.log" gives 42, while "app_rCURRENT.log" is long enough but fails the digit test
  // below.
  if (name.size() < prefix.size() + 5 + 4 || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - 4) != ".log") {
    return std::nullopt;
  }
  std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  // Twelve digits stay far below the 64-bit limit, so the sum below cannot overflow.
  if (digits.size() > 12 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t n = 0;
  for (char c : digits) n = n * 10 + static_cast<std::uint64_t>(c - '0');
  return n;
}

}  // namespace

FileSink::FileSink(Options options) : options_(std::move(options)) {
  ignore_file_size_signal();
  if (options_.dir.empty()) options_.dir = ".";
  if (open_folder()) {
    scan_rotated();
    // What an earlier run left in the current file is moved to a number first, because the open
    // below truncates. kMissing is no failure: there was nothing to keep.
    const Rename moved = move_current_to_next_number();
    if (moved == Rename::kDone) drop_surplus_rotated();
    if (moved != Rename::kFailed) {
      if (auto size = open_current_file(/*truncate=*/true)) {
        size_ = *size;
        next_rotation_at_ = size_ + options_.rotate_after_bytes;
        return;
      }
    }
  }
  // The error is read before close_folder, whose system calls could overwrite it. With closed_
  // set, write does nothing.
  open_error_ = error_of(last_error());
  close_folder();
  closed_ = true;
}

FileSink::~FileSink() { close(); }

std::string FileSink::current_name() const { return options_.base_name + "_rCURRENT.log"; }

std::string FileSink::rotated_name(std::uint64_t number) const {
  return fmt::format("{}_r{:05}.log", options_.base_name, number);
}

void FileSink::scan_rotated() {
  const std::string prefix = options_.base_name + "_r";
  rotated_.clear();
  for (const std::string& name : folder_names(prefix)) {
    if (auto n = rotated_number(name, prefix)) rotated_.push_back(*n);
  }
  // Folder listings come in no set order. Once sorted, the front is the oldest to drop and the
  // back gives the next number: 3 and 7 give 8, and gaps stay unfilled.
  std::sort(rotated_.begin(), rotated_.end());
  next_number_ = rotated_.empty() ? 0 : rotated_.back() + 1;
}

FileSink::Rename FileSink::move_current_to_next_number() {
  // Another process logging to the same folder may take a number first.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::uint64_t n = next_number_;
    const Rename renamed = rename_no_replace(current_name(), rotated_name(n));
    if (renamed != Rename::kTaken) {
      if (renamed == Rename::kDone) {
        next_number_ = n + 1;
        // The number is above those already held, so adding it at the back keeps the list sorted
        // for drop_surplus_rotated.
        rotated_.push_back(n);
      }
      return renamed;
    }
    next_number_ = n + 1;
  }
  set_name_taken_error();
  return Rename::kFailed;
}

void FileSink::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  // The size is tested before the line is added, so a file can pass its limit: at limit 100 and
  // size 90, a 40-byte line is still written here and the next one rotates.
  if (current_file_gone_locked())
    reopen_locked();
  else if (size_ > next_rotation_at_)
    rotate_locked();
  size_ += line.size();
  write_out_locked(line);
}

void FileSink::drop_surplus_rotated() {
  while (rotated_.size() > options_.keep_rotated_files) {
    remove_file(rotated_name(rotated_.front()));
    rotated_.pop_front();
  }
}

void FileSink::rotate_locked() {
  close_current_locked();
  if (move_current_to_next_number() != Rename::kDone) {
    // Keep writing to the same file rather than lose lines; try again later.
    report_error("cannot be rotated", last_error());
  } else {
    drop_surplus_rotated();
  }
  open_for_append_locked();
}

void FileSink::reopen_locked() {
  close_current_locked();
  if (!open_folder()) {
    report_error("cannot be opened", last_error());
    // No file is open now, which counts as gone, so this line is dropped and the next write tries
    // again.
    return;
  }
  // The numbers go on from what the folder now holds.
  scan_rotated();
  open_for_append_locked();
}

void FileSink::open_for_append_locked() {
  if (auto size = open_current_file(/*truncate=*/false)) {
    size_ = *size;
  } else {
    report_error("cannot be opened", last_error());
    size_ = 0;
  }
  // Counted from the size found, so a failed rotation at 130 bytes with a limit of 100 is tried
  // again past 230, not at every line.
  next_rotation_at_ = size_ + options_.rotate_after_bytes;
}

void FileSink::close() {
  std::lock_guard lock(mutex_);
  // Without this, a later write would take the closed file for a lost one and reopen it.
  closed_ = true;
  close_current_locked();
  close_folder();
}

std::optional<std::filesystem::path> FileSink::current_path() const {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return std::nullopt;
  return options_.dir / current_name();
}

void FileSink::report_error(std::string_view what, int err) {
  // One report covers whatever fails first, so a full disk does not put a message on stderr for
  // every line.
  if (write_error_reported_) return;
  write_error_reported_ = true;
  std::fprintf(stderr, "log file %s %.*s: %s\n", (options_.dir / current_name()).string().c_str(),
               static_cast<int>(what.size()), what.data(), error_of(err).text().c_str());
}

void CustomSink::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (!closed_) writer_.write_line(line);
}

void CustomSink::close() {
  // Taking the lock waits out a write_line in progress; afterwards this sink starts no other.
  std::lock_guard lock(mutex_);
  closed_ = true;
}

}  // namespace qv::log::detail
