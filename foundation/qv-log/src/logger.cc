/*
 * Starts, publishes and retires the logger of the process. start_logger builds a filter and a
 * sink, publishes the logger through g_logger and then raises g_max_level. The LogHandle it
 * returns owns the logger; on destruction or reassignment it withdraws the logger, closes its sink
 * and parks the object in g_retired. One logger at most is published at a time, and a new one can
 * start once the earlier is released.
 */
#include "qv/log/logger.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "internal.h"
#include "qv/log/redact.h"

namespace qv::log {

namespace {

// A variable set to nothing gives an empty view, distinct from an unset one. The view points into
// the environment and is not a copy.
std::optional<std::string_view> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string_view(v);
}

// Loggers that were released stay allocated: another thread may still be
// inside a write through a pointer it loaded before the release.
std::mutex g_retired_mutex;
// Held by a pointer that is not deleted, so static destruction at process end does not free the
// loggers in it.
std::vector<std::unique_ptr<detail::Logger>>* g_retired =
    new std::vector<std::unique_ptr<detail::Logger>>;

// Takes over ownership of the logger. It is withdrawn before its sink closes, so new records stop
// finding it, while a write already under way still meets a living object.
void release(detail::Logger* logger) {
  detail::Logger* expected = logger;
  if (detail::g_logger.compare_exchange_strong(expected, nullptr)) {
    detail::g_max_level.store(static_cast<int>(Level::kOff));
  }
  logger->sink().close();
  std::lock_guard lock(g_retired_mutex);
  g_retired->emplace_back(logger);
}

}  // namespace

LogHandle& LogHandle::operator=(LogHandle&& other) noexcept {
  if (this != &other) {
    if (logger_ != nullptr) release(logger_);
    // Leaves the source empty, so its destructor releases nothing.
    logger_ = std::exchange(other.logger_, nullptr);
  }
  return *this;
}

LogHandle::~LogHandle() {
  if (logger_ != nullptr) release(logger_);
}

void LogHandle::flush() {
  if (logger_ != nullptr) logger_->sink().flush();
}

void flush() { detail::flush_process_logger(); }

namespace detail {

void flush_process_logger() {
  if (Logger* logger = g_logger.load(std::memory_order_acquire)) logger->sink().flush();
}

}  // namespace detail

// Empty for a handle without a logger and also for a custom writer, whose sink keeps the default
// current_path().
std::optional<std::filesystem::path> LogHandle::current_file() const {
  if (logger_ == nullptr) return std::nullopt;
  return logger_->sink().current_path();
}

Result<LogHandle, StartFailure> start_logger(const LogConfig& config) {
  const Level level = level_from_setting(env("QV_LOG_LEVEL"), config.default_level);
  const std::string filter_text = tls_debug_filter(level, env("QV_TLS_DEBUGGING"));
  auto filter = Filter::parse(filter_text);
  if (!filter) return Err(StartFailure{StartFailure::Kind::kSpecInvalid, filter.error()});
  detail::init_unredact_logs_setting();
  // Checked before a FileSink is built, because building one already rotates the current file,
  // which may be the running logger's. Two starts at the same moment can both pass; the
  // compare-exchange below decides between them.
  if (detail::g_logger.load() != nullptr) {
    return Err(StartFailure{StartFailure::Kind::kStartFailed, "a logger is already running"});
  }

  // Read now because the filter is moved into the logger below.
  const Level max = filter->max_level();
  std::unique_ptr<detail::Sink> sink;
  detail::FileSink* file_sink = nullptr;
  if (config.custom_writer != nullptr) {
    sink = std::make_unique<detail::CustomSink>(*config.custom_writer);
  } else {
    auto file = std::make_unique<detail::FileSink>(detail::FileSink::Options{
        config.log_dir.value_or(std::filesystem::path(".")), config.base_name,
        config.rotate_after_bytes, config.keep_rotated_files});
    if (const auto& failed = file->open_error()) {
      return Err(
          StartFailure{StartFailure::Kind::kStartFailed,
                       fmt::format("log file in {} cannot be opened: {}",
                                   config.log_dir.value_or(std::filesystem::path(".")).string(),
                                   failed->text())});
    }
    file_sink = file.get();
    sink = std::move(file);
  }
  auto logger = std::make_unique<detail::Logger>(
      std::move(*filter), config.file_format ? config.file_format : &fmt_log_line, std::move(sink));
  detail::Logger* expected = nullptr;
  if (!detail::g_logger.compare_exchange_strong(expected, logger.get())) {
    return Err(StartFailure{StartFailure::Kind::kStartFailed, "a logger is already running"});
  }
  // Raised after publishing, so a record that passes the level check because of this store can
  // find the logger.
  detail::g_max_level.store(static_cast<int>(max));
  LogHandle handle(logger.release());
  // Loggers may start several times in a process, but one registration is enough: the callback
  // looks up whichever logger is published at exit.
  static std::once_flag at_exit;
  std::call_once(at_exit, [] { std::atexit(&detail::flush_process_logger); });

  // With no log_dir the file goes to the current folder, which is not searched for old logs.
  if (config.log_dir) {
    using namespace std::chrono;
    // 1,209,600 seconds are 14 days of 86,400 seconds.
    const auto cutoff = system_clock::now() - seconds(1'209'600);
    // The folder the sink has just opened, checked on the way, is not
    // walked to again.
    auto removed = file_sink != nullptr ? file_sink->remove_old_files(cutoff)
                                        : remove_old_log_files(*config.log_dir, cutoff);
    // A failed removal is logged through the logger just started and does not fail the start.
    if (!removed) {
      log_error_at(Level::kError, removed.error());
    } else if (*removed > 0) {
      QV_LOG_INFO("Removed {} old log files", *removed);
    }
  }
  return handle;
}

LogHandle init_logger(const LogConfig& config) {
  auto started = start_logger(config);
  if (started) return std::move(*started);
  // panic() does not return: it throws inside a run_task() body and aborts elsewhere, so no case
  // falls through.
  switch (started.error().kind) {
    case StartFailure::Kind::kSpecInvalid:
      panic("log spec invalid: " + started.error().reason);
    case StartFailure::Kind::kStartFailed:
      panic("Failed to start logger: " + started.error().reason);
  }
  panic("Failed to start logger: " + started.error().reason);
}

}  // namespace qv::log
