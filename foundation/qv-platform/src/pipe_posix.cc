#include "qv/platform/pipe.h"

#include "qv/text.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio/connect.hpp>
#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "internal.h"
#include "qv/platform/emulation.h"

namespace qv::platform {

namespace {

constexpr std::string_view kPrefix = R"(\\.\pipe\)";

WindowsError access_denied(std::string why) {
  return WindowsError::from_win32(win32::kAccessDenied).with_description(std::move(why));
}

// The mode of a file as `ls -l` puts it in octal, with what kind of file it
// is when it is not a folder.
std::string mode_text(const struct stat& st) {
  std::string text = fmt::format("mode {:04o}", st.st_mode & 07777);
  if (S_ISLNK(st.st_mode))
    text += ", a symbolic link";
  else if (!S_ISDIR(st.st_mode))
    text += ", not a folder";
  return text;
}

// The pipe directory must be a real directory of this user that nobody else
// can enter, so no other user can plant or read a socket in it. Only a server
// makes it; a client that finds none has no server to reach. A refusal names
// the folder, what it is and what to do about it.
Status<WindowsError> ensure_private_directory(const std::filesystem::path& dir, bool make,
                                              struct stat& st) {
  if (make && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    const int err = errno;
    return Err(error_from_errno(err).with_description(
        fmt::format("cannot make the pipe folder {}: {}: {}", dir.native(), std::strerror(err),
                    err == ENOENT ? "make its parent folder first"
                                  : "choose a pipe folder in a folder this user may write to")));
  }
  if (::lstat(dir.c_str(), &st) != 0) return Err(error_from_last_errno());
  if (!S_ISDIR(st.st_mode)) {
    return Err(access_denied(
        fmt::format("pipe folder {} is not a folder ({}): remove it, and a server makes it "
                    "again as a folder of this user's only (mode 0700)",
                    dir.native(), mode_text(st))));
  }
  if (st.st_uid != ::geteuid()) {
    return Err(access_denied(
        fmt::format("pipe folder {} belongs to user {}, not to this user ({}; {}): remove it, "
                    "and a server makes it again as this user's (mode 0700)",
                    dir.native(), st.st_uid, ::geteuid(), mode_text(st))));
  }
  if ((st.st_mode & 077) != 0) {
    return Err(access_denied(
        fmt::format("pipe folder {} is open to other users ({}): make it this user's only "
                    "with chmod 700 {}",
                    dir.native(), mode_text(st), dir.native())));
  }
  return {};
}

template <class Socket>
void set_cloexec(Socket& socket, std::error_code& ec) {
  if (::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC) != 0)
    ec = std::error_code(errno, std::system_category());
}

// Asio opens sockets without close-on-exec; ours get it from the start, so a
// program launched meanwhile (the desktop application) inherits no connection.
template <class Socket>
void open_cloexec(Socket& socket, std::error_code& ec) {
  if (socket.is_open()) {
    set_cloexec(socket, ec);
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

// The Windows error of an Asio or system error code.
WindowsError windows_error_from(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == asio::system_category() ||
      ec.category() == std::generic_category()) {
    return error_from_errno(ec.value());
  }
  if (ec == asio::error::eof) return WindowsError::from_win32(win32::kBrokenPipe);
  return WindowsError::from_win32(31).with_description(ec.message());
}

// Where the socket of a pipe is: its file, and the address that bind and
// connect are given. A socket address holds at most 107 bytes of path; the
// socket of a longer path is reached through the pipe folder held open, as
// /proc/self/fd/N/NAME (as systemd's connect_unix_path does), so that a pipe
// folder may be anywhere. The folder held is the one that was checked.
struct PipeSocket {
  std::string path;
  std::string address;
  internal::Fd folder;  // held while `address` goes through it
};

Result<PipeSocket, WindowsError> pipe_socket(std::string_view pipe_name, bool server) {
  if (pipe_name.size() <= kPrefix.size() ||
      !qv::equals_ignoring_ascii_case(pipe_name.substr(0, kPrefix.size()), kPrefix)) {
    return Err(WindowsError::from_win32(win32::kInvalidName));
  }
  std::string_view name = pipe_name.substr(kPrefix.size());
  if (name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return Err(WindowsError::from_win32(win32::kInvalidName));
  }
  constexpr std::size_t kMaxAddress = sizeof(sockaddr_un{}.sun_path) - 1;
  auto dir = pipe_directory();
  // Put together as text: every connection starts here.
  PipeSocket socket;
  socket.path = dir.native();
  if (!socket.path.empty() && socket.path.back() != '/') socket.path += '/';
  socket.path += name;
  // Even through the folder held open the name must fit.
  constexpr std::string_view kHeld = "/proc/self/fd/";
  if (socket.path.size() > kMaxAddress &&
      kHeld.size() + std::numeric_limits<int>::digits10 + 2 + name.size() > kMaxAddress) {
    return Err(WindowsError::from_win32(win32::kFilenameExcedRange));
  }
  struct stat st {};
  QV_TRY(ensure_private_directory(dir, server, st));
  if (socket.path.size() <= kMaxAddress) {
    socket.address = socket.path;
    return socket;
  }
  socket.folder = internal::Fd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!socket.folder) return Err(error_from_last_errno());
  struct stat held {};
  if (::fstat(socket.folder.get(), &held) != 0) return Err(error_from_last_errno());
  if (held.st_dev != st.st_dev || held.st_ino != st.st_ino) {
    return Err(
        access_denied(fmt::format("pipe folder {} changed while it was opened", dir.native())));
  }
  socket.address = fmt::format("{}{}/{}", kHeld, socket.folder.get(), name);
  return socket;
}

using Socket = asio::local::stream_protocol::socket;
using Acceptor = asio::local::stream_protocol::acceptor;

}  // namespace

