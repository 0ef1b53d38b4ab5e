#include "qv/platform/process.h"

#include <windows.h>
// windows.h first: the tool-help and shell declarations build on it.
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <vector>

#include "internal_win.h"
#include "process_internal.h"
#include "qv/text.h"

namespace qv::platform {

namespace {

constexpr DWORD kImagePathChars = kImagePathCapacity;
constexpr DWORD kStillActive = 259;

// Detached from this process's console and group, out of any job it runs
// in (where the job allows it), without its error mode.
constexpr DWORD kDetachedFlags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP |
                                 CREATE_BREAKAWAY_FROM_JOB | CREATE_DEFAULT_ERROR_MODE |
                                 CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;

// One argument quoted so that the C runtime's parser gives it back as it
// was: backslashes count only before a quote.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      line.append(backslashes * 2 + 1, L'\\');
    else
      line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

Result<FileStamp, WindowsError> image_stamp(const ProcessHandle& process) {
  QV_ASSIGN_OR_RETURN(std::string path, system_image_path(process));
  QV_ASSIGN_OR_RETURN(File file, File::open_for_attributes(path));
  return file.stamp();
}

}  // namespace

ProcessHandle ProcessHandle::current() {
  return ProcessHandle(current_process_id(), PROCESS_ALL_ACCESS, OwnedHandle(), true);
}

Result<ProcessHandle, WindowsError> ProcessHandle::open(std::uint32_t pid, std::uint32_t access) {
  if (pid == current_process_id()) return current();
  internal::Handle h(OpenProcess(access, FALSE, pid));
  if (!h) return Err(internal::last_error());
  return ProcessHandle(pid, access, std::move(h).take(), false);
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept = default;
ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept = default;
ProcessHandle::~ProcessHandle() = default;

bool ProcessHandle::is_alive() const {
  if (current_ && !handle_) return true;
  if (!handle_) return false;
  DWORD code = 0;
  if (!GetExitCodeProcess(HandleAccess::get(handle_), &code)) return false;
  if (code != kStillActive) return false;
  // An exit code of 259 is ambiguous; a handle that may wait tells for sure.
  DWORD w = WaitForSingleObject(HandleAccess::get(handle_), 0);
  return w != WAIT_OBJECT_0;
}

// The current process is its pseudo-handle, which is never closed.
HANDLE ProcessAccess::get(const ProcessHandle& process) {
  if (process.is_current()) return GetCurrentProcess();
  return HandleAccess::get(process.handle_);
}

Result<StartedProcess, IoError> StartedProcess::start_detached(
    std::string_view path, const std::vector<std::string>& args) {
  auto fail = [](DWORD err) { return Err(io_error_from(WindowsError::from_win32(err))); };
  auto program = internal::widen_strict(path);
  if (!program) return Err(io_error_from(program.error()));
  std::wstring line;
  append_quoted(line, *program);
  for (const std::string& a : args) {
    line += L' ';
    append_quoted(line, internal::widen(a));
  }

  // The standard streams go to the null device; that handle is the only
  // one the child inherits, named in the attribute list.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  internal::Handle null_in(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                       0, nullptr));
  if (!null_in) return fail(GetLastError());
  HANDLE inherited[] = {null_in.get()};

  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attrs, 1, 0, &size)) return fail(GetLastError());
  struct Cleanup {
    LPPROC_THREAD_ATTRIBUTE_LIST a;
    ~Cleanup() { DeleteProcThreadAttributeList(a); }
  } cleanup{attrs};
  if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 sizeof inherited, nullptr, nullptr)) {
    return fail(GetLastError());
  }

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = null_in.get();
  si.StartupInfo.hStdOutput = null_in.get();
  si.StartupInfo.hStdError = null_in.get();
  si.lpAttributeList = attrs;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program->c_str(), line.data(), nullptr, nullptr, TRUE, kDetachedFlags,
                      nullptr, nullptr, &si.StartupInfo, &pi)) {
    // A job that forbids breakaway refuses the flag (5); the process then
    // starts inside the job, which is better than not starting at all.
    if (GetLastError() != ERROR_ACCESS_DENIED ||
        !CreateProcessW(program->c_str(), line.data(), nullptr, nullptr, TRUE,
                        kDetachedFlags & ~DWORD{CREATE_BREAKAWAY_FROM_JOB}, nullptr, nullptr,
                        &si.StartupInfo, &pi)) {
      return fail(GetLastError());
    }
  }
  CloseHandle(pi.hThread);
  return StartedProcess(
      ProcessHandle(pi.dwProcessId, PROCESS_ALL_ACCESS, HandleAccess::adopt(pi.hProcess), false));
}

StartedProcess::Status StartedProcess::status_now() {
  if (exit_code_) return {State::kExited, *exit_code_};
  HANDLE h = ProcessAccess::get(process_);
  DWORD w = WaitForSingleObject(h, 0);
  if (w == WAIT_TIMEOUT) return {State::kRunning, 0};
  if (w != WAIT_OBJECT_0) return {State::kUnknown, 0, internal::last_error()};
  DWORD code = 0;
  if (!GetExitCodeProcess(h, &code)) return {State::kUnknown, 0, internal::last_error()};
  exit_code_ = static_cast<int>(code);
  return {State::kExited, *exit_code_};
}

