#include "qv/platform/pipe.h"

#include <windows.h>
// windows.h first: the security and NT declarations build on it.
#include <sddl.h>
#include <winternl.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/windows/overlapped_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "internal_win.h"
#include "qv/text.h"
#include "qv/thread_object.h"

namespace qv::platform {

namespace {

constexpr std::string_view kPrefix = R"(\\.\pipe\)";
constexpr DWORD kBufferSize = 64 * 1024;
// A named-pipe name is at most 256 characters.
constexpr std::size_t kMaxNameChars = 256;

Result<std::wstring, WindowsError> checked_name(std::string_view pipe_name) {
  if (pipe_name.size() <= kPrefix.size() ||
      !qv::equals_ignoring_ascii_case(pipe_name.substr(0, kPrefix.size()), kPrefix)) {
    return Err(WindowsError::from_win32(win32::kInvalidName));
  }
  std::string_view name = pipe_name.substr(kPrefix.size());
  if (name.find('\0') != std::string_view::npos) {
    return Err(WindowsError::from_win32(win32::kInvalidName));
  }
  auto wide = internal::widen_strict(pipe_name);
  if (!wide) return Err(WindowsError::from_win32(win32::kInvalidName));
  if (wide->size() > kMaxNameChars)
    return Err(WindowsError::from_win32(win32::kFilenameExcedRange));
  return std::move(*wide);
}

WindowsError windows_error_from(const std::error_code& ec) {
  if (ec == asio::error::eof) return WindowsError::from_win32(win32::kBrokenPipe);
  return WindowsError::from_win32(static_cast<std::uint32_t>(ec.value()));
}

// Only this user (and the system) may open the pipe: a protected DACL with
// the user's SID from the process token, so no other account on the machine
// can connect, not even the read access the default DACL grants everyone.
class PrivateSecurity {
 public:
  PrivateSecurity() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buf(size);
    if (size && GetTokenInformation(token, TokenUser, buf.data(), size, &size)) {
      LPWSTR sid_text = nullptr;
      if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &sid_text)) {
        std::wstring sddl = L"D:P(A;;GA;;;SY)(A;;GA;;;" + std::wstring(sid_text) + L")";
        LocalFree(sid_text);
        ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                             &descriptor_, nullptr);
      }
    }
    CloseHandle(token);
  }
  ~PrivateSecurity() {
    if (descriptor_) LocalFree(descriptor_);
  }
  PrivateSecurity(const PrivateSecurity&) = delete;
  PrivateSecurity& operator=(const PrivateSecurity&) = delete;
  bool ok() const { return descriptor_ != nullptr; }
  SECURITY_ATTRIBUTES attributes() {
    return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE};
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

Result<internal::Handle, WindowsError> new_instance(const std::wstring& name, bool first) {
  PrivateSecurity security;
  if (!security.ok()) return Err(internal::last_error());
  SECURITY_ATTRIBUTES sa = security.attributes();
  DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
  // The first instance must be new: a name another server already serves is
  // refused (Win32 5), so nobody can sit behind someone else's pipe.
  if (first) open_mode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
  internal::Handle h(
      CreateNamedPipeW(name.c_str(), open_mode,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                       PIPE_UNLIMITED_INSTANCES, kBufferSize, kBufferSize, 0, &sa));
  if (!h) return Err(internal::last_error());
  return h;
}

}  // namespace

