// File: qv/windows/pipe_peer.h
//
// Verification of the process that serves the desktop application's pipe,
// before anything is sent to it. The pipe client reads the server's process
// id from the connected pipe and runs `verify_pipe_server_process`: same
// session, then the three checks in their fixed order (same directory as the
// client, a trusted signature by the maker, an allowed file name at the
// install location). Install discovery is passed in, so this layer does not
// depend on it.
//
//   qv::windows::InstallDiscovery discovery{
//       .app_install_locations = [] { return my_install_dirs(); },
//       .root_auto_update_enabled = [] { return true; }};
//   auto pid = qv::platform::pipe_server_process_id(socket);
//   auto ok = qv::windows::verify_pipe_server_process(*pid, qv::windows::WinProcess::current(),
//                                                     discovery);
//   if (!ok) fail(qv::windows::debug_text(ok.error()));   // e.g. "ForeignSession"
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qv/platform/pipe.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"
#include "qv/windows/cert.h"
#include "qv/windows/process.h"

namespace qv::windows {

struct PeerVerificationError {
  enum class Kind {
    kWinApi,
    kForeignSession,
    kMissingOrInvalidFileName,
    kInstallLocationUnknown,
    kInvalidPeerProcessPathLocation,
    kPeerNotOnAllowList,
    kPeerAndClientPathsMismatch,
    kParentPathExpected,
    kUntrustedFileCertificate,
    kFileNotSignedByMarrowind,
    kInstall,
  };
  Kind kind = Kind::kWinApi;
  WindowsError win_api;            // kWinApi
  CertificateError certificate;    // kUntrustedFileCertificate
  std::string install_debug_text;  // kInstall: the install error's debug text
};
// The variant name; "WinApi(...)", "UntrustedFileCertificate(...)" and
// "Install(...)" with their payload's text.
std::string debug_text(const PeerVerificationError& e);

struct InstallDiscovery {
  // The desktop application's install folders, best first, or the install
  // error's debug text.
  std::function<Result<std::vector<std::string>, std::string>()> app_install_locations;
  std::function<bool()> root_auto_update_enabled;
};

// Check 1: the server's folder is the client's folder (or the folder of one
// of the client's alternate image locations).
Status<PeerVerificationError> verify_peer_same_directory(const WinProcess& server,
                                                         const WinProcess& client);
// Check 2: the server's image is locked, its signatures are trusted and the
// primary signer is the maker.
Status<PeerVerificationError> verify_peer_certificate(const WinProcess& server,
                                                      const InstallDiscovery& discovery);
// Check 3: the server runs from the first install location under an allowed
// file name. Consumes the server.
Status<PeerVerificationError> verify_peer_install_location(WinProcess server,
                                                           const InstallDiscovery& discovery);

// Session, open and the three checks, in the pipe client's order.
Status<PeerVerificationError> verify_pipe_server_process(std::uint32_t server_pid,
                                                         const WinProcess& client,
                                                         const InstallDiscovery& discovery);

// The whole check of a connected pipe: the server's process id from the pipe
// (its failure is `WinApi`), then `verify_pipe_server_process`.
Status<PeerVerificationError> verify_pipe_server(asio::local::stream_protocol::socket& pipe,
                                                 const WinProcess& client,
                                                 const InstallDiscovery& discovery);

}  // namespace qv::windows
