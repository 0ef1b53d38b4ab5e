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

#include "qv/io_error.h"
#include "qv/log/logger.h"

namespace qv::log::detail {

bool is_valid_utf8(std::string_view text);
// Invalid sequences become U+FFFD.
std::string to_valid_utf8(std::string_view text);

// Simple case folding for comparisons (lower case, per code point).
std::string fold_case(std::string_view text);

// The label of the calling thread in log lines.
std::string_view current_thread_label();
// True on the process's initial thread.
bool is_main_thread();

// Writes "YYYY-MM-DDTHH:MM:SS.mmm+00:00" (29 characters).
void format_utc_time(fmt::memory_buffer& out, std::chrono::system_clock::time_point t);

// The current log file and its rotation. Every method is thread-safe; a sink
// whose file could not be opened drops what it is given.
class FileSink {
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
  ~FileSink();
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void write(std::string_view line);
  void close();

  const std::optional<IoError>& open_error() const { return open_error_; }
  std::optional<std::filesystem::path> current_path() const;

 private:
  std::filesystem::path current_name() const;
  std::filesystem::path rotated_name(std::uint64_t number) const;
  void scan_rotated();
  bool move_current_to_next_number();
  bool open_current();
  void rotate_locked();
  void report_write_error(int err);

  Options options_;
  mutable std::mutex mutex_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t next_rotation_at_ = 0;
  std::deque<std::uint64_t> rotated_;  // numbers present, ascending
  std::uint64_t next_number_ = 0;
  std::optional<IoError> open_error_;
  bool write_error_reported_ = false;
};

class Logger {
 public:
  Logger(Filter filter, LineFormatter format, std::unique_ptr<FileSink> sink)
      : filter_(std::move(filter)), format_(format), sink_(std::move(sink)) {}

  const Filter& filter() const { return filter_; }
  LineFormatter format() const { return format_; }
  FileSink& sink() { return *sink_; }

 private:
  Filter filter_;
  LineFormatter format_;
  std::unique_ptr<FileSink> sink_;
};

extern std::atomic<Logger*> g_logger;

// Reads QV_UNREDACT_LOGS once per process.
void init_unredact_logs_setting();

// Hands the record to the crash-report client (the bridge of qv/log/crash_report.h).
void forward_log_to_crash_reporter(const Record& record, bool always_send);
bool crash_forwarding_allowed();

}  // namespace qv::log::detail