struct PipeListener::Impl {
  Impl(Acceptor a, std::string n, std::string p, std::uint64_t dev, std::uint64_t ino)
      : acceptor(std::move(a)),
        executor(acceptor.get_executor()),
        name(std::move(n)),
        path(std::move(p)),
        device(dev),
        inode(ino) {}
  ~Impl() { remove_socket_file(); }
  void remove_socket_file();

  Acceptor acceptor;
  asio::any_io_executor executor;
  std::string name;
  std::string path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

PipeListener::PipeListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PipeListener::PipeListener(PipeListener&&) noexcept = default;
PipeListener& PipeListener::operator=(PipeListener&&) noexcept = default;
PipeListener::~PipeListener() = default;

void PipeListener::Impl::remove_socket_file() {
  if (path.empty()) return;
  std::error_code ignored;
  acceptor.close(ignored);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == device &&
      static_cast<std::uint64_t>(st.st_ino) == inode) {
    ::unlink(path.c_str());
  }
  path.clear();
}

// Accepted connections are close-on-exec as well (Asio accepts without the
// flag; it is set before the connection reaches its user). A descriptor is
// taken once a client is there, not while waiting for one, so a server's
// connections get the lowest numbers free when they come: where a client's
// check of the server looks first.
namespace {

Result<internal::Fd, WindowsError> accept_descriptor(int listening) {
  for (;;) {
    pollfd p{listening, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return Err(error_from_last_errno());
    }
    // The listener does not block: another thread may have taken the client.
    const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
        continue;
      return Err(error_from_last_errno());
    }
    return internal::Fd(fd);
  }
}

}  // namespace

Result<PipeStream, WindowsError> PipeListener::accept() {
  QV_ASSIGN_OR_RETURN(internal::Fd fd, accept_descriptor(impl_->acceptor.native_handle()));
  Socket client(impl_->executor);
  std::error_code ec;
  client.assign(asio::local::stream_protocol(), fd.get(), ec);
  if (ec) return Err(windows_error_from(ec));
  fd.release();
  return client;
}

void PipeListener::async_accept(std::function<void(std::error_code, PipeStream)> handler) {
  impl_->acceptor.async_accept([handler = std::move(handler)](std::error_code ec, Socket client) {
    if (!ec) set_cloexec(client, ec);
    handler(ec, std::move(client));
  });
}

const asio::any_io_executor& PipeListener::get_executor() const { return impl_->executor; }

const std::string& PipeListener::pipe_name() const { return impl_->name; }

void remove_pipe_file(std::string_view pipe_name) {
  auto at = pipe_socket(pipe_name, false);
  if (at) ::unlink(at->path.c_str());
}

PipeStream move_pipe_to(PipeStream stream, const asio::any_io_executor& executor) {
  return PipeStream(executor, asio::local::stream_protocol(), stream.release());
}

