// Private helpers shared by the POSIX back-end files of qv-platform.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "qv/platform/file.h"
#include "qv/platform/handle.h"
#include "qv/platform/process.h"
#include "qv/platform/user_id.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

struct stat;

namespace qv::platform {

// The descriptor inside an OwnedHandle, for the POSIX back-end files.
struct HandleAccess {
  static OwnedHandle adopt(int fd) { return OwnedHandle(fd); }
  static int descriptor(const OwnedHandle& h) { return static_cast<int>(h.value_); }
  static int release(OwnedHandle& h) {
    return static_cast<int>(std::exchange(h.value_, OwnedHandle::kNone));
  }
};

// The descriptors inside a ProcessHandle (-1 where it holds none).
struct ProcessAccess {
  static int descriptor(const ProcessHandle& process) {
    return HandleAccess::descriptor(process.handle_);
  }
  // The process's /proc folder, opened with the handle: a lookup under it
  // reaches this very process, or fails once it has gone.
  static int folder(const ProcessHandle& process) {
    return HandleAccess::descriptor(process.folder_);
  }
  // A descriptor of the process's session record, -1 until the first read
  // through the folder opens it; the handle closes it.
  static std::atomic<std::intptr_t>& session_record(const ProcessHandle& process) {
    return process.kept_.record;
  }
  // The inode of the process descriptor, 0 until read.
  static std::atomic<std::uint64_t>& descriptor_inode(const ProcessHandle& process) {
    return process.kept_.inode;
  }
};

// The descriptor inside a File.
struct FileAccess {
  static int descriptor(const File& file);
  // The path the file was opened by.
  static const std::string& path(const File& file);
};

// A user of this back end is its user number, in decimal.
struct UserIdAccess {
  static UserId of_uid(unsigned uid) { return UserId(std::to_string(uid)); }
  // nullopt for a text that is not a user number.
  static std::optional<unsigned> uid_of(const UserId& user);
};

// The nearest Windows error number of an errno value (0 for 0), and the
// errors made of it: every failure of this back end carries a Windows code.
std::uint32_t win32_from_errno(int err);
WindowsError error_from_errno(int err);
// Reads errno; call immediately after the failing call.
WindowsError error_from_last_errno();
IoError io_error_from_errno(int err);

}  // namespace qv::platform

namespace qv::platform::internal {

// The stamp of a file from its status.
FileStamp stamp_of(const struct stat& st);

std::optional<std::uint32_t> real_session_id(std::uint32_t pid);
std::optional<std::uint32_t> assigned_session(std::uint32_t pid);

// A fact of the emulated machine by name ("" when absent), and its setting.
Result<std::string, WindowsError> system_fact(std::string_view name);
Status<WindowsError> set_system_fact(std::string_view name, std::string_view value);

// The home folder of a user number, from the password database.
Result<std::string, WindowsError> home_directory_of_uid(unsigned uid);

// Reads a whole small file; errno-based WindowsError on failure.
Result<std::string, WindowsError> read_small_file(const std::string& path);

// Reads a one-record file of /proc/<pid> (stat, sessionid) in one read when
// it fits, as procfs hands such a record out whole; `name` relative to the
// folder `dir` (or AT_FDCWD).
Result<std::string, WindowsError> read_proc_record(const std::string& path);
Result<std::string, WindowsError> read_proc_record_at(int dir, const char* name);

// One entry of a process's /proc folder: relative to the folder the handle
// holds, or by its full path when it holds none.
class ProcEntry {
 public:
  ProcEntry(const ProcessHandle& process, const char* leaf);
  ProcEntry(const ProcEntry&) = delete;
  ProcEntry& operator=(const ProcEntry&) = delete;
  int dir() const { return dir_; }
  const char* name() const { return name_; }
  // Whether the handle's folder is used: what is read is the process's own.
  bool pinned() const { return path_.empty(); }

 private:
  int dir_;
  std::string path_;
  const char* name_;
};

// Reads `fd` to its end; more than `cap` bytes is invalid data.
Result<std::string, WindowsError> read_all_capped(int fd, std::size_t cap);

// An OwnedHandle seen as the descriptor it holds.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : h_(HandleAccess::adopt(fd)) {}
  int get() const { return HandleAccess::descriptor(h_); }
  int release() { return HandleAccess::release(h_); }
  OwnedHandle take() && { return std::move(h_); }
  explicit operator bool() const { return static_cast<bool>(h_); }

 private:
  OwnedHandle h_;
};

}  // namespace qv::platform::internal
