// File: qv/log/log.h
//
// The one log entry point of every component. A record has a level, a target
// naming the source location of the call ("QV:" + the file's path from the
// source root with backslashes + ":" + line) and a message in fmt syntax that
// is formatted only when the record can be written.
//
//   QV_LOG_INFO("Removed {} old log files", count);
//   QV_LOG_ERROR("failed to open {}: {}", qv::log::redact_username_in_path(p),
//                qv::log::io_error_debug(e));   // qv/log/redact.h
//   if (qv::log::level_enabled(qv::log::Level::kDebug)) { ...expensive... }
//
// A call above the process's maximum level costs one relaxed load and one
// comparison; until a logger is started (qv/log/logger.h) the maximum level is
// off and nothing is written. Any thread may log at any time; logging never
// fails and never throws.
#pragma once

#include <fmt/core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

#include "qv/io_error.h"

namespace qv::log {

// Ordered as filters compare them: a record of level r passes an entry of level f when r <= f.
enum class Level : int { kOff = 0, kError = 1, kWarn = 2, kInfo = 3, kDebug = 4, kTrace = 5 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE" ("OFF" for kOff).
std::string_view level_name(Level level);

namespace detail {
extern std::atomic<int> g_max_level;
extern std::atomic<bool> g_crash_reports_enabled;
}  // namespace detail

// True when records of this level can reach the log file.
inline bool level_enabled(Level level) {
  return static_cast<int>(level) <= detail::g_max_level.load(std::memory_order_relaxed);
}
// The process's maximum level (kOff until a logger starts).
inline Level max_level() {
  return static_cast<Level>(detail::g_max_level.load(std::memory_order_relaxed));
}

// Names the calling thread in log lines: "name(ThreadId(n))".
void set_thread_name(std::string_view name);

namespace detail {

// Whether a record of this level has anywhere to go (the log file or the crash-report bridge).
inline bool should_dispatch(Level level) {
  return level_enabled(level) || g_crash_reports_enabled.load(std::memory_order_relaxed);
}

void vlog(std::string_view target, Level level, fmt::string_view format, fmt::format_args args,
          bool always_send);

#ifdef QV_SOURCE_ROOT
inline constexpr std::string_view kSourceRoot = QV_SOURCE_ROOT;
#else
inline constexpr std::string_view kSourceRoot = {};
#endif

constexpr std::string_view relative_source_path(std::string_view file) {
  if (!kSourceRoot.empty() && file.substr(0, kSourceRoot.size()) == kSourceRoot) {
    file.remove_prefix(kSourceRoot.size());
  }
  return file;
}

// A target built at compile time; N bounds its length.
template <std::size_t N>
struct FixedTarget {
  char data[N] = {};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {data, size}; }
};

template <std::size_t N>
consteval FixedTarget<N + 16> make_fixed_target(const char (&file)[N], unsigned line) {
  FixedTarget<N + 16> t;
  auto put = [&t](char c) { t.data[t.size++] = c; };
  put('Q');
  put('V');
  put(':');
  for (char c : relative_source_path(std::string_view(file, N - 1))) put(c == '/' ? '\\' : c);
  put(':');
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + line % 10);
    line /= 10;
  } while (line != 0);
  while (n > 0) put(digits[--n]);
  return t;
}

}  // namespace detail

// The target of a source location made at run time, in the same form as a
// compile-time target: "QV:" + path + ":" + line.
std::string make_target(std::string_view file, unsigned line);
std::string make_target(const std::source_location& location);

// Logs one record. Prefer the QV_LOG_* macros, which supply the target and
// skip the call when the level is off.
template <class... Args>
void log_record(std::string_view target, Level level, fmt::format_string<Args...> format,
                Args&&... args) {
  if (!detail::should_dispatch(level)) return;
  detail::vlog(target, level, format, fmt::make_format_args(args...), false);
}

// The same; an error record asks the crash-report bridge to always send it.
template <class... Args>
void log_record_always_send(std::string_view target, Level level,
                            fmt::format_string<Args...> format, Args&&... args) {
  if (!detail::should_dispatch(level)) return;
  detail::vlog(target, level, format, fmt::make_format_args(args...), true);
}

// Logs an error value at a source location: "context: error" or the error alone.
// The I/O overload writes the error's log form (io_error_debug).
void log_error_at(Level level, std::string_view error_text, std::string_view context = {},
                  const std::source_location& location = std::source_location::current());
void log_error_at(Level level, const IoError& error, std::string_view context = {},
                  const std::source_location& location = std::source_location::current());

// What a panic hook is told: the message, where the panic was raised, and
// the thread: its name ("main" for the process's first thread, the name given
// to set_thread_name, else "unnamed") and its number in log lines.
struct PanicInfo {
  std::string_view message;
  std::source_location location;
  std::string_view thread_name;
  std::uint64_t thread_number = 0;
};

// Logs "panic: <message>" at error level (unless logging is off), then ends the
// process through panic().
[[noreturn]] void log_and_panic(std::string_view message, const std::source_location& location =
                                                              std::source_location::current());

// Ends the process with an unrecoverable error: runs the panic hook, if one is
// installed, then aborts. Inside run_task() it ends only that task.
[[noreturn]] void panic(std::string_view message,
                        const std::source_location& location = std::source_location::current());
using PanicHook = void (*)(const PanicInfo& info);
// Installs the program's panic hook (the programs log "Panic: " from it); returns the previous one.
PanicHook set_panic_hook(PanicHook hook);

// Runs `body` on the calling thread as a task that a panic ends without
// ending the process: a panic() inside it, or an exception escaping it, goes
// to the panic hook (an exception with its what() text and the place of this
// call), and run_task returns false. True when `body` returned.
bool run_task(const std::function<void()>& body,
              const std::source_location& location = std::source_location::current());

}  // namespace qv::log

// The compile-time target of the line where this macro appears.
#define QV_LOG_TARGET()                                           \
  ([]() -> std::string_view {                                     \
    static constexpr auto qv_log_target_ =                        \
        ::qv::log::detail::make_fixed_target(__FILE__, __LINE__); \
    return qv_log_target_.view();                                 \
  }())

#define QV_LOG(level, ...)                                              \
  do {                                                                  \
    if (::qv::log::detail::should_dispatch(level)) [[unlikely]] {       \
      static constexpr auto qv_log_target_ =                            \
          ::qv::log::detail::make_fixed_target(__FILE__, __LINE__);     \
      ::qv::log::log_record(qv_log_target_.view(), level, __VA_ARGS__); \
    }                                                                   \
  } while (0)

#define QV_LOG_ERROR(...) QV_LOG(::qv::log::Level::kError, __VA_ARGS__)
#define QV_LOG_WARN(...) QV_LOG(::qv::log::Level::kWarn, __VA_ARGS__)
#define QV_LOG_INFO(...) QV_LOG(::qv::log::Level::kInfo, __VA_ARGS__)
#define QV_LOG_DEBUG(...) QV_LOG(::qv::log::Level::kDebug, __VA_ARGS__)
#define QV_LOG_TRACE(...) QV_LOG(::qv::log::Level::kTrace, __VA_ARGS__)
