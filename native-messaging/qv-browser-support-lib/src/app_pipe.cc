#include "qv/browser_support/app_pipe.h"

#include <asio/io_context.hpp>

#include <utility>
#include <vector>

#include "qv/ipc/pipe_server_check.h"
#include "qv/platform/pipe.h"
#include "qv/platform/pipe_io.h"
#include "qv/windows/pipe_name.h"

namespace qv::browser_support {
namespace {

// Pipe sockets are used with blocking calls only; they still need a context.
asio::io_context& pipe_context() {
  static asio::io_context io;
  return io;
}

}  // namespace

AppConnection::AppConnection(PipeSocket socket) : transport_(std::move(socket), nm::AppCodec()) {}

Status<ipc::MessageCodecError> AppConnection::send(std::string_view body) {
  QV_TRY(transport_.send(body));
  return transport_.flush();
}

void AppConnection::shutdown() { platform::shutdown_pipe(transport_.stream()); }

Result<PipeSocket, IpcError> open_app_pipe_client(std::string_view client_name) {
  auto name = windows::session_pipe_name(client_name);
  if (!name) return Err(IpcError::io(platform::io_error_from(name.error())));
  PipeSocket socket(pipe_context());
  if (auto st = platform::connect_pipe(socket, *name); !st)
    return Err(IpcError::io(platform::io_error_from(st.error())));
  return socket;
}

Status<std::string> verify_app_pipe_server(PipeSocket& pipe) {
  // The host ships with the application: its server sits beside it.
  auto checked = ipc::verify_pipe_server(pipe, {.placement = ipc::ServerPlacement::kBesideClient});
  if (!checked) return Err(ipc::debug_text(checked.error()));
  return {};
}

Result<std::unique_ptr<AppConnection>, IpcError> connect_app_pipe(std::string_view client_name) {
  QV_ASSIGN_OR_RETURN(PipeSocket pipe, open_app_pipe_client(client_name));
  if (auto checked = verify_app_pipe_server(pipe); !checked) {
    asio::error_code ignored;
    pipe.close(ignored);
    return Err(IpcError::pipe_auth(std::move(checked).error()));
  }
  return std::make_unique<AppConnection>(std::move(pipe));
}

}  // namespace qv::browser_support
