// Private to qv-log: the logger object, its file sink and OS helpers.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/io_error.h"
#include "qv/log/logger.h"

namespace qv::log::detail {

// Simple case folding for comparisons (lower case, per code point).
std::string fold_case(std::string_view text);

// The label of the calling thread in log lines.
std::string_view current_thread_label();
// The calling thread's name ("main", its given name, or "unnamed") and number.
struct ThreadName {
  std::string_view name;
  std::uint64_t number = 0;
};
ThreadName current_thread_name();
// True on the process's initial thread.
bool is_main_thread();

// Writes "YYYY-MM-DDTHH:MM:SS.mmm+00:00" (29 characters).
void format_utc_time(fmt::memory_buffer& out, std::chrono::system_clock::time_point t);

// Where formatted lines go. Every method is thread-safe and never fails.
class Sink {
 public:
  virtual ~Sink() = default;
  // Takes one line, with its line feed.
  virtual void write(std::string_view line) = 0;
  // Returns once every line taken so far has been handed to the operating system.
  virtual void flush() = 0;
  // Flushes, then drops whatever comes later.
  virtual void close() = 0;
  virtual std::optional<std::filesystem::path> current_path() const { return std::nullopt; }
};

// Opens the log folder `dir`, creating missing folders (0700) when `create`
// is set. Every component is opened below its parent without following a
// link; each folder on the way must belong to the user or the administrator
// and be writable by no one else unless sticky, and the log folder itself
// must belong to the user and be writable by no one else. The descriptor, or
// -1 with errno set (ELOOP for a link, EACCES for a folder not trusted).
int open_log_folder(const std::filesystem::path& dir, bool create);

// Makes writes past the file-size limit fail instead of ending the process.
void ignore_file_size_signal();

// The current log file and its rotation. Each line is written on the calling
// thread with one append write as it is logged: nothing waits in memory, so
// nothing is lost when the process ends abruptly. A sink whose file could not
// be opened at the start drops what it is given (the start fails on it); a
// current file or folder removed later is made again by the next line, and
// a line that cannot be written is lost and reported once on standard error.
class FileSink final : public Sink {
 public:
  struct Options {
    std::filesystem::path dir;
    std::string base_name;
    std::uint64_t rotate_after_bytes;
    std::size_t keep_rotated_files;
  };

  // Creates the folder, gives an earlier current file the next rotated name
  // and opens a new current file. Never fails: see open_error().
  explicit FileSink(Options options);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void write(std::string_view line) override;
  void flush() override {}
  void close() override;
  std::optional<std::filesystem::path> current_path() const override;

  const std::optional<IoError>& open_error() const { return open_error_; }

  // remove_old_log_files for the sink's folder, reached through the handle
  // the sink holds rather than by its name again (by its name when the sink
  // holds none).
  Result<std::uint64_t, IoError> remove_old_files(std::chrono::system_clock::time_point cutoff);

 private:
  // Naming and rotation, the same on every back end (file_sink.cc).
  std::string current_name() const;
  std::string rotated_name(std::uint64_t number) const;
  void scan_rotated();
  enum class Rename { kDone, kTaken, kMissing, kFailed };
  // kDone, kMissing (no current file) or kFailed with the system's error set.
  Rename move_current_to_next_number();
  // Deletes the oldest rotated files past keep_rotated_files. Every start
  // rotates the current file too, so a program started often would
  // otherwise gather one file per start.
  void drop_surplus_rotated();
  void rotate_locked();
  // Makes the folder again where it is missing (by the same rules as at the
  // start: no link is followed) and opens a current file there: for a
  // current file removed, alone or with its folder, or not opened last time.
  void reopen_locked();
  // Opens (or creates) the current file for appending; its size counts
  // towards the next rotation. A failure is reported and the next line tries again.
  void open_for_append_locked();
  void report_error(std::string_view what, int err);

  // The back end's system calls (file_sink_posix.cc, file_sink_win.cc). One
  // that fails leaves the system's error (errno; GetLastError() on Windows)
  // for last_error().
  // Opens the log folder, creating what is missing (open_log_folder), in
  // place of the one held.
  bool open_folder();
  void close_folder();
  // The names in the log folder that may be rotated files of `prefix`.
  std::vector<std::string> folder_names(std::string_view prefix) const;
  // Renames within the folder, never replacing a file `to`: kTaken when it
  // exists, kMissing when `from` does not.
  Rename rename_no_replace(const std::string& from, const std::string& to);
  void remove_file(const std::string& name);
  // Opens the current file for appending, emptied when `truncate`; its size.
  std::optional<std::uint64_t> open_current_file(bool truncate);
  void close_current_locked();
  // The current file is gone: not open, or no name leads to it any more.
  bool current_file_gone_locked() const;
  void write_out_locked(std::string_view bytes);
  // Sets the error a taken name gives.
  static void set_name_taken_error();
  static int last_error();
  static IoError error_of(int err);

  Options options_;
  std::optional<IoError> open_error_;

  // Everything below is guarded by mutex_.
  mutable std::mutex mutex_;
  bool closed_ = false;
  // The back end's handles (descriptors here, kernel handles on Windows;
  // -1 for none): the log folder, below which every name is opened, and
  // the current file.
  std::intptr_t dir_fd_ = -1;
  std::intptr_t fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t next_rotation_at_ = 0;
  std::deque<std::uint64_t> rotated_;  // numbers present, ascending
  std::uint64_t next_number_ = 0;
  bool write_error_reported_ = false;
};

// Lines handed to the program's writer, one call at a time.
class CustomSink final : public Sink {
 public:
  explicit CustomSink(LineWriter& writer) : writer_(writer) {}
  void write(std::string_view line) override;
  void flush() override {}
  void close() override;

 private:
  std::mutex mutex_;
  LineWriter& writer_;
  bool closed_ = false;
};

class Logger {
 public:
  Logger(Filter filter, LineFormatter format, std::unique_ptr<Sink> sink)
      : filter_(std::move(filter)), format_(format), sink_(std::move(sink)) {}

  const Filter& filter() const { return filter_; }
  LineFormatter format() const { return format_; }
  Sink& sink() { return *sink_; }

 private:
  Filter filter_;
  LineFormatter format_;
  std::unique_ptr<Sink> sink_;
};

extern std::atomic<Logger*> g_logger;

// Flushes the running logger, if any (before the process ends).
void flush_process_logger();

// Reads QV_UNREDACT_LOGS once per process.
void init_unredact_logs_setting();

// Hands the record to the crash-report client (the bridge of qv/log/crash_report.h).
void forward_log_to_crash_reporter(const Record& record, bool always_send);
bool crash_forwarding_allowed();

// Old-file removal: folders deeper than this are left alone (bounds the stack
// and the open handles).
inline constexpr int kMaxRemovalDepth = 32;

// "*.log", the extension in any case.
inline bool has_log_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return false;
  std::string_view ext = name.substr(dot + 1);
  if (ext.size() != 3) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(ext[0]) == 'l' && lower(ext[1]) == 'o' && lower(ext[2]) == 'g';
}

}  // namespace qv::log::detail
