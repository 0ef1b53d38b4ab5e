// Private to qv-log: the logger object, its file sink and OS helpers.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <string_view>

#include "qv/io_error.h"
#include "qv/log/logger.h"

namespace qv::log::detail {

// Simple case folding for comparisons (lower case, per code point).
std::string fold_case(std::string_view text);

// The label of the calling thread in log lines.
std::string_view current_thread_label();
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

// The current log file and its rotation. Lines are queued in memory and
// written in batches by a writer thread (a write call per line could not keep
// up with a busy program); flush() writes the queue on the calling thread. A
// sink whose file could not be opened drops what it is given.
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
  void flush() override;
  void close() override;
  std::optional<std::filesystem::path> current_path() const override;

  const std::optional<IoError>& open_error() const { return open_error_; }

 private:
  // Queued bytes past which new lines are dropped (the file cannot keep up).
  static constexpr std::size_t kMaxQueued = 8u << 20;

  std::filesystem::path current_name() const;
  std::filesystem::path rotated_name(std::uint64_t number) const;
  void scan_rotated();
  bool move_current_to_next_number();
  bool open_current();
  void run_writer();
  // Writes the queue; the caller holds io_mutex_.
  void drain_locked();
  void write_batch_locked(std::string_view batch);
  void write_out_locked(std::string_view bytes);
  void rotate_locked();
  void report_error(std::string_view what, int err);

  Options options_;
  std::optional<IoError> open_error_;

  // Queue, guarded by queue_mutex_.
  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::string queued_;
  bool closed_ = false;
  bool stop_writer_ = false;
  bool drop_reported_ = false;

  // File, guarded by io_mutex_ (taken before queue_mutex_ when both are held).
  mutable std::mutex io_mutex_;
  std::string batch_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t next_rotation_at_ = 0;
  std::deque<std::uint64_t> rotated_;  // numbers present, ascending
  std::uint64_t next_number_ = 0;
  bool write_error_reported_ = false;

  std::thread writer_;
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

}  // namespace qv::log::detail
