// File: qv/ipc/pipe_server_check.h
//
// Verification of the process that serves a desktop application's pipe,
// before anything is sent to it. `verify_pipe_server` is the whole check of
// a connected pipe, as every pipe client of the system runs it:
//
//   auto checked = qv::ipc::verify_pipe_server(
//       socket, {.placement = qv::ipc::ServerPlacement::kBesideClient});
//   if (!checked) fail(qv::ipc::debug_text(checked.error()));  // e.g. "ForeignSession"
//
// It reads the server's process id from the pipe, then checks, in order:
// the same login session and user as this process, the server's folder
// (beside the client, when the placement asks for it), a trusted signature
// by the maker, that the process holds the server end of this very
// connection at the time of the check (not only the listening pipe; a
// server end that has closed is never verified), an allowed file name at
// the install location. qv/ipc/verified_pipe.h connects and hands the
// connection out only once this check passed. A passed verdict on the server's image is kept for
// the process, keyed by the server's identity (its id, start time and image file), so a later
// connection to the same server pays only for the session, user and connection checks, read through
// the process handle kept from then while that process runs; a failure is never kept. A verdict on
// the image where the server is expected can also be reached before connecting
// (`verify_server_image_ahead`), in parallel with other work; the check takes it for the very file
// the server runs, unchanged. The three image checks are also callable on their own, with install
// discovery passed in.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qv/platform/pipe.h"
#include "qv/platform/process.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"
#include "qv/platform/code_signing.h"

namespace qv::ipc {

using platform::CertificateError;
using platform::MakerSignedFile;
using platform::ProcessHandle;
using platform::WindowsError;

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
  // error's debug text. The verdict on the server's image, when the check has
  // one, lets discovery skip verifying that same file again.
  std::function<Result<std::vector<std::string>, std::string>(const MakerSignedFile* verified)>
      app_install_locations;
  std::function<bool()> root_auto_update_enabled;
};

// Install discovery of this machine (qv::install).
InstallDiscovery machine_install_discovery();

// Check 1: the server's folder is the client's folder (or the folder of one
// of the client's alternate image locations).
Status<PeerVerificationError> verify_peer_same_directory(const ProcessHandle& server,
                                                         const ProcessHandle& client);
// Check 2: the server's image is locked, its signatures are trusted and the
// primary signer is the maker; the verdict names the file that passed.
Result<MakerSignedFile, PeerVerificationError> verify_peer_certificate(
    const ProcessHandle& server, const InstallDiscovery& discovery);
// Check 2 before any connection, on the file at `path` where the server's
// image is expected: the verdict when every signature verifies and the maker
// is the signer, else none. Nothing is logged: a server that runs another
// file, or this one changed since, gets check 2 in full, which reports.
std::optional<MakerSignedFile> verify_server_image_ahead(const std::string& path);
// Check 3: the server runs from the first install location under an allowed
// file name. Consumes the server. `verified` is check 2's verdict, if any.
Status<PeerVerificationError> verify_peer_install_location(
    ProcessHandle server, const InstallDiscovery& discovery,
    const MakerSignedFile* verified = nullptr);

// Session, open and the three checks, in the browser host's order, with no
// verdict kept.
Status<PeerVerificationError> verify_pipe_server_process(std::uint32_t server_pid,
                                                         const ProcessHandle& client,
                                                         const InstallDiscovery& discovery);

// Where the server's executable must lie.
enum class ServerPlacement {
  // At the install location only: a library is loaded by any host, so the
  // host's folder says nothing (the SDK pipe client, the MCP server).
  kInstallFolder,
  // In the client's own folder too (check 1): a program shipped with the
  // application (the browser host).
  kBesideClient,
};

// Passed verdicts on server images, keyed by the server's identity, and the
// process of the last server that passed, still open. Safe to share between
// threads.
class ServerVerdicts {
 public:
  // The verdicts of this process.
  static ServerVerdicts& of_process();

  // The server process and the image it runs: that file, unchanged since it
  // was checked (any rename, link or removal of it changes its stamp).
  struct Key {
    platform::ProcessIdentity server;
    ServerPlacement placement = ServerPlacement::kInstallFolder;
    platform::ProcessIdentity client;
    friend bool operator==(const Key&, const Key&) = default;
  };
  bool holds(const Key& key) const;
  void keep(Key key);

  // The kept server process when it has id `pid`, else null. Only the
  // process is kept, none of what was read of it: a later connection to the
  // same process reads it again through the same handle instead of opening
  // it again.
  std::shared_ptr<const ProcessHandle> server(std::uint32_t pid) const;
  void keep_server(std::shared_ptr<const ProcessHandle> server);
  void forget_server(const ProcessHandle& server);

  // Drops the verdicts and the kept process.
  void clear();

 private:
  static constexpr std::size_t kCapacity = 16;
  mutable std::mutex mu_;
  std::vector<Key> kept_;  // most recent last
  std::shared_ptr<const ProcessHandle> server_;
};

struct PipeServerCheck {
  ServerPlacement placement = ServerPlacement::kInstallFolder;
  // Install discovery; the machine's when empty.
  InstallDiscovery discovery;
  // The client whose session, user and folder the server must share; this
  // process when null.
  const ProcessHandle* client = nullptr;
  // Where passed verdicts are kept; this process's when null.
  ServerVerdicts* verdicts = nullptr;
  // A verdict of `verify_server_image_ahead`, asked for when check 2 is due
  // (it may wait for it) and taken only for the image the server runs;
  // empty, or none given: check 2 verifies the image.
  std::function<std::optional<MakerSignedFile>()> image_verdict_ahead;
};

// The whole check of a connected pipe, as the file comment describes. Its
// failures: the server's process id unreadable, a session or user unreadable
// and the process unopenable are `WinApi`; another session `ForeignSession`;
// another user, or a connection served by another process, `WinApi` with
// access denied; then the image checks' errors.
Status<PeerVerificationError> verify_pipe_server(platform::PipeHandle pipe,
                                                 const PipeServerCheck& check);
inline Status<PeerVerificationError> verify_pipe_server(platform::PipeStream& pipe,
                                                        const PipeServerCheck& check) {
  return verify_pipe_server(pipe.native_handle(), check);
}
inline Status<PeerVerificationError> verify_pipe_server(platform::BlockingPipe& pipe,
                                                        const PipeServerCheck& check) {
  return verify_pipe_server(pipe.native_handle(), check);
}

}  // namespace qv::ipc