Result<PipeListener, WindowsError> PipeListener::create(const asio::any_io_executor& executor,
                                                        std::string_view pipe_name) {
  QV_ASSIGN_OR_RETURN(PipeSocket at, pipe_socket(pipe_name, true));
  std::string& path = at.path;
  asio::local::stream_protocol::endpoint ep(at.address);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return Err(access_denied("pipe name is taken by a file"));
    // A socket file without a live server is left over from a crashed one.
    Socket probe(executor);
    std::error_code ec;
    open_cloexec(probe, ec);
    if (!ec) probe.connect(ep, ec);
    if (!ec) return Err(access_denied("another server owns the pipe"));
    ::unlink(path.c_str());
  }
  Acceptor acceptor(executor);
  std::error_code ec;
  open_cloexec(acceptor, ec);
  if (!ec) acceptor.bind(ep, ec);
  if (ec) {
    if (ec.value() == EADDRINUSE) return Err(access_denied("another server owns the pipe"));
    return Err(windows_error_from(ec));
  }
  ::chmod(path.c_str(), 0600);
  acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) acceptor.native_non_blocking(true, ec);
  if (ec) {
    ::unlink(path.c_str());
    return Err(windows_error_from(ec));
  }
  if (::lstat(path.c_str(), &st) != 0) return Err(error_from_last_errno());
  return PipeListener(std::make_unique<Impl>(std::move(acceptor), std::string(pipe_name),
                                             std::move(path), static_cast<std::uint64_t>(st.st_dev),
                                             static_cast<std::uint64_t>(st.st_ino)));
}

Status<WindowsError> connect_pipe(PipeStream& socket, std::string_view pipe_name) {
  QV_ASSIGN_OR_RETURN(PipeSocket at, pipe_socket(pipe_name, false));
  std::error_code ec;
  open_cloexec(socket, ec);
  if (!ec) socket.connect(asio::local::stream_protocol::endpoint(at.address), ec);
  if (ec) return Err(windows_error_from(ec));
  return {};
}

struct BlockingPipe::Impl {
  internal::Fd fd;
};

BlockingPipe::BlockingPipe(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BlockingPipe::BlockingPipe(BlockingPipe&&) noexcept = default;
BlockingPipe& BlockingPipe::operator=(BlockingPipe&&) noexcept = default;
BlockingPipe::~BlockingPipe() = default;

Result<BlockingPipe, WindowsError> BlockingPipe::connect(std::string_view pipe_name) {
  QV_ASSIGN_OR_RETURN(PipeSocket at, pipe_socket(pipe_name, false));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was measured to fit.
  std::memcpy(address.sun_path, at.address.data(), at.address.size());
  internal::Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return Err(error_from_last_errno());
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINTR) return Err(error_from_last_errno());
    // Interrupted, the connection goes on: its outcome comes when it can be written.
    pollfd p{fd.get(), POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0)
      if (errno != EINTR) return Err(error_from_last_errno());
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0)
      return Err(error_from_last_errno());
    if (error != 0) return Err(error_from_errno(error));
  }
  return BlockingPipe(std::make_unique<Impl>(Impl{std::move(fd)}));
}

PipeHandle BlockingPipe::native_handle() const { return impl_->fd.get(); }

Result<BlockingPipe, WindowsError> PipeListener::accept_blocking() {
  QV_ASSIGN_OR_RETURN(internal::Fd fd, accept_descriptor(impl_->acceptor.native_handle()));
  return BlockingPipe(std::make_unique<BlockingPipe::Impl>(BlockingPipe::Impl{std::move(fd)}));
}

namespace {

// The bytes one transfer moved, retried when a signal interrupts it; 0 with
// `ec` set when it fails.
template <typename Transfer>
std::size_t transferred(std::error_code& ec, Transfer transfer) {
  ssize_t n;
  do {
    n = transfer();
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    ec = std::error_code(errno, asio::error::get_system_category());
    return 0;
  }
  ec.clear();
  return static_cast<std::size_t>(n);
}

}  // namespace

std::size_t BlockingPipe::write_some(std::span<const asio::const_buffer> pieces,
                                     std::error_code& ec) {
  constexpr std::size_t kMaxPieces = 8;
  iovec io[kMaxPieces];
  const std::size_t count = std::min(pieces.size(), kMaxPieces);
  for (std::size_t i = 0; i < count; ++i)
    io[i] = {const_cast<void*>(pieces[i].data()), pieces[i].size()};
  msghdr message{};
  message.msg_iov = io;
  message.msg_iovlen = count;
  // A closed peer is an error, not SIGPIPE.
  return transferred(ec, [&] { return ::sendmsg(impl_->fd.get(), &message, MSG_NOSIGNAL); });
}

