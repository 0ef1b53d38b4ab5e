// File: qv/platform/process.h
//
// Processes as the Windows services see them: a handle opened by id, the full
// path of the image, the login session, the package, the places where a
// packaged image is also reachable, and the process list.
//
//   auto server = qv::platform::ProcessHandle::open(
//       pid, qv::platform::kProcessQueryLimitedInformation);
//   auto path = qv::platform::process_image_path(*server);     // "/opt/app/bin/x"
//   auto sid = qv::platform::process_session_id(server->pid()); // login session
//   for (auto& e : *qv::platform::process_list()) use(e.process_id, e.exe_name);
//   auto parent = qv::platform::process_entry(pid);  // one process, no list
//
// Image paths are limited to 1024 UTF-16 units including the terminator; a
// longer path is a failure (Win32 122), never truncated. Texts read from the
// system (paths, names) are UTF-8 with invalid sequences replaced by U+FFFD.
//
// The session is the login (audit) session that every process of one login
// shares, not the terminal session: a browser and the desktop application
// started from one login have the same value. A machine without login
// sessions reports one value for all processes.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qv/io_error.h"
#include "qv/platform/file.h"
#include "qv/platform/handle.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

inline constexpr std::uint32_t kProcessQueryLimitedInformation = 0x1000;
// UTF-16 units of an image path, its terminator included.
inline constexpr std::size_t kImagePathCapacity = 1024;

// An open process. The current process is held without a system handle and
// never fails to open; another process is held by a system handle, so its
// id cannot be reused under the handle.
class ProcessHandle {
 public:
  static ProcessHandle current();
  // Fails with Win32 87 when no such process exists, 5 when it may not be opened.
  static Result<ProcessHandle, WindowsError> open(std::uint32_t pid, std::uint32_t access);

  // Defined with the back end: inline, gcc 12 takes a moved-from optional
  // handle for uninitialised.
  ProcessHandle(ProcessHandle&& other) noexcept;
  ProcessHandle& operator=(ProcessHandle&& other) noexcept;
  ~ProcessHandle();

  std::uint32_t pid() const { return pid_; }
  std::uint32_t access() const { return access_; }
  bool is_current() const { return !handle_ && current_; }
  // True while the process behind the handle has not exited.
  bool is_alive() const;
  // Whether a system handle is held (never for the current process).
  bool holds_system_handle() const { return static_cast<bool>(handle_); }

 private:
  ProcessHandle(std::uint32_t pid, std::uint32_t access, OwnedHandle handle, bool current,
                OwnedHandle folder = {})
      : pid_(pid),
        access_(access),
        handle_(std::move(handle)),
        folder_(std::move(folder)),
        current_(current) {}
  // What some back ends read of the process once and keep with the handle
  // (POSIX: a descriptor of its session record, the inode of its process
  // descriptor), set by the first reader. A moved handle takes it along; a
  // handle moved over swaps it, so the one moved from releases the old.
  struct Kept {
    Kept() = default;
    Kept(Kept&& other) noexcept
        : record(other.record.exchange(-1)), inode(other.inode.exchange(0)) {}
    Kept& operator=(Kept&& other) noexcept {
      record = other.record.exchange(record.load());
      inode = other.inode.exchange(inode.load());
      return *this;
    }
    std::atomic<std::intptr_t> record{-1};
    std::atomic<std::uint64_t> inode{0};
  };
  std::uint32_t pid_ = 0;
  std::uint32_t access_ = 0;
  OwnedHandle handle_;
  // A second handle some back ends keep beside the first (POSIX: the
  // process's folder of process information); none on others.
  OwnedHandle folder_;
  bool current_ = false;
  mutable Kept kept_;
  friend class StartedProcess;
  friend struct ProcessAccess;  // the back end's view of the system handle
};

// A process this one started, detached from it.
class StartedProcess {
 public:
  // Starts `path` with `args` detached: in a session and process group of
  // its own, no console, the standard streams on the null device, no other
  // handle of this process inherited, default signal handling; the working
  // folder and the environment are inherited.
  static Result<StartedProcess, IoError> start_detached(std::string_view path,
                                                        const std::vector<std::string>& args);

