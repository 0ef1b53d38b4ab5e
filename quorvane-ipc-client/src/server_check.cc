#include "server_check.h"

#include "qv/platform/pipe.h"
#include "qv/platform/process.h"

namespace qv::ipc_client {

bool verify_pipe_server(asio::local::stream_protocol::socket& pipe) {
  auto server = platform::pipe_server_process_id(pipe);
  if (!server) return false;
  auto server_session = platform::process_session_id(*server);
  auto own_session = platform::process_session_id(platform::current_process_id());
  if (!server_session || !own_session || *server_session != *own_session) return false;
  return true;
}

}  // namespace qv::ipc_client
