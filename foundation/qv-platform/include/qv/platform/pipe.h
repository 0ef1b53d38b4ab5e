// File: qv/platform/pipe.h
//
// Named pipes. A pipe name is \\.\pipe\NAME; a connected end is a
// `PipeStream`, an Asio stream chosen by the back end (an overlapped pipe
// handle on Windows; the POSIX back end uses a Unix socket NAME in the
// user's private pipe directory, see emulation.h). Read and write it with
// the usual Asio calls; the operations beyond reading and writing are below:
// waiting until the peer has sent something, telling the peer that nothing
// more will be written, and ending the calls other threads are blocked in.
// The desktop application's pipes are named per login session
// (session_pipe_name).
//
//   asio::io_context io;
//   auto listener = qv::platform::PipeListener::create(io.get_executor(),
//                                                      R"(\\.\pipe\Demo-1-Client)");
//   listener->async_accept([](std::error_code ec, qv::platform::PipeStream client) { ... });
//
//   qv::platform::PipeStream s(io);
//   if (auto st = qv::platform::connect_pipe(s, R"(\\.\pipe\Demo-1-Client)"); !st) ...
//   auto server_pid = qv::platform::pipe_server_process_id(s);
//   qv::platform::wait_pipe_readable(s);  // the request starts to arrive
//   qv::platform::end_pipe_writes(s);     // after the last answer frame
//
// Errors carry the Windows numbers a pipe client tests for: 2 when no server
// listens, 231 when every instance is busy, 123 for a malformed name, 206
// for a name too long, 5 when the pipe may not be opened or another live
// server owns the name.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/buffer.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "qv/platform/pipe_stream.h"
#include "qv/platform/process.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

// `PipeStream`, one connected end of a pipe, comes from the back end's
// qv/platform/pipe_stream.h.

// The name of the desktop application's pipe for `client_name` in this
// login session: "\\.\pipe\Quorvane-1-Quorvane-BrowserSupport" for
// "Quorvane-BrowserSupport" in session 1. Fails with the error of reading
// the current process's session.
Result<std::string, WindowsError> session_pipe_name(std::string_view client_name);

// The server side of one pipe name. Dropping it stops accepting and removes
// the pipe when it is still the one this listener made.
class BlockingPipe;

class PipeListener {
 public:
  static Result<PipeListener, WindowsError> create(const asio::any_io_executor& executor,
                                                   std::string_view pipe_name);
  PipeListener(PipeListener&&) noexcept;
  PipeListener& operator=(PipeListener&&) noexcept;
  ~PipeListener();

  // Waits for the next client. Several threads may wait at once.
  Result<PipeStream, WindowsError> accept();
  // The same, for a server that only blocks on the connection: it joins no
  // reactor (see BlockingPipe).
  Result<BlockingPipe, WindowsError> accept_blocking();
  // Accepts the next client on the listener's executor and hands it to
  // `handler` with the outcome; dropping the listener ends a pending accept.
  void async_accept(std::function<void(std::error_code, PipeStream)> handler);
  const asio::any_io_executor& get_executor() const;
  // The pipe name it serves, as given.
  const std::string& pipe_name() const;

 private:
  struct Impl;
  explicit PipeListener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Gives a connected pipe end to another executor (the same connection).
PipeStream move_pipe_to(PipeStream stream, const asio::any_io_executor& executor);

// Connects a pipe end to the server of a pipe name (blocking).
Status<WindowsError> connect_pipe(PipeStream& pipe, std::string_view pipe_name);

// The system's handle of a connected pipe end: a descriptor, or a Windows
// HANDLE.
using PipeHandle = PipeStream::native_handle_type;

// A pipe end for a caller that only ever blocks on it: a client's, connected
// like connect_pipe(), or a server's, from PipeListener::accept_blocking().
// Read and written like Asio's blocking calls (a closed peer is an error,
// never a signal), but it joins no reactor, so opening and closing it cost
// no more than the connection itself where the back end has one (a Unix
// socket), and nothing watches its traffic.
class BlockingPipe {
 public:
  static Result<BlockingPipe, WindowsError> connect(std::string_view pipe_name);
  BlockingPipe(BlockingPipe&&) noexcept;
  BlockingPipe& operator=(BlockingPipe&&) noexcept;
  ~BlockingPipe();