std::size_t BlockingPipe::read_some(asio::mutable_buffer into, std::error_code& ec) {
  return transferred(ec, [&] { return ::recv(impl_->fd.get(), into.data(), into.size(), 0); });
}

namespace {

Result<std::uint32_t, WindowsError> peer_pid(int socket) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    return Err(error_from_last_errno());
  }
  if (cred.pid <= 0) return Err(WindowsError::from_win32(win32::kPipeNotConnected));
  return static_cast<std::uint32_t>(cred.pid);
}

}  // namespace

Result<std::uint32_t, WindowsError> pipe_server_process_id(PipeHandle socket) {
  return peer_pid(socket);
}

Result<std::uint32_t, WindowsError> pipe_client_process_id(PipeStream& socket) {
  return peer_pid(socket.native_handle());
}

namespace {

WindowsError not_the_server() {
  return access_denied("the server process does not hold this connection");
}

// The inode of the socket at the other end of the connection whose own
// socket has inode `own`; 0 while the server has not accepted it (a queued
// connection has no socket of its own yet).
Result<std::uint64_t, WindowsError> peer_socket_inode(std::uint64_t own) {
  // Opening a diagnostics socket costs more than a query on it, so each
  // thread keeps one. It goes back only after an answer was read whole, so a
  // later query never meets an earlier query's answer.
  thread_local internal::Fd kept;
  thread_local std::uint32_t seq = 0;
  internal::Fd nl = std::move(kept);
  if (!nl) nl = internal::Fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!nl) return Err(error_from_last_errno());
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.header.nlmsg_seq = ++seq;
  message.request.sdiag_family = AF_UNIX;
  message.request.udiag_states = ~0u;
  message.request.udiag_ino = static_cast<std::uint32_t>(own);
  message.request.udiag_show = UDIAG_SHOW_PEER;
  message.request.udiag_cookie[0] = message.request.udiag_cookie[1] = ~0u;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(nl.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof message)) {
    return Err(error_from_last_errno());
  }
  alignas(nlmsghdr) unsigned char buf[8192];
  ssize_t n;
  do {
    n = ::recv(nl.get(), buf, sizeof buf, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Err(error_from_last_errno());
  // NLMSG_OK and NLMSG_NEXT spelled out: the macros compare the header's
  // unsigned length with a signed count.
  const auto fits = [](const nlmsghdr* m, std::size_t left) {
    return left >= sizeof(nlmsghdr) && m->nlmsg_len >= sizeof(nlmsghdr) && m->nlmsg_len <= left;
  };
  const auto next = [](nlmsghdr* m, std::size_t& left) {
    const std::size_t step = std::min<std::size_t>(NLMSG_ALIGN(m->nlmsg_len), left);
    left -= step;
    return reinterpret_cast<nlmsghdr*>(reinterpret_cast<unsigned char*>(m) + step);
  };
  auto* h = reinterpret_cast<nlmsghdr*>(buf);
  for (std::size_t left = static_cast<std::size_t>(n); fits(h, left); h = next(h, left)) {
    if (h->nlmsg_type == NLMSG_ERROR) {
      const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
      return Err(error_from_errno(e->error < 0 ? -e->error : EPROTO));
    }
    if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_seq != seq) continue;
    const auto* found = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
    if (found->udiag_ino != own) continue;
    kept = std::move(nl);
    int attrs_len = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof *found));
    for (auto* a = reinterpret_cast<rtattr*>(const_cast<unix_diag_msg*>(found) + 1);
         RTA_OK(a, attrs_len); a = RTA_NEXT(a, attrs_len)) {
      if (a->rta_type == UNIX_DIAG_PEER && RTA_PAYLOAD(a) >= sizeof(std::uint32_t)) {
        std::uint32_t peer = 0;
        std::memcpy(&peer, RTA_DATA(a), sizeof peer);
        return static_cast<std::uint64_t>(peer);
      }
    }
    return std::uint64_t{0};
  }
  return Err(WindowsError::from_win32(win32::kPipeNotConnected));
}

