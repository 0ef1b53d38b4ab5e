#include "qv/platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "internal.h"
#include "process_internal.h"
#include "qv/platform/emulation.h"
#include "qv/text.h"

extern char** environ;

namespace qv::platform {

namespace {

std::string proc_path(std::uint32_t pid, const char* leaf) {
  return "/proc/" + std::to_string(pid) + "/" + leaf;
}

bool process_exists(std::uint32_t pid) {
  struct stat st {};
  return ::stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0;
}

WindowsError no_such_process() { return WindowsError::from_win32(win32::kInvalidParameter); }

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

}  // namespace

namespace internal {

Result<std::string, WindowsError> read_small_file(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return Err(error_from_last_errno());
  return read_all_capped(fd.get(), 1u << 20);
}

Result<std::string, WindowsError> read_all_capped(int fd, std::size_t cap) {
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(error_from_last_errno());
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > cap) return Err(WindowsError::from_win32(win32::kInvalidData));
  }
  return out;
}

// The files of /proc/<pid> used here hold one short record, which procfs
// hands out whole on the first read: a read that does not fill the buffer
// has it all, and the read of the end is spared.
Result<std::string, WindowsError> read_proc_record(const std::string& path) {
  return read_proc_record_at(AT_FDCWD, path.c_str());
}