  PipeHandle native_handle() const;
  // At least one byte, or an error in `ec`.
  std::size_t write_some(std::span<const asio::const_buffer> pieces, std::error_code& ec);
  // Writes `head` and then `body` whole, gathered into as few writes as the
  // pipe takes; false once a write fails (the peer has gone).
  bool write_all(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body = {}) {
    while (!head.empty() || !body.empty()) {
      const asio::const_buffer pieces[] = {asio::buffer(head.data(), head.size()),
                                           asio::buffer(body.data(), body.size())};
      std::error_code ec;
      const std::size_t n = write_some(pieces, ec);
      if (ec || n == 0) return false;
      const std::size_t from_head = std::min(n, head.size());
      head = head.subspan(from_head);
      body = body.subspan(n - from_head);
    }
    return true;
  }
  // At least one byte; none with no error when the peer has ended its writes.
  std::size_t read_some(asio::mutable_buffer into, std::error_code& ec);

 private:
  struct Impl;
  explicit BlockingPipe(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  friend class PipeListener;
};

// The processes at the two ends of a connected pipe, as either end sees them.
Result<std::uint32_t, WindowsError> pipe_server_process_id(PipeHandle pipe);
inline Result<std::uint32_t, WindowsError> pipe_server_process_id(PipeStream& pipe) {
  return pipe_server_process_id(pipe.native_handle());
}
Result<std::uint32_t, WindowsError> pipe_client_process_id(PipeStream& pipe);

// Succeeds when `server` holds the server end of this very connection at
// the time of the check, not only that the pipe's server process is
// `server`: a server may hand its pipe to another process that serves it. A
// connection the server has not accepted yet is waited for, up to a few
// seconds. A server end that has closed is refused: nobody holds it, and
// what it wrote may have come from any process. Win32 5 when it is closed or
// `server` does not hold it. It does not show that no other process holds
// the server end as well (a copy inherited or duplicated from `server`):
// the README's "Not done on this platform" says why. On Windows the process
// is the one the system names as the instance's creator, and the instance's
// server end must still be open; nothing is read from the connection.
Status<WindowsError> verify_pipe_server_end(PipeHandle pipe, const ProcessHandle& server);
inline Status<WindowsError> verify_pipe_server_end(PipeStream& pipe, const ProcessHandle& server) {
  return verify_pipe_server_end(pipe.native_handle(), server);
}

// Writes what the pipe takes of `bytes` at once, without waiting and outside
// the event loop: the bytes written, 0 when it would have to wait. A failure
// writes nothing and is left to the asynchronous write that follows, which
// meets it again. A Windows pipe, whose writes complete through its port,
// takes nothing here.
std::size_t write_pipe_at_once(PipeStream& pipe, asio::const_buffer bytes);
// Whether write_pipe_at_once can take anything on this back end.
#ifdef _WIN32
inline constexpr bool kPipeWritesAtOnce = false;
#else
inline constexpr bool kPipeWritesAtOnce = true;
#endif

// Blocks until bytes can be read or the pipe has ended.
void wait_pipe_readable(PipeStream& pipe);
void wait_pipe_readable(BlockingPipe& pipe);

// Ends this side's writes once what was written has been taken. A server end
// is then disconnected (Windows pipes have no half close).
void end_pipe_writes(PipeStream& pipe);

// Ends the connection for the threads blocked reading or writing it: their
// calls return with an error or the end of the pipe. Here every later call
// fails too; a Windows pipe handle has no shutdown, so only the calls under
// way end there, and a caller repeats it until its threads have left.
void shutdown_pipe(PipeStream& pipe);

}  // namespace qv::platform