std::uint32_t current_process_id() { return GetCurrentProcessId(); }

std::string current_process_start_name() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return {};
  std::string out = argc > 0 ? internal::narrow(argv[0]) : std::string();
  LocalFree(argv);
  return out;
}

Result<std::string, WindowsError> system_image_path(const ProcessHandle& process) {
  std::vector<wchar_t> buf(kImagePathChars, L'\0');
  DWORD size = kImagePathChars;
  if (!QueryFullProcessImageNameW(ProcessAccess::get(process), 0, buf.data(), &size)) {
    return Err(internal::last_error());
  }
  return internal::narrow(std::wstring_view(buf.data(), size));
}

Result<FileIdentity, WindowsError> process_image_identity(const ProcessHandle& process) {
  QV_ASSIGN_OR_RETURN(FileStamp stamp, image_stamp(process));
  return stamp.identity;
}

Result<ProcessIdentity, WindowsError> process_identity(const ProcessHandle& process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(ProcessAccess::get(process), &created, &exited, &kernel, &user)) {
    return Err(internal::last_error());
  }
  QV_ASSIGN_OR_RETURN(FileStamp image, image_stamp(process));
  const std::uint64_t start =
      (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  return ProcessIdentity{process.pid(), start, image};
}

Result<ProcessImage, WindowsError> system_process_image(const ProcessHandle& process) {
  QV_ASSIGN_OR_RETURN(auto identity, process_identity(process));
  QV_ASSIGN_OR_RETURN(auto path, system_image_path(process));
  return ProcessImage{std::move(identity), std::move(path)};
}

Result<std::uint32_t, WindowsError> process_session_id(std::uint32_t pid) {
  DWORD session = 0;
  if (!ProcessIdToSessionId(pid, &session)) return Err(internal::last_error());
  return static_cast<std::uint32_t>(session);
}

// The open process keeps its id, so the id's session is the process's.
Result<std::uint32_t, WindowsError> process_session_id(const ProcessHandle& process) {
  return process_session_id(process.pid());
}

namespace {

// A tool-help snapshot of the processes, closed when it goes.
struct Snapshot {
  internal::Handle handle;
  PROCESSENTRY32W entry{};
};

Result<Snapshot, WindowsError> first_process() {
  Snapshot s;
  s.handle = internal::Handle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!s.handle) return Err(internal::last_error());
  s.entry.dwSize = sizeof(PROCESSENTRY32W);
  if (!Process32FirstW(s.handle.get(), &s.entry)) return Err(internal::last_error());
  return s;
}

// The wide record: the ANSI one loses every character outside the code page.
std::string exe_name_of(const PROCESSENTRY32W& entry) {
  const wchar_t* begin = entry.szExeFile;
  const wchar_t* end = std::find(begin, begin + std::size(entry.szExeFile), L'\0');
  return internal::narrow(std::wstring_view(begin, static_cast<std::size_t>(end - begin)));
}

}  // namespace

Result<std::vector<ProcessEntry>, WindowsError> process_list() {
  QV_ASSIGN_OR_RETURN(Snapshot s, first_process());
  std::vector<ProcessEntry> out;
  do {
    out.push_back(
        ProcessEntry{s.entry.th32ProcessID, s.entry.th32ParentProcessID, exe_name_of(s.entry)});
  } while (Process32NextW(s.handle.get(), &s.entry));
  std::sort(out.begin(), out.end(), [](const ProcessEntry& a, const ProcessEntry& b) {
    return a.process_id < b.process_id;
  });
  return out;
}

// Windows has no lookup of one process's entry: the snapshot is walked, and
// stops at the one asked for.
Result<std::optional<ProcessEntry>, WindowsError> process_entry(std::uint32_t pid) {
  QV_ASSIGN_OR_RETURN(Snapshot s, first_process());
  do {
    if (s.entry.th32ProcessID == pid) {
      return std::optional<ProcessEntry>(
          ProcessEntry{s.entry.th32ProcessID, s.entry.th32ParentProcessID, exe_name_of(s.entry)});
    }
  } while (Process32NextW(s.handle.get(), &s.entry));
  return std::optional<ProcessEntry>();
}

Result<std::vector<ProcessEntry>, WindowsError> process_list_named(std::string_view exe_name) {
  QV_ASSIGN_OR_RETURN(Snapshot s, first_process());
  std::vector<ProcessEntry> out;
  do {
    std::string name = exe_name_of(s.entry);
    if (qv::equals_ignoring_ascii_case(name, exe_name)) {
      out.push_back(
          ProcessEntry{s.entry.th32ProcessID, s.entry.th32ParentProcessID, std::move(name)});
    }
  } while (Process32NextW(s.handle.get(), &s.entry));
  std::sort(out.begin(), out.end(), [](const ProcessEntry& a, const ProcessEntry& b) {
    return a.process_id < b.process_id;
  });
  return out;
}

}  // namespace qv::platform