struct PipeListener::Impl {
  asio::any_io_executor executor;
  std::string name;
  std::wstring wide_name;
  std::mutex mutex;
  // An instance that exists but waits for no client yet, so that the name
  // stays served between two accepts.
  internal::Handle spare;
  // Set when the listener goes: blocking accepts stop waiting.
  internal::Handle closed{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  std::vector<std::weak_ptr<PipeStream>> pending;

  // The instance for the next client, with a new spare made in its place.
  Result<internal::Handle, WindowsError> take_instance() {
    std::lock_guard lock(mutex);
    internal::Handle next;
    if (spare)
      next = std::move(spare);
    else {
      QV_ASSIGN_OR_RETURN(next, new_instance(wide_name, false));
    }
    auto replacement = new_instance(wide_name, false);
    if (replacement) spare = std::move(*replacement);
    return next;
  }
};

PipeListener::PipeListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PipeListener::PipeListener(PipeListener&&) noexcept = default;
PipeListener& PipeListener::operator=(PipeListener&&) noexcept = default;
PipeListener::~PipeListener() {
  if (!impl_) return;
  impl_->alive->store(false);
  SetEvent(impl_->closed.get());
  std::lock_guard lock(impl_->mutex);
  for (auto& weak : impl_->pending) {
    if (auto stream = weak.lock()) {
      std::error_code ignored;
      stream->cancel(ignored);
    }
  }
}

Result<PipeListener, WindowsError> PipeListener::create(const asio::any_io_executor& executor,
                                                        std::string_view pipe_name) {
  QV_ASSIGN_OR_RETURN(std::wstring wide, checked_name(pipe_name));
  QV_ASSIGN_OR_RETURN(internal::Handle first, new_instance(wide, true));
  auto impl = std::make_unique<Impl>();
  impl->executor = executor;
  impl->name = std::string(pipe_name);
  impl->wide_name = std::move(wide);
  impl->spare = std::move(first);
  return PipeListener(std::move(impl));
}

Result<PipeStream, WindowsError> PipeListener::accept() {
  QV_ASSIGN_OR_RETURN(internal::Handle instance, impl_->take_instance());
  internal::Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return Err(internal::last_error());
  OVERLAPPED ov{};
  ov.hEvent = event.get();
  if (!ConnectNamedPipe(instance.get(), &ov)) {
    DWORD err = GetLastError();
    if (err == ERROR_IO_PENDING) {
      HANDLE waits[] = {event.get(), impl_->closed.get()};
      DWORD w = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      if (w != WAIT_OBJECT_0) {
        CancelIoEx(instance.get(), &ov);
        DWORD ignored = 0;
        GetOverlappedResult(instance.get(), &ov, &ignored, TRUE);
        return Err(WindowsError::from_win32(ERROR_OPERATION_ABORTED));
      }
      DWORD ignored = 0;
      if (!GetOverlappedResult(instance.get(), &ov, &ignored, FALSE)) {
        return Err(internal::last_error());
      }
    } else if (err != ERROR_PIPE_CONNECTED) {
      return Err(WindowsError::from_win32(err));
    }
  }
  PipeStream stream(impl_->executor);
  std::error_code ec;
  HANDLE raw = instance.release();
  stream.assign(raw, ec);
  if (ec) {
    CloseHandle(raw);
    return Err(windows_error_from(ec));
  }
  return stream;
}

void PipeListener::async_accept(std::function<void(std::error_code, PipeStream)> handler) {
  auto instance = impl_->take_instance();
  if (!instance) {
    const std::error_code ec(static_cast<int>(instance.error().code & 0xFFFF),
                             std::system_category());
    asio::post(impl_->executor, [handler = std::move(handler), ec, ex = impl_->executor] {
      handler(ec, PipeStream(ex));
    });
    return;
  }
  auto stream = std::make_shared<PipeStream>(impl_->executor);
  std::error_code ec;
  internal::Handle owned = std::move(*instance);
  HANDLE raw = owned.release();
  stream->assign(raw, ec);
  if (ec) {
    CloseHandle(raw);
    asio::post(impl_->executor, [handler = std::move(handler), ec, ex = impl_->executor] {
      handler(ec, PipeStream(ex));
    });
    return;
  }
  {
    std::lock_guard lock(impl_->mutex);
    std::erase_if(impl_->pending, [](auto& w) { return w.expired(); });
    impl_->pending.push_back(stream);
  }
  asio::windows::overlapped_ptr op(impl_->executor,
                                   [handler = std::move(handler), stream, alive = impl_->alive](
                                       std::error_code ec, std::size_t) mutable {
                                     if (!ec && !alive->load()) ec = asio::error::operation_aborted;
                                     if (ec) {
                                       std::error_code ignored;
                                       stream->close(ignored);
                                     }
                                     handler(ec, std::move(*stream));
                                   });
  if (ConnectNamedPipe(stream->native_handle(), op.get())) {
    op.complete(std::error_code(), 0);
    return;
  }
  DWORD err = GetLastError();
  if (err == ERROR_IO_PENDING) {
    op.release();
  } else if (err == ERROR_PIPE_CONNECTED) {
    op.complete(std::error_code(), 0);
  } else {
    op.complete(std::error_code(static_cast<int>(err), asio::error::get_system_category()), 0);
  }
}

const asio::any_io_executor& PipeListener::get_executor() const { return impl_->executor; }

const std::string& PipeListener::pipe_name() const { return impl_->name; }

namespace {

// An overlapped handle is bound to one completion port for good unless the
// binding is replaced (FileReplaceCompletionInformation, class 61).
struct CompletionInformation {
  HANDLE port;
  PVOID key;
};
using SetInformationFile = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, PVOID, ULONG, int);

bool unbind_completion_port(HANDLE h) {
  static const auto set = reinterpret_cast<SetInformationFile>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetInformationFile")));
  if (!set) return false;
  IO_STATUS_BLOCK io{};
  CompletionInformation info{nullptr, nullptr};
  return set(h, &io, &info, sizeof info, 61) >= 0;
}

}  // namespace

