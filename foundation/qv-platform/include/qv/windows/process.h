// File: qv/windows/process.h
//
// Process handles and the process list.
//
//   auto server = qv::windows::WinProcess::open_with_rights(
//       qv::windows::limited_query_rights(pid));
//   if (server) {
//     auto path = server->image_path();     // full image path, UTF-8
//     auto session = server->session_id();  // login session
//   }
//   qv::windows::ProcessListCursor cursor;
//   while (auto entry = qv::windows::process_snapshot_next(cursor)) {
//     use(entry->process_id, qv::windows::process_entry_exe_name(*entry));
//   }
//   auto parent = qv::windows::process_snapshot_entry(pid);  // one process
//
// Image paths are limited to 1024 UTF-16 units including the terminator; a
// longer path is a failure (Win32 122), never truncated. A value opened for
// the current process holds no system handle and cannot fail.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qv/io_error.h"
#include "qv/platform/process.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::windows {

using platform::WindowsError;

inline constexpr std::uint32_t kProcessQueryLimitedInformation = 0x1000;
inline constexpr std::size_t kImagePathCapacity = 1024;

struct ProcessRightsRequest {
  std::uint32_t pid = 0;
  std::vector<std::uint32_t> rights;
};

// The request with the single right PROCESS_QUERY_LIMITED_INFORMATION.
ProcessRightsRequest limited_query_rights(std::uint32_t pid);

// Why alternate_image_locations() passed over the package, a volume or a
// candidate file.
using SkippedLocation = std::variant<WindowsError, IoError>;

class WinProcess {
 public:
  static WinProcess current();
  static Result<WinProcess, WindowsError> open(std::uint32_t pid, std::uint32_t access);
  // Opens with the OR of all rights (0 for none).
  static Result<WinProcess, WindowsError> open_with_rights(ProcessRightsRequest request);

  std::uint32_t pid() const { return handle_.pid(); }
  std::uint32_t access() const { return handle_.access(); }
  bool is_current() const { return handle_.is_current(); }
  const platform::ProcessHandle& handle() const { return handle_; }

  Result<std::uint32_t, WindowsError> session_id() const;
  Result<std::string, WindowsError> image_path() const;
  // The process's identity and its image path (as image_path() gives it),
  // read together.
  Result<platform::ProcessImage, WindowsError> image() const;
  // Every place where the same packaged image is also reachable through
  // another online package volume (the part of the image path after
  // "WindowsApps/" joined to each volume's store path, kept when it is an
  // existing file). Fails only when the image path cannot be read; other
  // failures shorten the list, each handed to `skipped` when given.
  Result<std::vector<std::string>, WindowsError> alternate_image_locations(
      bool include_own_path, std::vector<SkippedLocation>* skipped = nullptr) const;
  // The same for `image`, the image path the caller has just read from this
  // process, which spares reading it again; cannot fail.
  std::vector<std::string> alternate_image_locations(
      const std::string& image, bool include_own_path,
      std::vector<SkippedLocation>* skipped = nullptr) const;

 private:
  explicit WinProcess(platform::ProcessHandle h) : handle_(std::move(h)) {}
  platform::ProcessHandle handle_;
};

Result<std::uint32_t, WindowsError> session_id_of_pid(std::uint32_t pid);
Result<std::string, WindowsError> current_process_image_path();
// For callers without a failure path: the image path, or the path the
// process was started as when the query fails.
std::string require_current_process_image_path();

// The package full name of a process; nullopt when it has no package identity.
Result<std::optional<std::string>, WindowsError> process_package_full_name(
    const WinProcess& process);

// One entry of the process list.
struct ProcessEntry {
  std::uint32_t process_id = 0;
  std::uint32_t parent_process_id = 0;
  std::array<char, 260> exe_file{};  // NUL-terminated unless all 260 bytes are used
};

class ProcessListCursor {
 public:
  ProcessListCursor() = default;
  // A walk over the processes whose executable file name is `exe_name`
  // (ASCII case ignored): what a full walk that skips the others yields.
  explicit ProcessListCursor(std::string exe_name) : exe_name_(std::move(exe_name)) {}
  bool started() const { return started_; }
  // Why no snapshot could be taken, once process_snapshot_next() met it.
  const std::optional<WindowsError>& failure() const { return failure_; }

 private:
  friend std::optional<ProcessEntry> process_snapshot_next(ProcessListCursor& cursor);

  bool started_ = false;
  std::optional<WindowsError> failure_;
  std::optional<std::string> exe_name_;
  std::vector<platform::ProcessEntry> snapshot_;
  std::size_t next_ = 0;
};

// The next entry; nullopt at the end of the list or when no snapshot could be
// taken (then the cursor's failure() says why).
std::optional<ProcessEntry> process_snapshot_next(ProcessListCursor& cursor);

// The entry a walk yields for `pid`, found without walking the others;
// nothing when a walk yields none for it; fails when no snapshot could be taken.
Result<std::optional<ProcessEntry>, WindowsError> process_snapshot_entry(std::uint32_t pid);

// The executable file name of an entry, up to its first NUL (all 260 bytes
// when there is none), invalid UTF-8 replaced.
std::string process_entry_exe_name(const ProcessEntry& entry);

// Path equality of the services: component by component, repeated separators
// and "." components ignored, the drive letter of a prefix ("C:") compared
// without regard to case and every other component byte for byte.
bool path_equal(std::string_view a, std::string_view b);

}  // namespace qv::windows
