#include "server_check.h"

#include <string>
#include <vector>

#include "qv/install/discovery.h"
#include "qv/install/error.h"
#include "qv/install/policy.h"
#include "qv/platform/pipe.h"
#include "qv/platform/security.h"
#include "qv/windows/pipe_peer.h"
#include "qv/windows/process.h"

namespace qv::ipc_client {
namespace {

// The desktop application's installation folders, best first, or the
// install error's debug text.
Result<std::vector<std::string>, std::string> app_install_locations() {
  auto found = install::app_install_locations();
  if (!found) return Err(install::debug_text(found.error()));
  std::vector<std::string> locations;
  for (const auto& location : *found) locations.push_back(location.location.string());
  return locations;
}

}  // namespace

bool verify_pipe_server(asio::local::stream_protocol::socket& pipe) {
  auto pid = platform::pipe_server_process_id(pipe);
  if (!pid) return false;
  const auto client = windows::WinProcess::current();
  auto server_session = windows::session_id_of_pid(*pid);
  auto client_session = client.session_id();
  if (!server_session || !client_session || *server_session != *client_session) return false;
  auto server = windows::WinProcess::open_with_rights(windows::limited_query_rights(*pid));
  if (!server) return false;
  auto server_user = platform::process_uid(server->handle());
  auto client_user = platform::process_uid(client.handle());
  if (!server_user || !client_user || *server_user != *client_user) return false;
  // A library is loaded by any host, so the server need not sit beside it;
  // it must be the maker's signed application in its install folder.
  const windows::InstallDiscovery discovery{.app_install_locations = app_install_locations,
                                            .root_auto_update_enabled = install::root_auto_update_enabled};
  if (!windows::verify_peer_certificate(*server, discovery)) return false;
  return windows::verify_peer_install_location(std::move(*server), discovery).has_value();
}

}  // namespace qv::ipc_client
