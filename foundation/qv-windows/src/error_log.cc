#include "qv/windows/error_log.h"

namespace qv::windows {

void log_windows_error(log::Level level, const platform::WindowsError& error,
                       std::string_view context, const std::source_location& location) {
  if (!log::level_enabled(level)) return;
  log::log_error_at(level, platform::fmt_windows_error(error), context, location);
}

}  // namespace qv::windows