  enum class State { kRunning, kExited, kUnknown };
  struct Status {
    State state = State::kUnknown;
    // kExited: the exit code, as the back end reports it for the way the
    // process ended.
    int exit_code = 0;
    // kUnknown: why the state could not be read.
    WindowsError error;
  };
  // Looks without waiting. Once it has exited, keeps telling its exit code.
  Status status_now();

  const ProcessHandle& handle() const { return process_; }

 private:
  explicit StartedProcess(ProcessHandle process) : process_(std::move(process)) {}
  ProcessHandle process_;
  std::optional<int> exit_code_;
};

std::uint32_t current_process_id();

// The absolute path of the process's executable image. A process whose image
// file was removed or replaced after it started fails with Win32 2; a path
// beyond kImagePathCapacity with Win32 122.
Result<std::string, WindowsError> process_image_path(const ProcessHandle& process);
Result<std::string, WindowsError> current_process_image_path();
// For callers without a failure path: the image path, or the path the
// process was started as when the query fails.
std::string require_current_process_image_path();

// The package full name of a process; nullopt for a process without package
// identity.
Result<std::optional<std::string>, WindowsError> process_package_full_name(
    const ProcessHandle& process);

// Why process_alternate_image_locations() passed over the package, a volume
// or a candidate file.
using SkippedLocation = std::variant<WindowsError, IoError>;
// Every place where the process's packaged image is also reachable through
// another online package volume (the part of the image path after
// "WindowsApps/" joined to each volume's store path, kept when it is an
// existing file). Fails only when the image path cannot be read; other
// failures shorten the list, each handed to `skipped` when given.
Result<std::vector<std::string>, WindowsError> process_alternate_image_locations(
    const ProcessHandle& process, bool include_own_path,
    std::vector<SkippedLocation>* skipped = nullptr);
// The same for `image`, the image path the caller has just read from the
// process, which spares reading it again; cannot fail.
std::vector<std::string> process_alternate_image_locations(
    const ProcessHandle& process, const std::string& image, bool include_own_path,
    std::vector<SkippedLocation>* skipped = nullptr);

// Identity of the file behind a process image: the executable that runs, not
// whatever now sits at its path.
Result<FileIdentity, WindowsError> process_image_identity(const ProcessHandle& process);

// What tells a running process from every other, now or later: its id with
// its start time, or a value of the system's that no later process with the
// id gets (an id is reused, the pair is not), and the stamp of the image
// file it runs.
struct ProcessIdentity {
  std::uint32_t pid = 0;
  std::uint64_t start_time = 0;  // opaque: compared, never interpreted
  FileStamp image;
  friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};
Result<ProcessIdentity, WindowsError> process_identity(const ProcessHandle& process);

// process_identity() and process_image_path() at once, sharing what both read.
struct ProcessImage {
  ProcessIdentity identity;
  std::string path;
};
Result<ProcessImage, WindowsError> process_image(const ProcessHandle& process);

// The login session of a process id; Win32 87 when there is no such process.
Result<std::uint32_t, WindowsError> process_session_id(std::uint32_t pid);
// The same for an open process: read from the process the handle holds.
Result<std::uint32_t, WindowsError> process_session_id(const ProcessHandle& process);

struct ProcessEntry {
  std::uint32_t process_id = 0;
  std::uint32_t parent_process_id = 0;
  // The file name of the image (or the command name), up to its first NUL.
  std::string exe_name;
};
// A snapshot of all processes, in ascending id order.
Result<std::vector<ProcessEntry>, WindowsError> process_list();
// The entry that process_list() would hold for `pid`, found without listing
// the others; nullopt when it would hold none.
Result<std::optional<ProcessEntry>, WindowsError> process_entry(std::uint32_t pid);
// The entries of process_list() whose image file name is `exe_name`, ASCII
// case ignored (the lengths equal); the others cost no more than their names.
Result<std::vector<ProcessEntry>, WindowsError> process_list_named(std::string_view exe_name);

}  // namespace qv::platform
