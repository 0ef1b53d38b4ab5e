// Internal: the check of a pipe's server before a message is sent to it.
#pragma once

#include <asio/local/stream_protocol.hpp>

namespace qv::ipc_client {

// True when the process serving the connected `pipe` runs in this process's
// login session as this process's user, and its executable passes the
// signature and install-location checks of the desktop application.
bool verify_pipe_server(asio::local::stream_protocol::socket& pipe);

}  // namespace qv::ipc_client