Result<std::string, WindowsError> read_proc_record_at(int dir, const char* name) {
  Fd fd(::openat(dir, name, O_RDONLY | O_CLOEXEC));
  if (!fd) return Err(error_from_last_errno());
  char buf[1024];
  ssize_t n;
  do {
    n = ::read(fd.get(), buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Err(error_from_last_errno());
  std::string out(buf, static_cast<std::size_t>(n));
  if (static_cast<std::size_t>(n) < sizeof buf) return out;
  QV_ASSIGN_OR_RETURN(auto rest, read_all_capped(fd.get(), 1u << 20));
  return out + rest;
}

ProcEntry::ProcEntry(const ProcessHandle& process, const char* leaf) {
  dir_ = ProcessAccess::folder(process);
  if (dir_ >= 0) {
    name_ = leaf;
    return;
  }
  dir_ = AT_FDCWD;
  path_ = proc_path(process.pid(), leaf);
  name_ = path_.c_str();
}

std::optional<std::uint32_t> real_session_id(std::uint32_t pid) {
  auto text = read_proc_record(proc_path(pid, "sessionid"));
  if (!text) return std::nullopt;
  return parse_u32(*text);
}

}  // namespace internal

ProcessHandle ProcessHandle::current() {
  return ProcessHandle(current_process_id(), 0x1FFFFF, OwnedHandle(), true);
}

Result<ProcessHandle, WindowsError> ProcessHandle::open(std::uint32_t pid, std::uint32_t access) {
  if (pid == current_process_id()) return current();
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return Err(no_such_process());
  internal::Fd fd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
  if (!fd) {
    if (errno == ESRCH || errno == EINVAL) return Err(no_such_process());
    return Err(error_from_last_errno());
  }
  // The folder is opened after the descriptor and kept only when the process
  // still runs after that: then it is this process's, not a later one's with
  // its id. Reads through it skip the walk from /proc and need no check that
  // the process was still the same afterwards.
  const std::string folder_path = "/proc/" + std::to_string(pid);
  internal::Fd folder(::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  pollfd p{fd.get(), POLLIN, 0};
  if (folder && ::poll(&p, 1, 0) != 0) folder = internal::Fd();
  return ProcessHandle(pid, access, std::move(fd).take(), false, std::move(folder).take());
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept = default;
ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept = default;
ProcessHandle::~ProcessHandle() {
  if (const auto record = kept_.record.load(); record >= 0) ::close(static_cast<int>(record));
}

bool ProcessHandle::is_alive() const {
  if (current_ && !handle_) return true;
  if (!handle_) return false;
  // A process descriptor becomes readable when the process exits.
  pollfd p{HandleAccess::descriptor(handle_), POLLIN, 0};
  int r = ::poll(&p, 1, 0);
  return r == 0;
}

Result<StartedProcess, IoError> StartedProcess::start_detached(
    std::string_view path, const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0)
    return Err(io_error_from_errno(rc));
  if (int rc = posix_spawnattr_init(&attr); rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return Err(io_error_from_errno(rc));
  }
  // Detached: a new session (no terminal, its own group), so that it
  // outlives whoever ends this process; default signal mask and handling.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Our standard streams may carry a peer's channel, and other descriptors
  // connections in flight, log files, whatever a library opened without
  // close-on-exec: none goes along.
  int rc = 0;
  for (int fd = 0; fd < 3 && rc == 0; ++fd)
    rc = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                          0);
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  const std::string program(path);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (rc == 0) rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Err(io_error_from_errno(rc));
  // An unreaped child keeps its id, so the descriptor names this very child.
  internal::Fd fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  return StartedProcess(
      ProcessHandle(static_cast<std::uint32_t>(pid), 0x1FFFFF, std::move(fd).take(), false));
}

StartedProcess::Status StartedProcess::status_now() {
  if (exit_code_) return {State::kExited, *exit_code_};
  int status = 0;
  const auto pid = static_cast<pid_t>(process_.pid());
  pid_t r;
  do {
    r = ::waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return {State::kRunning, 0};
  if (r != pid) return {State::kUnknown, 0, error_from_last_errno()};
  // A process ended by a signal reports 128 + its number, as a shell does.
  if (WIFEXITED(status))
    exit_code_ = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    exit_code_ = 128 + WTERMSIG(status);
  else
    return {State::kUnknown, 0, WindowsError::from_win32(win32::kInvalidData)};
  return {State::kExited, *exit_code_};
}

namespace {

// The id of this process, read once and again in a child made by fork(); 0
// until read.
std::atomic<std::uint32_t> g_own_pid{0};

void forget_own_pid() { g_own_pid.store(0, std::memory_order_relaxed); }

}  // namespace

std::uint32_t current_process_id() {
  if (const std::uint32_t known = g_own_pid.load(std::memory_order_relaxed); known != 0)
    return known;
  static const int registered = ::pthread_atfork(nullptr, nullptr, forget_own_pid);
  (void)registered;
  const auto pid = static_cast<std::uint32_t>(::getpid());
  g_own_pid.store(pid, std::memory_order_relaxed);
  return pid;
}

std::string current_process_start_name() {
  auto text = internal::read_small_file("/proc/self/cmdline");
  if (!text) return {};
  return text->substr(0, text->find('\0'));
}

namespace {

// The path of the image of `process` whose file (through its link, `exe`)
// has the status `running`. Read through the handle's folder, the path is
// the process's own; otherwise the descriptor confirms that afterwards.
Result<std::string, WindowsError> image_path_of(const ProcessHandle& process,
                                                const internal::ProcEntry& exe,
                                                const struct stat& running) {
  // Read on the stack: a path is far shorter than the longest one allowed.
  char link[PATH_MAX];
  ssize_t n = ::readlinkat(exe.dir(), exe.name(), link, sizeof link);
  if (n < 0) {
    int err = errno;
    if (!process.is_alive() || (!exe.pinned() && !process_exists(process.pid())))
      return Err(no_such_process());
    return Err(error_from_errno(err));
  }
  if (static_cast<std::size_t>(n) >= sizeof link) {
    return Err(WindowsError::from_win32(win32::kInsufficientBuffer));
  }
  link[n] = '\0';
  // The link names the file the process was started from; if that name now
  // leads elsewhere (removed or replaced), the path is no longer the image.
  struct stat at_path {};
  if (::stat(link, &at_path) != 0 || running.st_dev != at_path.st_dev ||
      running.st_ino != at_path.st_ino) {
    return Err(WindowsError::from_win32(win32::kFileNotFound));
  }
  if (!exe.pinned() && !process.is_alive()) return Err(no_such_process());
  return std::string(link, static_cast<std::size_t>(n));
}

}  // namespace

Result<std::string, WindowsError> system_image_path(const ProcessHandle& process) {
  const internal::ProcEntry exe(process, "exe");
  struct stat running {};
  if (::fstatat(exe.dir(), exe.name(), &running, 0) != 0) {
    const int err = errno;
    if (!process.is_alive() || (!exe.pinned() && !process_exists(process.pid())))
      return Err(no_such_process());
    return Err(error_from_errno(err));
  }
  return image_path_of(process, exe, running);
}

Result<FileIdentity, WindowsError> process_image_identity(const ProcessHandle& process) {
  const internal::ProcEntry exe(process, "exe");
  if (!exe.pinned() && !process.is_alive()) return Err(no_such_process());
  struct stat running {};
  if (::fstatat(exe.dir(), exe.name(), &running, 0) != 0) {
    if (!process.is_alive()) return Err(no_such_process());
    return Err(error_from_last_errno());
  }
  if (!exe.pinned() && !process.is_alive()) return Err(no_such_process());
  return internal::stamp_of(running).identity;
}

namespace {

// The fields of /proc/<pid>/stat after the command name, which may hold
// spaces and parentheses; field 3 (the state) comes first.
Result<std::vector<std::string_view>, WindowsError> stat_fields(const std::string& text) {
  auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 > text.size()) {
    return Err(WindowsError::from_win32(win32::kInvalidData));
  }
  std::vector<std::string_view> fields;
  std::string_view rest(text);
  rest.remove_prefix(close + 2);
  while (!rest.empty()) {
    auto sp = rest.find(' ');
    fields.push_back(rest.substr(0, sp));
    if (sp == std::string_view::npos) break;
    rest.remove_prefix(sp + 1);
  }
  return fields;
}

}  // namespace

namespace {

// Where process descriptors live in a file system of their own (pidfs), each
// process has an inode number no other process gets until the machine
// restarts: as good as an id with its start time, for one fstat. The kind
// of descriptor never changes while this process runs.
std::optional<std::uint64_t> process_inode(const ProcessHandle& process) {
  if (!process.holds_system_handle()) return std::nullopt;
  const int fd = ProcessAccess::descriptor(process);
  static const bool unique = [fd] {
    constexpr decltype(statfs::f_type) kPidfsMagic = 0x50494446;
    struct statfs fs {};
    return sizeof(ino_t) >= 8 && ::fstatfs(fd, &fs) == 0 && fs.f_type == kPidfsMagic;
  }();
  // The descriptor names one process for good: its inode is read once.
  std::atomic<std::uint64_t>& kept = ProcessAccess::descriptor_inode(process);
  if (const std::uint64_t known = kept.load(std::memory_order_relaxed); unique && known != 0)
    return known;
  struct stat st {};
  if (!unique || ::fstat(fd, &st) != 0) return std::nullopt;
  kept.store(static_cast<std::uint64_t>(st.st_ino), std::memory_order_relaxed);
  return static_cast<std::uint64_t>(st.st_ino);
}

// The process's start time, in clock ticks since boot.
Result<std::uint64_t, WindowsError> start_time_of(const ProcessHandle& process) {
  const internal::ProcEntry stat(process, "stat");
  auto text = internal::read_proc_record_at(stat.dir(), stat.name());
  if (!text) return Err(process.is_alive() ? text.error() : no_such_process());
  QV_ASSIGN_OR_RETURN(auto fields, stat_fields(*text));
  // Field 22, the start time, is the 20th after the command name.
  std::uint64_t start = 0;
  if (fields.size() < 20) return Err(WindowsError::from_win32(win32::kInvalidData));
  const std::string_view start_text = fields[19];
  auto [end, ec] = std::from_chars(start_text.data(), start_text.data() + start_text.size(), start);
  if (ec != std::errc() || end != start_text.data() + start_text.size()) {
    return Err(WindowsError::from_win32(win32::kInvalidData));
  }
  return start;
}

}  // namespace

namespace {

// The identity of `process`, with the status of its image file (through
// `exe`) in `running`.
Result<ProcessIdentity, WindowsError> identity_of(const ProcessHandle& process,
                                                  const internal::ProcEntry& exe,
                                                  struct stat& running) {
  // Either value tells this process from any other with its id; a process
  // seen through a descriptor is always told by the same one.
  std::uint64_t start = 0;
  if (auto inode = process_inode(process)) {
    start = *inode;
  } else {
    QV_ASSIGN_OR_RETURN(start, start_time_of(process));
  }
  if (::fstatat(exe.dir(), exe.name(), &running, 0) != 0) {
    return Err(process.is_alive() ? error_from_last_errno() : no_such_process());
  }
  // Read through the folder, or while the descriptor held the process: the
  // values are its own.
  if (!exe.pinned() && !process.is_alive()) return Err(no_such_process());
  return ProcessIdentity{process.pid(), start, internal::stamp_of(running)};
}

}  // namespace

Result<ProcessIdentity, WindowsError> process_identity(const ProcessHandle& process) {
  const internal::ProcEntry exe(process, "exe");
  struct stat running {};
  return identity_of(process, exe, running);
}

Result<ProcessImage, WindowsError> system_process_image(const ProcessHandle& process) {
  const internal::ProcEntry exe(process, "exe");
  struct stat running {};
  QV_ASSIGN_OR_RETURN(auto identity, identity_of(process, exe, running));
  // The image's status was read once for both: the path must lead to the
  // file the identity names.
  QV_ASSIGN_OR_RETURN(auto path, image_path_of(process, exe, running));
  return ProcessImage{identity, std::move(path)};
}

Result<std::uint32_t, WindowsError> process_session_id(std::uint32_t pid) {
  const bool own = pid == current_process_id();
  // The file read below fails for a process that is gone; only an assigned
  // session needs the process looked for.
  if (auto assigned = internal::assigned_session(pid)) {
    if (!own && !process_exists(pid)) return Err(no_such_process());
    return *assigned;
  }
  // A process never leaves its login session: this process's is read once.
  static std::atomic<std::int64_t> own_session{-1};
  if (own) {
    if (const std::int64_t known = own_session.load(std::memory_order_relaxed); known >= 0)
      return static_cast<std::uint32_t>(known);
  }
  auto text = internal::read_proc_record(proc_path(pid, "sessionid"));
  if (!text) {
    if (!process_exists(pid)) return Err(no_such_process());
    return Err(text.error());
  }
  auto v = parse_u32(*text);
  if (!v) return Err(WindowsError::from_win32(win32::kInvalidData));
  if (own) own_session.store(*v, std::memory_order_relaxed);
  return *v;
}

namespace {

// The session record of a process whose handle holds its folder, read
// through the descriptor the handle keeps: opened on the first read, read
// again from its start on the others (procfs words the value anew on each
// read, and fails it once the process has gone).
Result<std::string, WindowsError> read_session_record(const ProcessHandle& process) {
  std::atomic<std::intptr_t>& kept = ProcessAccess::session_record(process);
  auto fd = static_cast<int>(kept.load(std::memory_order_acquire));
  if (fd < 0) {
    internal::Fd opened(
        ::openat(ProcessAccess::folder(process), "sessionid", O_RDONLY | O_CLOEXEC));
    if (!opened) return Err(error_from_last_errno());
    std::intptr_t none = -1;
    // Another reader may have opened it meanwhile: one descriptor is kept.
    if (kept.compare_exchange_strong(none, opened.get(), std::memory_order_acq_rel)) {
      fd = opened.release();
    } else {
      fd = static_cast<int>(none);
    }
  }
  char buf[64];
  ssize_t n;
  do {
    n = ::pread(fd, buf, sizeof buf, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Err(error_from_last_errno());
  if (static_cast<std::size_t>(n) == sizeof buf)
    return Err(WindowsError::from_win32(win32::kInvalidData));
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

Result<std::uint32_t, WindowsError> process_session_id(const ProcessHandle& process) {
  const internal::ProcEntry session(process, "sessionid");
  if (!session.pinned() || process.is_current()) return process_session_id(process.pid());
  if (auto assigned = internal::assigned_session(process.pid())) {
    if (!process.is_alive()) return Err(no_such_process());
    return *assigned;
  }
  auto text = read_session_record(process);
  if (!text) return Err(process.is_alive() ? text.error() : no_such_process());
  auto v = parse_u32(*text);
  if (!v) return Err(WindowsError::from_win32(win32::kInvalidData));
  return *v;
}

namespace {

#if QV_TEST_MACHINE
// Test machines share one kernel: a process started for another machine (its
// environment selects another state directory) is not on this one, as a
// process of another computer is not in a Windows process list.
bool on_another_machine(std::uint32_t pid, const std::string& own_state_dir) {
  auto environ = internal::read_small_file(proc_path(pid, "environ"));
  if (!environ) return false;
  constexpr std::string_view kKey = "QV_PLATFORM_STATE_DIR=";
  std::string_view rest(*environ);
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    const std::string_view entry = rest.substr(0, end);
    if (entry.substr(0, kKey.size()) == kKey) return entry.substr(kKey.size()) != own_state_dir;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}
#endif

// What tells this test machine's processes from others'; nothing elsewhere.
std::string own_machine() {
#if QV_TEST_MACHINE
  return state_directory().string();
#else
  return {};
#endif
}

// The entry of one process, or nullopt when it is not listed: gone meanwhile,
// on another test machine, or (with `wanted`) of another image name. The
// name is read first: a walk for one name reads nothing else of the others.
std::optional<ProcessEntry> read_entry(std::uint32_t pid, const std::string_view* wanted,
                                       const std::string& own_state_dir) {
  ProcessEntry e;
  e.process_id = pid;
  std::string target(PATH_MAX, '\0');
  ssize_t n = ::readlink(proc_path(pid, "exe").c_str(), target.data(), target.size());
  if (n > 0 && static_cast<std::size_t>(n) < target.size()) {
    target.resize(static_cast<std::size_t>(n));
    auto slash = target.rfind('/');
    e.exe_name = exe_name_from_record(
        std::string_view(target).substr(slash == std::string::npos ? 0 : slash + 1));
  } else if (auto comm = internal::read_small_file(proc_path(pid, "comm"))) {
    std::string_view name(*comm);
    while (!name.empty() && name.back() == '\n') name.remove_suffix(1);
    e.exe_name = exe_name_from_record(name);
  }
  if (wanted != nullptr && !equals_ignoring_ascii_case(e.exe_name, *wanted)) return std::nullopt;
#if QV_TEST_MACHINE
  if (on_another_machine(pid, own_state_dir)) return std::nullopt;
#else
  (void)own_state_dir;
#endif
  auto stat = internal::read_proc_record(proc_path(pid, "stat"));
  if (!stat) return std::nullopt;  // exited meanwhile
  auto fields = stat_fields(*stat);
  // A process that has ended but is not yet reaped is not listed, as Windows
  // lists only running processes: its image and environment are gone, so it
  // would pass for a process of any test machine and fail every check.
  if (!fields || fields->size() < 2 || (*fields)[0] == "Z" || (*fields)[0] == "X") {
    return std::nullopt;
  }
  auto ppid = parse_u32((*fields)[1]);
  if (!ppid) return std::nullopt;
  e.parent_process_id = *ppid;
  return e;
}

Result<std::vector<ProcessEntry>, WindowsError> list_processes(const std::string_view* wanted) {
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return Err(error_from_last_errno());
  const std::string own_state_dir = own_machine();
  std::vector<ProcessEntry> out;
  while (dirent* d = ::readdir(dir)) {
    auto pid = parse_u32(d->d_name);
    if (!pid || *pid == 0) continue;
    if (auto e = read_entry(*pid, wanted, own_state_dir)) out.push_back(std::move(*e));
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(), [](const ProcessEntry& a, const ProcessEntry& b) {
    return a.process_id < b.process_id;
  });
  return out;
}

}  // namespace

Result<std::vector<ProcessEntry>, WindowsError> process_list() { return list_processes(nullptr); }

Result<std::vector<ProcessEntry>, WindowsError> process_list_named(std::string_view exe_name) {
  return list_processes(&exe_name);
}

Result<std::optional<ProcessEntry>, WindowsError> process_entry(std::uint32_t pid) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return std::optional<ProcessEntry>();
  return read_entry(pid, nullptr, own_machine());
}

}  // namespace qv::platform
