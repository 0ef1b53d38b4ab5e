// Private to the process back ends: what they read of a process as the
// system gives it, before process.cc bounds the paths and cleans the texts
// of qv/platform/process.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qv/platform/process.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

// The image path, unbounded, in the system's own text.
Result<std::string, WindowsError> system_image_path(const ProcessHandle& process);
// process_identity() and system_image_path() at once.
Result<ProcessImage, WindowsError> system_process_image(const ProcessHandle& process);

// The package full name (GetPackageFullName); nullopt for a process without
// package identity.
Result<std::optional<std::string>, WindowsError> system_package_full_name(
    const ProcessHandle& process);
// The same for a process whose image path the caller has just read: a back
// end that tells the package by the image takes that path.
Result<std::optional<std::string>, WindowsError> system_package_full_name(
    const ProcessHandle& process, std::string_view image_path);

// The name this process was started as (its first argument).
std::string current_process_start_name();

// An executable name from the bytes of a record that holds it: up to the
// first NUL (all of them when there is none), invalid UTF-8 replaced.
std::string exe_name_from_record(std::string_view record);

}  // namespace qv::platform
