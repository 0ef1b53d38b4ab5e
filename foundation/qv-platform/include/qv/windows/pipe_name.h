// File: qv/windows/pipe_name.h
//
// The name of the desktop application's pipe for this login session.
//
//   auto name = qv::windows::session_pipe_name("Quorvane-BrowserSupport");
//   // "\\.\pipe\Quorvane-1-Quorvane-BrowserSupport" in session 1
#pragma once

#include <string>
#include <string_view>

#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::windows {

// Fails with the error of reading the current process's session.
Result<std::string, platform::WindowsError> session_pipe_name(std::string_view client_name);

}  // namespace qv::windows