// The descriptor numbers that held recent connections found in servers, with
// the servers' process ids, the newest last written: a server that serves
// one or a few connections at a time gives them the same few numbers again.
// Only where to look first; the link read decides.
constexpr std::size_t kRecentHeld = 4;
std::array<std::atomic<std::uint64_t>, kRecentHeld> g_recent_held{};
std::atomic<std::size_t> g_next_held{0};

std::uint64_t held_at(std::uint32_t pid, int fd) {
  return std::uint64_t{pid} << 32 | static_cast<std::uint32_t>(fd);
}

// Makes (pid, fd) the newest: a number found again is tried first next time,
// ahead of one a server used once (each miss costs a link read).
void remember_held(std::uint32_t pid, int fd) {
  const std::uint64_t held = held_at(pid, fd);
  const std::size_t newest = g_next_held.load(std::memory_order_relaxed);
  if (g_recent_held[(newest + kRecentHeld - 1) % kRecentHeld].load(std::memory_order_relaxed) ==
      held)
    return;
  for (auto& slot : g_recent_held) {
    std::uint64_t was = held;
    slot.compare_exchange_strong(was, 0, std::memory_order_relaxed);
  }
  const std::size_t next = g_next_held.fetch_add(1, std::memory_order_relaxed);
  g_recent_held[next % kRecentHeld].store(held, std::memory_order_relaxed);
}

// Whether the link `name` (relative to the folder `dir`, or AT_FDCWD) names
// exactly `wanted`.
bool links_to(int dir, const char* name, std::string_view wanted) {
  char target[64];
  const ssize_t len = ::readlinkat(dir, name, target, sizeof target);
  return len == static_cast<ssize_t>(wanted.size()) &&
         std::memcmp(target, wanted.data(), wanted.size()) == 0;
}

// `text` followed by the decimal `number` and a terminator, in `out`.
template <std::size_t N>
const char* with_number(char (&out)[N], std::string_view text, std::uint64_t number) {
  std::memcpy(out, text.data(), text.size());
  *std::to_chars(out + text.size(), out + N - 1, number).ptr = '\0';
  return out;
}

// The records getdents64 fills (glibc declares none): inode (8 bytes),
// offset (8), record length (2), type (1), then the name and its terminator.
constexpr std::size_t kDirentLengthAt = 16;
constexpr std::size_t kDirentNameAt = 19;

