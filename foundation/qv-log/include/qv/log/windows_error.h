// File: qv/log/windows_error.h
//
// Logs a Windows error at the caller's source location: "context: Error
// Win32(0x00000005)" or the error text alone. Nothing is written when the
// level is not enabled.
//
//   qv::log::log_windows_error(qv::log::Level::kError, error, "unable to make file lock");
#pragma once

#include <source_location>
#include <string_view>
#include <variant>

#include "qv/io_error.h"
#include "qv/log/log.h"
#include "qv/platform/windows_error.h"

namespace qv::log {

void log_windows_error(Level level, const platform::WindowsError& error,
                       std::string_view context = {},
                       const std::source_location& location = std::source_location::current());

// The same for a failure that is a Windows error or an I/O error; an I/O
// error is written in its redacted form (redacted_io_error).
void log_windows_error(Level level, const std::variant<platform::WindowsError, IoError>& error,
                       const std::source_location& location = std::source_location::current());

}  // namespace qv::log
