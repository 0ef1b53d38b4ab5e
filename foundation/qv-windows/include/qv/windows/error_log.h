// File: qv/windows/error_log.h
//
// Logs a Windows error at the caller's source location: "context: Error
// Win32(0x00000005)" or the error text alone. Nothing is written when the
// level is not enabled.
//
//   qv::windows::log_windows_error(qv::log::Level::kError, error, "unable to make file lock");
#pragma once

#include <source_location>
#include <string_view>

#include "qv/log/log.h"
#include "qv/platform/windows_error.h"

namespace qv::windows {

void log_windows_error(log::Level level, const platform::WindowsError& error,
                       std::string_view context = {},
                       const std::source_location& location = std::source_location::current());

}  // namespace qv::windows
