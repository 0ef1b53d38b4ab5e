// File: qv/log/logger.h
//
// Starting the process's logger: level from QV_LOG_LEVEL, filter by target
// prefix, rotating log files, removal of log files older than 14 days.
//
//   qv::log::LogConfig config;
//   config.default_level = qv::log::Level::kInfo;
//   config.base_name = "Quorvane";
//   config.log_dir = folder;               // std::nullopt: current directory, no removal
//   qv::log::LogHandle handle = qv::log::init_logger(config);
//   ... // keep `handle` for the life of the program
//
// Files: <base>_rCURRENT.log is written; once it holds more than 500,000 bytes
// it becomes <base>_r<5 digits>.log (numbering continues from the highest
// present, the 1,000 newest are kept) and a new current file starts. Each
// line is handed to the operating system by the logging call itself, so a
// line is in the file once the call returns. The folder is reached without
// following links and must belong to the user and be writable by no one
// else. A folder or file that cannot be created fails the start. Later, a
// log folder or current file removed meanwhile is made again by the next
// line, as a rotation would; a full disk, the file-size limit or a folder
// that cannot be made again leave the program running, its records
// unwritten and the first such failure reported on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "qv/io_error.h"
#include "qv/log/log.h"
#include "qv/result.h"

namespace qv::log {

// One record as the line formatter and the crash-report bridge see it.
struct Record {
  Level level = Level::kInfo;
  std::string_view target;
  std::string_view message;
  std::string_view thread_label;  // "name(ThreadId(n))", "main(ThreadId(n))" or "ThreadId(n)"
};

// Renders one record as one line, without the line feed.
using LineFormatter = void (*)(fmt::memory_buffer& out, std::chrono::system_clock::time_point now,
                               const Record& record);

// "LEVEL TIME THREAD [TARGET] MESSAGE", the level padded to 5, the time in UTC
// as 2026-03-01T08:05:09.042+00:00.
void fmt_log_line(fmt::memory_buffer& out, std::chrono::system_clock::time_point now,
                  const Record& record);

// Receives every line instead of the log file (with its line feed), one call at
// a time; for programs that keep their log elsewhere, and for tests.
class LineWriter {  // must not log from write_line
 public:
  virtual ~LineWriter() = default;
  virtual void write_line(std::string_view line) = 0;
};

struct LogConfig {
  Level default_level = Level::kInfo;
  std::string base_name = "Quorvane";
  std::optional<std::filesystem::path> log_dir;
  LineFormatter file_format = &fmt_log_line;
  // When set, lines go here and no file is opened. Must outlive the logger.
  LineWriter* custom_writer = nullptr;
  // Size past which the current file is rotated; only tests change it.
  std::uint64_t rotate_after_bytes = 500'000;
  // Rotated files kept after a rotation; only tests change it.
  std::size_t keep_rotated_files = 1'000;
};

// --- Filters -------------------------------------------------------------

// Target prefixes under which the TLS layer and the certificate verifier of the
// HTTP client log; QV_TLS_DEBUGGING raises their level.
inline constexpr std::string_view kTlsLibraryTarget = "qv_tls:";
inline constexpr std::string_view kCertVerifierTarget = "qv_tls_verifier";

// The level named by QV_LOG_LEVEL (error, warn, info, debug, trace, any ASCII
// case), else `default_level`.
Level level_from_setting(std::optional<std::string_view> value, Level default_level);

// The filter text for level `level` and the QV_TLS_DEBUGGING value (nullopt: unset).
std::string tls_debug_filter(Level level, std::optional<std::string_view> tls_debugging);

// Prefix entries, longest prefix first; the first entry whose prefix starts the
// target decides, and a target no entry matches is dropped.
class Filter {
 public:
  struct Entry {
    std::string prefix;
    Level level;
  };
  // Parses "prefix=level,prefix=level"; the error describes the faulty entry.
  static Result<Filter, std::string> parse(std::string_view text);

  bool admits(std::string_view target, Level level) const;
  // The highest level among the entries.
  Level max_level() const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// --- Start ---------------------------------------------------------------

namespace detail {
class Logger;
}

// Owns the running logger; records are written while it lives. Releasing it
// closes the log file and turns logging off.
class LogHandle {
 public:
  LogHandle() = default;
  explicit LogHandle(detail::Logger* logger) : logger_(logger) {}
  LogHandle(LogHandle&& other) noexcept : logger_(std::exchange(other.logger_, nullptr)) {}
  LogHandle& operator=(LogHandle&& other) noexcept;
  LogHandle(const LogHandle&) = delete;
  LogHandle& operator=(const LogHandle&) = delete;
  ~LogHandle();

  bool active() const { return logger_ != nullptr; }
  // Returns once every line logged so far is in the log file.
  void flush();
  // The current log file, when one is open.
  std::optional<std::filesystem::path> current_file() const;

 private:
  detail::Logger* logger_ = nullptr;
};

struct StartFailure {
  enum class Kind { kSpecInvalid, kStartFailed };
  Kind kind;
  std::string reason;
};

// The fallible core of the start: reads QV_LOG_LEVEL, QV_TLS_DEBUGGING and
// QV_UNREDACT_LOGS, opens the files, installs the logger, removes old files.
// Fails for an unusable filter (kSpecInvalid), and for a log folder or file
// that cannot be created or a logger already running (kStartFailed).
Result<LogHandle, StartFailure> start_logger(const LogConfig& config);

// Returns once every line logged so far is in the log file (lines are
// written as they are logged, so there is nothing left to do).
void flush();

// start_logger, ending the process on failure with "log spec invalid: ..." or
// "Failed to start logger: ...".
LogHandle init_logger(const LogConfig& config);

// Deletes files with the extension "log" (any case) last written before
// `cutoff`, in `folder` and its sub-folders; returns how many were deleted.
// Symbolic links are neither followed nor deleted, and the walk never leaves
// `folder`: a `folder` that is a link, has one on its path, or does not
// belong to the user is an error (FilesystemLoop, PermissionDenied). Failures below the top folder
// are logged and skipped.
Result<std::uint64_t, IoError> remove_old_log_files(const std::filesystem::path& folder,
                                                    std::chrono::system_clock::time_point cutoff);

}  // namespace qv::log
