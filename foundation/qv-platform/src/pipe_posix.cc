#include "qv/platform/pipe.h"

#include "qv/text.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio/connect.hpp>
#include <cerrno>
#include <filesystem>

#include "internal.h"
#include "qv/platform/setup.h"

namespace qv::platform {

namespace {

constexpr std::string_view kPrefix = R"(\\.\pipe\)";

WindowsError access_denied(std::string why) {
  return WindowsError::from_win32(win32::kAccessDenied).with_description(std::move(why));
}

// The pipe directory must be a real directory of this user that nobody else
// can enter, so no other user can plant or read a socket in it.
Status<WindowsError> ensure_private_directory(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return Err(WindowsError::from_last_errno());
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return Err(WindowsError::from_last_errno());
  if (!S_ISDIR(st.st_mode)) return Err(access_denied("pipe directory is not a directory"));
  if (st.st_uid != ::geteuid()) return Err(access_denied("pipe directory has another owner"));
  if ((st.st_mode & 077) != 0) return Err(access_denied("pipe directory is not private"));
  return {};
}

// Asio opens sockets without close-on-exec; ours get it from the start, so a
// program launched meanwhile (the desktop application) inherits no connection.
template <class Socket>
void open_cloexec(Socket& socket, std::error_code& ec) {
  if (socket.is_open()) {
    if (::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC) != 0)
      ec = std::error_code(errno, std::system_category());
    return;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    ec = std::error_code(errno, std::system_category());
    return;
  }
  socket.assign(asio::local::stream_protocol(), fd, ec);
  if (ec) ::close(fd);
}

}  // namespace

WindowsError windows_error_from(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == asio::system_category() ||
      ec.category() == std::generic_category()) {
    return WindowsError::from_errno(ec.value());
  }
  if (ec == asio::error::eof) return WindowsError::from_win32(win32::kBrokenPipe);
  return WindowsError::from_win32(31).with_description(ec.message());
}

Result<std::string, WindowsError> pipe_socket_path(std::string_view pipe_name) {
  if (pipe_name.size() <= kPrefix.size() ||
      !qv::equals_ignoring_ascii_case(pipe_name.substr(0, kPrefix.size()), kPrefix)) {
    return Err(WindowsError::from_win32(win32::kInvalidName));
  }
  std::string_view name = pipe_name.substr(kPrefix.size());
  if (name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return Err(WindowsError::from_win32(win32::kInvalidName));
  }
  auto dir = pipe_directory();
  std::string path = (dir / std::string(name)).string();
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
    return Err(WindowsError::from_win32(win32::kFilenameExcedRange));
  }
  QV_TRY(ensure_private_directory(dir));
  return path;
}

Result<asio::local::stream_protocol::endpoint, WindowsError> pipe_endpoint(
    std::string_view pipe_name) {
  QV_ASSIGN_OR_RETURN(auto path, pipe_socket_path(pipe_name));
  return asio::local::stream_protocol::endpoint(path);
}

PipeListener::PipeListener(asio::local::stream_protocol::acceptor acceptor, std::string path,
                           std::uint64_t device, std::uint64_t inode)
    : acceptor_(std::move(acceptor)), path_(std::move(path)), device_(device), inode_(inode) {}

PipeListener::PipeListener(PipeListener&& o) noexcept
    : acceptor_(std::move(o.acceptor_)), path_(std::move(o.path_)), device_(o.device_),
      inode_(o.inode_) {
  o.path_.clear();
}

PipeListener& PipeListener::operator=(PipeListener&& o) noexcept {
  if (this != &o) {
    remove_socket_file();
    acceptor_ = std::move(o.acceptor_);
    path_ = std::move(o.path_);
    device_ = o.device_;
    inode_ = o.inode_;
    o.path_.clear();
  }
  return *this;
}

PipeListener::~PipeListener() { remove_socket_file(); }

void PipeListener::remove_socket_file() {
  if (path_.empty()) return;
  std::error_code ignored;
  acceptor_.close(ignored);
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == device_ &&
      static_cast<std::uint64_t>(st.st_ino) == inode_) {
    ::unlink(path_.c_str());
  }
  path_.clear();
}

Result<PipeListener, WindowsError> PipeListener::create(const asio::any_io_executor& executor,
                                                        std::string_view pipe_name) {
  QV_ASSIGN_OR_RETURN(auto path, pipe_socket_path(pipe_name));
  asio::local::stream_protocol::endpoint ep(path);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return Err(access_denied("pipe name is taken by a file"));
    // A socket file without a live server is left over from a crashed one.
    asio::local::stream_protocol::socket probe(executor);
    std::error_code ec;
    open_cloexec(probe, ec);
    if (!ec) probe.connect(ep, ec);
    if (!ec) return Err(access_denied("another server owns the pipe"));
    ::unlink(path.c_str());
  }
  asio::local::stream_protocol::acceptor acceptor(executor);
  std::error_code ec;
  open_cloexec(acceptor, ec);
  if (!ec) acceptor.bind(ep, ec);
  if (ec) {
    if (ec.value() == EADDRINUSE) return Err(access_denied("another server owns the pipe"));
    return Err(windows_error_from(ec));
  }
  ::chmod(path.c_str(), 0600);
  acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    ::unlink(path.c_str());
    return Err(windows_error_from(ec));
  }
  if (::lstat(path.c_str(), &st) != 0) return Err(WindowsError::from_last_errno());
  return PipeListener(std::move(acceptor), std::move(path), static_cast<std::uint64_t>(st.st_dev),
                      static_cast<std::uint64_t>(st.st_ino));
}

Status<WindowsError> connect_pipe(asio::local::stream_protocol::socket& socket,
                                  std::string_view pipe_name) {
  QV_ASSIGN_OR_RETURN(auto ep, pipe_endpoint(pipe_name));
  std::error_code ec;
  open_cloexec(socket, ec);
  if (!ec) socket.connect(ep, ec);
  if (ec) return Err(windows_error_from(ec));
  return {};
}

namespace {

Result<std::uint32_t, WindowsError> peer_pid(asio::local::stream_protocol::socket& socket) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    return Err(WindowsError::from_last_errno());
  }
  if (cred.pid <= 0) return Err(WindowsError::from_win32(win32::kPipeNotConnected));
  return static_cast<std::uint32_t>(cred.pid);
}

}  // namespace

Result<std::uint32_t, WindowsError> pipe_server_process_id(
    asio::local::stream_protocol::socket& socket) {
  return peer_pid(socket);
}

Result<std::uint32_t, WindowsError> pipe_client_process_id(
    asio::local::stream_protocol::socket& socket) {
  return peer_pid(socket);
}

}  // namespace qv::platform