PipeStream move_pipe_to(PipeStream stream, const asio::any_io_executor& executor) {
  // On the same context the binding already fits.
  if (&asio::query(stream.get_executor(), asio::execution::context) ==
      &asio::query(executor, asio::execution::context)) {
    return stream;
  }
  PipeStream moved(executor);
  if (!stream.is_open()) return moved;
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), stream.native_handle(), GetCurrentProcess(), &copy, 0,
                       FALSE, DUPLICATE_SAME_ACCESS)) {
    return moved;
  }
  std::error_code ignored;
  stream.close(ignored);
  if (!unbind_completion_port(copy)) {
    CloseHandle(copy);
    return moved;
  }
  std::error_code ec;
  moved.assign(copy, ec);
  if (ec) CloseHandle(copy);
  return moved;
}

Status<WindowsError> connect_pipe(PipeStream& pipe, std::string_view pipe_name) {
  QV_ASSIGN_OR_RETURN(std::wstring wide, checked_name(pipe_name));
  // The server may identify this client but never act in its name.
  internal::Handle h(
      CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  if (!h) return Err(internal::last_error());
  std::error_code ec;
  HANDLE raw = h.release();
  pipe.assign(raw, ec);
  if (ec) {
    CloseHandle(raw);
    return Err(windows_error_from(ec));
  }
  return {};
}

// An overlapped handle is waited on through an Asio stream; the thread's own
// context is never run, only blocking calls are made on it.
struct BlockingPipe::Impl {
  struct Context {
    asio::io_context io;
  };
  static asio::io_context& context() { return thread_object<Context>().io; }
  PipeStream stream{context()};
};

BlockingPipe::BlockingPipe(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BlockingPipe::BlockingPipe(BlockingPipe&&) noexcept = default;
BlockingPipe& BlockingPipe::operator=(BlockingPipe&&) noexcept = default;
BlockingPipe::~BlockingPipe() = default;

Result<BlockingPipe, WindowsError> BlockingPipe::connect(std::string_view pipe_name) {
  auto impl = std::make_unique<Impl>();
  QV_TRY(connect_pipe(impl->stream, pipe_name));
  return BlockingPipe(std::move(impl));
}

PipeHandle BlockingPipe::native_handle() const { return impl_->stream.native_handle(); }

// The accepted instance stays with the listener's context: a handle is bound
// to one completion port for good.
Result<BlockingPipe, WindowsError> PipeListener::accept_blocking() {
  QV_ASSIGN_OR_RETURN(PipeStream stream, accept());
  return BlockingPipe(std::make_unique<BlockingPipe::Impl>(BlockingPipe::Impl{std::move(stream)}));
}

std::size_t BlockingPipe::write_some(std::span<const asio::const_buffer> pieces,
                                     std::error_code& ec) {
  return impl_->stream.write_some(pieces, ec);
}

std::size_t BlockingPipe::read_some(asio::mutable_buffer into, std::error_code& ec) {
  const std::size_t n = impl_->stream.read_some(into, ec);
  // The end of the pipe reads as no bytes, as on the other back end.
  if (ec == asio::error::eof || ec == asio::error::broken_pipe) ec.clear();
  return n;
}

Result<std::uint32_t, WindowsError> pipe_server_process_id(PipeHandle pipe) {
  ULONG pid = 0;
  if (!GetNamedPipeServerProcessId(pipe, &pid)) return Err(internal::last_error());
  return static_cast<std::uint32_t>(pid);
}

Result<std::uint32_t, WindowsError> pipe_client_process_id(PipeStream& pipe) {
  ULONG pid = 0;
  if (!GetNamedPipeClientProcessId(pipe.native_handle(), &pid)) return Err(internal::last_error());
  return static_cast<std::uint32_t>(pid);
}

namespace {

// FILE_PIPE_LOCAL_INFORMATION, the answer of NtQueryInformationFile's
// FilePipeLocalInformation class for one end of a pipe.
struct PipeLocalInformation {
  ULONG type, configuration, maximum_instances, current_instances, inbound_quota,
      read_data_available, outbound_quota, write_quota_available, state, end;
};
constexpr auto kFilePipeLocalInformation = static_cast<FILE_INFORMATION_CLASS>(24);
constexpr ULONG kPipeConnectedState = 3;

WindowsError not_held(const char* why) {
  return WindowsError::from_win32(win32::kAccessDenied).with_description(why);
}

// Whether the server end of this connection is still open. Once the server
// has closed its handle the client's end is in the closing state, even while
// the server's last bytes wait unread (a zero-byte PeekNamedPipe still
// succeeds then); a disconnected instance fails the query outright.
Status<WindowsError> server_end_open(HANDLE pipe) {
  IO_STATUS_BLOCK io{};
  PipeLocalInformation info{};
  const NTSTATUS status =
      NtQueryInformationFile(pipe, &io, &info, sizeof info, kFilePipeLocalInformation);
  if (status == static_cast<NTSTATUS>(0xC00000B0L)) {  // STATUS_PIPE_DISCONNECTED
    return Err(not_held("the server end has disconnected"));
  }
  if (status < 0) return Err(WindowsError::from_win32(RtlNtStatusToDosError(status)));
  if (info.state != kPipeConnectedState) return Err(not_held("the server end has closed"));
  return {};
}

}  // namespace

// The system names the process that created the instance the client reached;
// the instance's state tells whether its server end is still open. Nothing
// is read from the connection, so no byte of a refused server is taken.
Status<WindowsError> verify_pipe_server_end(PipeHandle pipe, const ProcessHandle& server) {
  QV_ASSIGN_OR_RETURN(std::uint32_t pid, pipe_server_process_id(pipe));
  if (pid != server.pid()) return Err(not_held("another process holds the server end"));
  // The id stays with the instance after its server end has gone; the state
  // is the one at the end of the check.
  return server_end_open(pipe);
}

}  // namespace qv::platform

namespace qv::platform {

// A read of zero bytes completes once bytes have arrived, taking none of
// them, and fails once the pipe has ended or its I/O is cancelled
// (shutdown_pipe). The event's low bit keeps the completion off the port
// that the stream's context bound the handle to.
namespace {

void wait_handle_readable(HANDLE pipe) {
  internal::Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return;
  OVERLAPPED ov{};
  ov.hEvent = reinterpret_cast<HANDLE>(reinterpret_cast<std::uintptr_t>(event.get()) | 1);
  char none = 0;
  if (ReadFile(pipe, &none, 0, nullptr, &ov)) return;
  if (GetLastError() != ERROR_IO_PENDING) return;
  WaitForSingleObject(event.get(), INFINITE);
  DWORD ignored = 0;
  GetOverlappedResult(pipe, &ov, &ignored, FALSE);
}

}  // namespace

void wait_pipe_readable(PipeStream& pipe) { wait_handle_readable(pipe.native_handle()); }

void wait_pipe_readable(BlockingPipe& pipe) { wait_handle_readable(pipe.native_handle()); }

// Its writes are overlapped: they complete through the port, as Asio's do.
std::size_t write_pipe_at_once(PipeStream&, asio::const_buffer) { return 0; }

void end_pipe_writes(PipeStream& pipe) {
  FlushFileBuffers(pipe.native_handle());
  DWORD flags = 0;
  if (GetNamedPipeInfo(pipe.native_handle(), &flags, nullptr, nullptr, nullptr) &&
      (flags & PIPE_SERVER_END)) {
    DisconnectNamedPipe(pipe.native_handle());
  }
}

// Cancels the I/O of every thread on the handle; a call started afterwards
// waits as usual.
void shutdown_pipe(PipeStream& pipe) { CancelIoEx(pipe.native_handle(), nullptr); }

}  // namespace qv::platform