// Whether process `server` has socket inode `inode` among its open files.
// The descriptors that held recent connections are tried first, the newest
// first; failing those, the newest descriptors are looked at first: a
// connection just accepted usually holds the highest number.
Result<bool, WindowsError> holds_socket(const ProcessHandle& server, std::uint64_t inode) {
  const std::uint32_t pid = server.pid();
  char wanted_text[32] = "socket:[";
  char* wanted_end =
      std::to_chars(wanted_text + 8, wanted_text + sizeof wanted_text - 1, inode).ptr;
  *wanted_end++ = ']';
  const std::string_view wanted(wanted_text, static_cast<std::size_t>(wanted_end - wanted_text));
  // Relative to the process's folder when the handle holds one ("fd/N"),
  // else the whole path.
  const internal::ProcEntry fds(server, "fd");
  const std::string link_prefix = std::string(fds.name()) + "/";
  char link[64];
  const std::size_t newest = g_next_held.load(std::memory_order_relaxed);
  for (std::size_t k = 0; k < kRecentHeld; ++k) {
    const std::uint64_t held =
        g_recent_held[(newest + kRecentHeld - 1 - k) % kRecentHeld].load(std::memory_order_relaxed);
    if (held >> 32 != pid) continue;
    const auto fd = static_cast<std::uint32_t>(held);
    if (links_to(fds.dir(), with_number(link, link_prefix, fd), wanted)) {
      if (k != 0) remember_held(pid, static_cast<int>(fd));
      return true;
    }
  }
  internal::Fd dir(::openat(fds.dir(), fds.name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return Err(error_from_last_errno());
  // The entries are read straight into one buffer: an fd entry takes at most
  // kMaxEntry bytes, and a batch that left room for one more was the last.
  constexpr std::size_t kMaxEntry = 32;
  std::vector<char> buf(32 * 1024);
  std::vector<int> numbers;
  for (;;) {
    const long n = ::syscall(SYS_getdents64, dir.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(error_from_last_errno());
    }
    for (std::size_t at = 0; at + kDirentNameAt < static_cast<std::size_t>(n);) {
      unsigned short length = 0;
      std::memcpy(&length, buf.data() + at + kDirentLengthAt, sizeof length);
      if (length <= kDirentNameAt || at + length > static_cast<std::size_t>(n)) break;
      const char* name = buf.data() + at + kDirentNameAt;
      const char* end = static_cast<const char*>(std::memchr(name, '\0', length - kDirentNameAt));
      at += length;
      if (end == nullptr) continue;
      int number = 0;
      auto [p, ec] = std::from_chars(name, end, number);
      if (ec == std::errc() && p == end) numbers.push_back(number);
    }
    if (n == 0 || static_cast<std::size_t>(n) + kMaxEntry <= buf.size()) break;
  }
  std::sort(numbers.begin(), numbers.end(), std::greater<>());
  for (int n : numbers) {
    if (n < 0) continue;
    if (links_to(dir.get(), with_number(link, "", static_cast<std::uint32_t>(n)), wanted)) {
      remember_held(pid, n);
      return true;
    }
  }
  return false;
}

}  // namespace

Status<WindowsError> verify_pipe_server_end(PipeHandle socket, const ProcessHandle& server) {
  struct stat own {};
  if (::fstat(socket, &own) != 0) return Err(error_from_last_errno());
  if (!S_ISSOCK(own.st_mode)) return Err(WindowsError::from_win32(win32::kInvalidHandle));
  // The server accepts on its own time; a queued connection is waited for
  // with short, growing pauses, and a server that never accepts is refused.
  constexpr auto kPatience = std::chrono::seconds(5);
  // An accepted connection shows its server end a moment before the
  // accepting process has it among its descriptors; a server that does not
  // have it within this time after that is not the one.
  constexpr auto kHoldPatience = std::chrono::milliseconds(200);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::optional<std::chrono::steady_clock::time_point> hold_deadline;
  auto pause = std::chrono::microseconds(20);
  int tries = 0;
  for (;;) {
    QV_ASSIGN_OR_RETURN(std::uint64_t peer, peer_socket_inode(own.st_ino));
    if (peer != 0) {
      QV_ASSIGN_OR_RETURN(bool held, holds_socket(server, peer));
      // A link read through the process's folder is its own, and a process
      // that has exited holds none. Read by path, it counts only if the
      // descriptor held the process meanwhile.
      if (held && ProcessAccess::folder(server) >= 0) return {};
      if (!server.is_alive()) return Err(WindowsError::from_win32(win32::kInvalidParameter));
      if (held) return {};
      const auto now = std::chrono::steady_clock::now();
      if (!hold_deadline) hold_deadline = std::min(now + kHoldPatience, deadline);
      if (now >= *hold_deadline) return Err(not_the_server());
    } else {
      // A server end that has closed (hung up, or dropped from the queue) is
      // held by nobody any more, so nobody can be shown to hold it; what it
      // wrote before may have come from any process, and is never trusted.
      pollfd p{socket, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0) return Err(not_the_server());
      if (std::chrono::steady_clock::now() >= deadline) return Err(not_the_server());
    }
    // A server about to accept needs only the processor for a moment.
    if (++tries <= 16) {
      std::this_thread::yield();
      continue;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
  }
}

}  // namespace qv::platform

namespace qv::platform {

std::size_t write_pipe_at_once(PipeStream& pipe, asio::const_buffer bytes) {
  std::error_code ec;
  return transferred(ec, [&] {
    return ::send(pipe.native_handle(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  });
}

void wait_pipe_readable(PipeStream& pipe) {
  asio::error_code ignored;
  pipe.wait(asio::socket_base::wait_read, ignored);
}

void wait_pipe_readable(BlockingPipe& pipe) {
  pollfd ready{pipe.native_handle(), POLLIN, 0};
  while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

bool wait_pipe_readable_for(PipeStream& pipe, std::chrono::milliseconds patience) {
  const auto ms = std::clamp<std::chrono::milliseconds::rep>(patience.count(), 0,
                                                             std::numeric_limits<int>::max());
  pollfd ready{pipe.native_handle(), POLLIN, 0};
  return ::poll(&ready, 1, static_cast<int>(ms)) > 0;
}

void end_pipe_writes(PipeStream& pipe) {
  asio::error_code ignored;
  pipe.shutdown(asio::socket_base::shutdown_send, ignored);
}

void shutdown_pipe(PipeStream& pipe) {
  asio::error_code ignored;
  pipe.shutdown(asio::socket_base::shutdown_both, ignored);
}

}  // namespace qv::platform
