/*
 * Logs a Windows error, or the I/O error a variant may hold instead, under the caller's source
 * location. The variant overload passes Windows errors to the first overload, which makes the
 * level check for them.
 */
#include "qv/log/windows_error.h"

#include "qv/log/redact.h"

namespace qv::log {

void log_windows_error(Level level, const platform::WindowsError& error, std::string_view context,
                       const std::source_location& location) {
  // Checked first, so that a disabled level does not pay for building the error text.
  if (!level_enabled(level)) return;
  log_error_at(level, platform::fmt_windows_error(error), context, location);
}

void log_windows_error(Level level, const std::variant<platform::WindowsError, IoError>& error,
                       const std::source_location& location) {
  if (const auto* windows = std::get_if<platform::WindowsError>(&error)) {
    log_windows_error(level, *windows, {}, location);
  } else if (detail::should_dispatch(level)) {
    // As QV_LOG_* does: an error may go to crash reports at any level.
    log_error_at(level, redacted_io_error(std::get<IoError>(error)), {}, location);
  }
}

}  // namespace qv::log
