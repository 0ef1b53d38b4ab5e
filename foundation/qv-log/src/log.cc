#include "qv/log/log.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "internal.h"
#include "qv/log/redact.h"
#include "qv/thread_object.h"

namespace qv::log {

namespace detail {

std::atomic<int> g_max_level{static_cast<int>(Level::kOff)};
std::atomic<bool> g_crash_reports_enabled{false};
std::atomic<Logger*> g_logger{nullptr};

namespace {

std::atomic<PanicHook> g_panic_hook{nullptr};

// Buffers of the calling thread; a formatter that itself logs gets fresh ones.
struct ThreadBuffers {
  fmt::memory_buffer message;
  bool busy = false;
};

// The line being written, built from finished texts.
struct LineBuffer {
  fmt::memory_buffer text;
};

class BusyGuard {
 public:
  explicit BusyGuard(ThreadBuffers& b) : b_(b), owner_(!b.busy) { b.busy = true; }
  ~BusyGuard() {
    if (owner_) b_.busy = false;
  }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
  bool owner() const { return owner_; }

 private:
  ThreadBuffers& b_;
  bool owner_;
};

void write_record(Logger& logger, std::string_view target, Level level, std::string_view message) {
  // Only the message can run foreign formatters (which may log themselves);
  // the line is built from finished texts, so one buffer per thread suffices.
  fmt::memory_buffer& line = thread_object<LineBuffer>().text;
  line.clear();
  logger.format()(line, std::chrono::system_clock::now(),
                  Record{level, target, message, current_thread_label()});
  line.push_back('\n');
  logger.sink().write(std::string_view(line.data(), line.size()));
}

}  // namespace

void vlog(std::string_view target, Level level, fmt::string_view format, fmt::format_args args,
          bool always_send) {
  try {
    init_unredact_logs_setting();
    const bool forward =
        g_crash_reports_enabled.load(std::memory_order_relaxed) && crash_forwarding_allowed();
    Logger* logger = nullptr;
    if (level_enabled(level)) {
      logger = g_logger.load(std::memory_order_acquire);
      if (logger != nullptr && !logger->filter().admits(target, level)) logger = nullptr;
    }
    if (!forward && logger == nullptr) return;

    ThreadBuffers& buffers = thread_object<ThreadBuffers>();
    fmt::memory_buffer nested;
    BusyGuard guard(buffers);
    fmt::memory_buffer& message = guard.owner() ? buffers.message : nested;
    message.clear();
    fmt::vformat_to(fmt::appender(message), format, args);
    const std::string_view text(message.data(), message.size());
    if (forward) {
      forward_log_to_crash_reporter(Record{level, target, text, current_thread_label()},
                                    always_send && level == Level::kError);
    }
    if (logger != nullptr) write_record(*logger, target, level, text);
  } catch (...) {
    // A record that cannot be formatted is dropped; logging never fails the caller.
  }
}

}  // namespace detail

std::string_view level_name(Level level) {
  switch (level) {
    case Level::kOff:
      return "OFF";
    case Level::kError:
      return "ERROR";
    case Level::kWarn:
      return "WARN";
    case Level::kInfo:
      return "INFO";
    case Level::kDebug:
      return "DEBUG";
    case Level::kTrace:
      return "TRACE";
  }
  return "OFF";
}

std::string make_target(std::string_view file, unsigned line) {
  std::string target = "QV:";
  for (char c : detail::relative_source_path(file)) target.push_back(c == '/' ? '\\' : c);
  target.push_back(':');
  target += std::to_string(line);
  return target;
}

std::string make_target(const std::source_location& location) {
  return make_target(location.file_name(), static_cast<unsigned>(location.line()));
}

void log_error_at(Level level, std::string_view error_text, std::string_view context,
                  const std::source_location& location) {
  if (!detail::should_dispatch(level)) return;
  const std::string target = make_target(location);
  if (context.empty()) {
    log_record(target, level, "{}", error_text);
  } else {
    log_record(target, level, "{}: {}", context, error_text);
  }
}

void log_error_at(Level level, const IoError& error, std::string_view context,
                  const std::source_location& location) {
  if (!detail::should_dispatch(level)) return;
  log_error_at(level, io_error_debug(error), context, location);
}

void log_and_panic(std::string_view message, const std::source_location& location) {
  if (max_level() != Level::kOff) QV_LOG_ERROR("panic: {}", message);
  panic(message, location);
}

namespace {

// Tasks of run_task() under way on this thread.
thread_local int t_task_depth = 0;

// Thrown by panic() inside a task; no std::exception, so that no handler of
// the task's own code takes it for an error of its own.
struct TaskPanicked {};

void run_panic_hook(std::string_view message, const std::source_location& location) {
  const detail::ThreadName thread = detail::current_thread_name();
  const PanicInfo info{message, location, thread.name, thread.number};
  if (PanicHook hook = detail::g_panic_hook.load()) {
    hook(info);
  } else {
    std::fprintf(stderr, "panic: %.*s\n", static_cast<int>(message.size()), message.data());
  }
}

}  // namespace

void panic(std::string_view message, const std::source_location& location) {
  run_panic_hook(message, location);
  if (t_task_depth > 0) throw TaskPanicked{};
  // Whatever was logged, the hook's own line included, goes to the file before the end.
  detail::flush_process_logger();
  std::abort();
}

bool run_task(const std::function<void()>& body, const std::source_location& location) {
  ++t_task_depth;
  struct Leave {
    ~Leave() { --t_task_depth; }
  } leave;
  try {
    body();
    return true;
  } catch (const TaskPanicked&) {
    // The hook has run.
  } catch (const std::exception& e) {
    run_panic_hook(e.what(), location);
  } catch (...) {
    run_panic_hook("unknown exception", location);
  }
  detail::flush_process_logger();
  return false;
}

PanicHook set_panic_hook(PanicHook hook) { return detail::g_panic_hook.exchange(hook); }

}  // namespace qv::log
