// File: qv/platform/process.h
//
// Processes as the Windows services see them: a handle opened by id, the full
// path of the image, the login session, the parent and the process list.
//
//   auto self = qv::platform::ProcessHandle::current();
//   auto path = qv::platform::process_image_path(self);       // "/opt/app/bin/x"
//   auto sid = qv::platform::process_session_id(self.pid());   // login session
//   for (auto& e : *qv::platform::process_list()) use(e.process_id, e.exe_name);
//
// The session is the login (audit) session that every process of one login
// shares, not the terminal session: a browser and the desktop application
// started from one login have the same value. A machine without login
// sessions reports one value for all processes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/platform/file.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

inline constexpr std::uint32_t kProcessQueryLimitedInformation = 0x1000;

// An open process. The current process is held without a system handle and
// never fails to open; another process is held by a process descriptor, so
// its id cannot be reused under the handle.
class ProcessHandle {
 public:
  static ProcessHandle current();
  // Fails with Win32 87 when no such process exists, 5 when it may not be opened.
  static Result<ProcessHandle, WindowsError> open(std::uint32_t pid, std::uint32_t access);

  ProcessHandle(ProcessHandle&& other) noexcept;
  ProcessHandle& operator=(ProcessHandle&& other) noexcept;
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;
  ~ProcessHandle();

  std::uint32_t pid() const { return pid_; }
  std::uint32_t access() const { return access_; }
  bool is_current() const { return fd_ < 0 && current_; }
  // True while the process behind the handle has not exited.
  bool is_alive() const;
  // Whether a system handle is held (never for the current process).
  bool holds_system_handle() const { return fd_ >= 0; }

 private:
  ProcessHandle(std::uint32_t pid, std::uint32_t access, int fd, bool current)
      : pid_(pid), access_(access), fd_(fd), current_(current) {}
  std::uint32_t pid_;
  std::uint32_t access_;
  int fd_;
  bool current_;
};

std::uint32_t current_process_id();
// The name this process was started as (its first argument), for callers
// that need some path when the image path cannot be read.
std::string current_process_start_name();

// The absolute path of the process's executable image. A process whose image
// file was removed or replaced after it started fails with Win32 2.
Result<std::string, WindowsError> process_image_path(const ProcessHandle& process);

// Identity of the file behind a process image: the executable that runs, not
// whatever now sits at its path.
Result<FileIdentity, WindowsError> process_image_identity(const ProcessHandle& process);

// What tells a running process from every other, now or later: its id with
// its start time (an id is reused, the pair is not), and the stamp of the
// image file it runs.
struct ProcessIdentity {
  std::uint32_t pid = 0;
  std::uint64_t start_time = 0;  // opaque: compared, never interpreted
  FileStamp image;
  friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};
Result<ProcessIdentity, WindowsError> process_identity(const ProcessHandle& process);

// The login session of a process id; Win32 87 when there is no such process.
Result<std::uint32_t, WindowsError> process_session_id(std::uint32_t pid);

Result<std::uint32_t, WindowsError> process_parent_id(std::uint32_t pid);

struct ProcessEntry {
  std::uint32_t process_id = 0;
  std::uint32_t parent_process_id = 0;
  std::string exe_name;  // file name of the image (or the command name)
};
// A snapshot of all processes, in ascending id order.
Result<std::vector<ProcessEntry>, WindowsError> process_list();

}  // namespace qv::platform
