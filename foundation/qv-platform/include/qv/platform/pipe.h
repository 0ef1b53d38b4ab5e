// File: qv/platform/pipe.h
//
// Named pipes over standalone Asio. A pipe name \\.\pipe\NAME is the Unix
// socket NAME in the private pipe directory (mode 0700, owned by the user;
// see setup.h). The server and the client side are ordinary Asio local
// stream sockets once connected.
//
//   asio::io_context io;
//   auto listener = qv::platform::PipeListener::create(io.get_executor(),
//                                                      R"(\\.\pipe\Demo-1-Client)");
//   listener->acceptor().async_accept(...);
//
//   asio::local::stream_protocol::socket s(io);
//   if (auto st = qv::platform::connect_pipe(s, R"(\\.\pipe\Demo-1-Client)"); !st) ...
//   auto server_pid = qv::platform::pipe_server_process_id(s);
//
// Errors carry the Windows numbers a pipe client tests for: 2 when no server
// listens, 231 when the server's backlog is full, 123 for a malformed name,
// 206 for a name too long for a socket path, 5 when the pipe directory is not
// private or another live server owns the name.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/local/stream_protocol.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "qv/platform/process.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

// The socket path of a pipe name; checks the name and the pipe directory
// (creating it 0700 when absent).
Result<std::string, WindowsError> pipe_socket_path(std::string_view pipe_name);

// The server side of one pipe name. Dropping it closes the acceptor and
// removes the socket file when it is still the one this listener made.
class PipeListener {
 public:
  static Result<PipeListener, WindowsError> create(const asio::any_io_executor& executor,
                                                   std::string_view pipe_name);
  PipeListener(PipeListener&&) noexcept;
  PipeListener& operator=(PipeListener&&) noexcept;
  ~PipeListener();

  asio::local::stream_protocol::acceptor& acceptor() { return acceptor_; }
  const std::string& socket_path() const { return path_; }

 private:
  PipeListener(asio::local::stream_protocol::acceptor acceptor, std::string path,
               std::uint64_t device, std::uint64_t inode);
  void remove_socket_file();
  asio::local::stream_protocol::acceptor acceptor_;
  std::string path_;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// Connects a socket to the server of a pipe name (blocking).
Status<WindowsError> connect_pipe(asio::local::stream_protocol::socket& socket,
                                  std::string_view pipe_name);

// The Asio endpoint of a pipe name, for an asynchronous connect.
Result<asio::local::stream_protocol::endpoint, WindowsError> pipe_endpoint(
    std::string_view pipe_name);

// The process at the other end of a connected pipe: for a client socket the
// server that listens, for an accepted socket the client that connected.
Result<std::uint32_t, WindowsError> pipe_server_process_id(
    asio::local::stream_protocol::socket& socket);
Result<std::uint32_t, WindowsError> pipe_client_process_id(
    asio::local::stream_protocol::socket& socket);

// Succeeds when `server` holds the server end of this very connection. The
// process a client socket names is the one that called listen(), which may
// have handed the listening socket to another process that accepts and
// serves; so the connection's own server end is looked for among the
// process's open files. A connection the server has not accepted yet is
// waited for, up to a few seconds. A server end closed both ways passes:
// nothing written can reach anyone. Win32 5 when another process holds it.
Status<WindowsError> verify_pipe_server_end(asio::local::stream_protocol::socket& socket,
                                            const ProcessHandle& server);

// The Windows error of an Asio or system error code.
WindowsError windows_error_from(const std::error_code& ec);

}  // namespace qv::platform
