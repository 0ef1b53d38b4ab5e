/*
 * Decides whether the process at the server end of a pipe is the expected application before a
 * client uses the connection. verify_pipe_server() finds the process from the pipe, compares
 * session and user, then either meets a kept verdict or runs the checks on folder, signature and
 * install location. One read of the image path feeds these checks, and the file stamp won by the
 * signature check goes on to the install check. ServerVerdicts keeps passed verdicts and the last
 * good server handle under one mutex. With or without a kept verdict, the pipe's server end is
 * compared with the checked process before success.
 */
#include "qv/ipc/pipe_server_check.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "qv/install/discovery.h"
#include "qv/install/error.h"
#include "qv/install/policy.h"
#include "qv/install/signed_file.h"
#include "qv/log/log.h"
#include "qv/log/redact.h"
#include "qv/platform/code_signing.h"
#include "qv/platform/file.h"
#include "qv/platform/machine.h"
#include "qv/platform/path_text.h"
#include "qv/platform/pipe.h"
#include "qv/platform/security.h"
#include "qv/text.h"
#include "qv/log/windows_error.h"

namespace qv::ipc {

using log::log_windows_error;
using platform::LockedFile;
using platform::path_equal;
using platform::process_session_id;

namespace {

using Kind = PeerVerificationError::Kind;

constexpr std::array<std::string_view, 2> kAllowedPeerNames = {"Quorvane.exe",
                                                               "Quorvane-BrowserSupport.exe"};
// signed_by_maker() wants one of these strings whole and in this case; a longer name that merely
// starts with one is not accepted.
constexpr std::array<std::string_view, 2> kAcceptedSigners = {"Marrowind", "Marrowind Inc."};

// For kinds that carry no detail. The two helpers below each fill the one member that debug_text()
// reads for their kind.
PeerVerificationError of(Kind k) { return PeerVerificationError{k, {}, {}, {}}; }
PeerVerificationError win_api(WindowsError e) {
  return PeerVerificationError{Kind::kWinApi, std::move(e), {}, {}};
}
PeerVerificationError untrusted(CertificateError e) {
  return PeerVerificationError{Kind::kUntrustedFileCertificate, {}, std::move(e), {}};
}

// The path without its last component; nullopt when there is none.
// The last separator of the system's paths in `path`.
std::size_t last_separator(std::string_view path) {
  // `i` stands one past the character looked at, so the unsigned count stops at 0 instead of
  // wrapping. With / as separator, "/a/b" gives 2.
  for (std::size_t i = path.size(); i > 0; --i)
    if (platform::is_path_separator(path[i - 1])) return i - 1;
  return std::string_view::npos;
}

// Drops trailing separators, then cuts at the last one left. With / as separator, "/a/b/" gives
// "/a" and "/a" gives "/", while "/", a bare name and an empty path give nullopt.
std::optional<std::string> parent_of(std::string_view path) {
  while (path.size() > 1 && platform::is_path_separator(path.back())) path.remove_suffix(1);
  auto slash = last_separator(path);
  if (slash == std::string_view::npos || (path.size() == 1 && slash == 0)) return std::nullopt;
  // The root keeps its separator, as cutting at 0 would leave an empty path.
  if (slash == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, slash));
}

// Unlike parent_of(), this leaves trailing separators in place, so a path that ends in one has an
// empty name and yields nullopt. So do "." and "..", which name folders.
std::optional<std::string> file_name_of(std::string_view path) {
  auto slash = last_separator(path);
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

// The default argument is evaluated where the function is called, so the log shows the line of the
// failed check and not this one.
void log_peer_error(const PeerVerificationError& e, std::string_view context,
                    const std::source_location& location = std::source_location::current()) {
  log::log_error_at(log::Level::kError, debug_text(e), context, location);
}

// Folder paths pass through here before they are logged, because a path below a user's profile
// contains the account name.
std::string redacted(std::string_view path) { return log::redact_username_in_path(path); }

// The folders of the alternate image locations of a process whose image
// path the caller has just read; failures only shorten the list.
std::vector<std::string> alternate_directories(const ProcessHandle& process,
                                               const std::string& image, bool log_as_server) {
  std::vector<std::string> dirs;
  std::vector<platform::SkippedLocation> skipped;
  const auto alternates =
      platform::process_alternate_image_locations(process, image, false, &skipped);
  for (const auto& why : skipped) log::log_windows_error(log::Level::kError, why);
  for (const auto& alt : alternates) {
    // An alternate without a parent is logged and left out, so the list may come back empty.
    // `log_as_server` changes only what is logged.
    if (auto p = parent_of(alt)) {
      dirs.push_back(*p);
    } else if (log_as_server) {
      QV_LOG_ERROR("failed to get alternate peer process parent path: {}", redacted(alt));
    } else {
      log_peer_error(of(Kind::kParentPathExpected), {});
    }
  }
  return dirs;
}

}  // namespace

std::string debug_text(const PeerVerificationError& e) {
  switch (e.kind) {
    case Kind::kWinApi:
      return "WinApi(" + platform::fmt_windows_error(e.win_api) + ")";
    case Kind::kForeignSession:
      return "ForeignSession";
    case Kind::kMissingOrInvalidFileName:
      return "MissingOrInvalidFileName";
    case Kind::kInstallLocationUnknown:
      return "InstallLocationUnknown";
    case Kind::kInvalidPeerProcessPathLocation:
      return "InvalidPeerProcessPathLocation";
    case Kind::kPeerNotOnAllowList:
      return "PeerNotOnAllowList";
    case Kind::kPeerAndClientPathsMismatch:
      return "PeerAndClientPathsMismatch";
    case Kind::kParentPathExpected:
      return "ParentPathExpected";
    case Kind::kUntrustedFileCertificate:
      return "UntrustedFileCertificate(" + platform::debug_text(e.certificate) + ")";
    case Kind::kFileNotSignedByMarrowind:
      return "FileNotSignedByMarrowind";
    case Kind::kInstall:
      return "Install(" + e.install_debug_text + ")";
  }
  // Reached by a value that no case names. Having no default label lets the compiler warn when a
  // new kind is added without its text.
  return "WinApi";
}

namespace {

// Check 1 for a server whose image path the caller has read.
Status<PeerVerificationError> same_directory(const std::string& server_path,
                                             const ProcessHandle& client) {
  auto server_dir = parent_of(server_path);
  if (!server_dir) {
    log_peer_error(of(Kind::kParentPathExpected), "failed to get peer process parent path");
    return Err(of(Kind::kParentPathExpected));
  }
  auto client_path = platform::process_image_path(client);
  if (!client_path) {
    log_windows_error(log::Level::kError, client_path.error(),
                      "failed to get client process file path");
    return Err(win_api(client_path.error()));
  }
  auto client_dir = parent_of(*client_path);
  if (!client_dir) {
    log_peer_error(of(Kind::kParentPathExpected), "failed to get client process parent path");
    return Err(of(Kind::kParentPathExpected));
  }
  // The client's own folder comes first, then those of its alternate locations, and a match with
  // any one is enough. The server has a single folder here, the one from the path passed in.
  std::vector<std::string> client_dirs{*client_dir};
  for (auto& d : alternate_directories(client, *client_path, false)) {
    client_dirs.push_back(std::move(d));
  }
  for (std::size_t k = 0; k < client_dirs.size(); ++k) {
    // Misses are logged as they happen: if the second of three folders matches, one warning is
    // left behind and the check still passes.
    if (path_equal(*server_dir, client_dirs[k])) return {};
    QV_LOG_WARN(
        "peer and client process path {} of {} are not the same. peer process: {} client process: "
        "{}",
        k + 1, client_dirs.size(), redacted(*server_dir), redacted(client_dirs[k]));
  }
  return Err(of(Kind::kPeerAndClientPathsMismatch));
}

// A certificate without a readable display name counts as not signed by the maker.
bool signed_by_maker(const platform::Certificate& signer) {
  auto name = platform::certificate_simple_display_name(signer);
  return name && std::find(kAcceptedSigners.begin(), kAcceptedSigners.end(), *name) !=
                     kAcceptedSigners.end();
}

// Check 2 on the server's image as `locked` holds it; `ahead`, a verdict
// reached before, stands in for it when it is that very file, unchanged.
Result<MakerSignedFile, PeerVerificationError> maker_signed(
    Result<LockedFile, CertificateError> locked, const InstallDiscovery& discovery,
    const std::function<std::optional<MakerSignedFile>()>& ahead = {}) {
  // The caller passes the lock's result unopened, so an image that cannot be locked is refused
  // here as kUntrustedFileCertificate.
  if (!locked) return Err(untrusted(locked.error()));
  if (ahead) {
    // An early verdict counts only if it holds for the file locked now. With none, or one that no
    // longer fits, control falls through to the full verification.
    if (auto verdict = ahead(); verdict && platform::verdict_holds_for(*verdict, locked->file()))
      return *verdict;
  }
  // The locked file moves into the verification and is reached through `verified` from here on;
  // `locked` must not be used again.
  auto verified = install::verify_trusted_file_certificate(std::move(*locked), true);
  if (!verified) {
    QV_LOG_ERROR("failed to verify trusted file certificate: {}",
                 platform::debug_text(verified.error()));
    // A missing callback counts as updates being enabled. The answer only adds a hint to the log:
    // the verification error is returned either way.
    bool auto_update = !discovery.root_auto_update_enabled || discovery.root_auto_update_enabled();
    if (!auto_update) {
      QV_LOG_WARN(
          "automatic root certificate updates disabled, executable may be incorrectly identified "
          "as untrusted");
    }
    return Err(untrusted(verified.error()));
  }
  // The signer is read from the signature held with the still-locked file.
  auto cert = verified->signer();
  if (!cert || !signed_by_maker(*cert)) return Err(of(Kind::kFileNotSignedByMarrowind));
  // Taken from the file object whose signature was verified, not by opening the path again, so the
  // stamp belongs to the file that passed.
  auto stamp = verified->file().stamp();
  if (!stamp) return Err(untrusted(CertificateError::win_api(stamp.error())));
  return MakerSignedFile{*stamp};
}

}  // namespace

// For callers that hold only process handles: it reads the server's path and leaves the comparison
// to same_directory(). verify_open_pipe_server() calls that directly with the path it already has.
Status<PeerVerificationError> verify_peer_same_directory(const ProcessHandle& server,
                                                         const ProcessHandle& client) {
  auto server_path = platform::process_image_path(server);
  if (!server_path) {
    log_windows_error(log::Level::kError, server_path.error(),
                      "failed to get peer process file path");
    return Err(win_api(server_path.error()));
  }
  return same_directory(*server_path, client);
}

// Passes no early verdict, so an image that could be locked goes through the full signature
// verification on each call.
Result<MakerSignedFile, PeerVerificationError> verify_peer_certificate(
    const ProcessHandle& server, const InstallDiscovery& discovery) {
  return maker_signed(install::lock_process_image(server), discovery);
}

// Any step that fails gives nullopt. When this result reaches maker_signed() through its `ahead`
// callback, nullopt just means that the full verification runs.
std::optional<MakerSignedFile> verify_server_image_ahead(const std::string& path) {
  // The platform's calls, not the logging ones of check 2: what fails here
  // is reported by the connection's own check, in its place.
  auto file = platform::File::open_for_reading(path);
  if (!file) return std::nullopt;
  // Must be read before the signature, to be compared with the stamp read after it; a file that
  // changed in between gets no verdict.
  auto before = file->stamp();
  if (!before) return std::nullopt;
  auto signer = platform::verify_file_signatures(*file, /*online=*/true);
  if (!signer || !signed_by_maker(*signer)) return std::nullopt;
  // The stamp read through the descriptor the verification read, unchanged
  // while it read.
  auto after = file->stamp();
  if (!after || *after != *before) return std::nullopt;
  return MakerSignedFile{*after};
}

namespace {

// Check 3 for a server whose image path the caller has read.
Status<PeerVerificationError> install_location(const std::string& path, const ProcessHandle& server,
                                               const InstallDiscovery& discovery,
                                               const MakerSignedFile* verified) {
  auto name = file_name_of(path);
  if (!name) {
    log_peer_error(of(Kind::kMissingOrInvalidFileName), "failed to get peer process file name");
    return Err(of(Kind::kMissingOrInvalidFileName));
  }
  auto dir = parent_of(path);
  if (!dir) {
    QV_LOG_ERROR("failed to get peer process parent path: {}", redacted(path));
    return Err(of(Kind::kParentPathExpected));
  }
  // Here the server's folders form the list, its own first, where same_directory() lists the
  // client's.
  std::vector<std::string> server_dirs{*dir};
  for (auto& d : alternate_directories(server, path, true)) server_dirs.push_back(std::move(d));
  // With no callback there is no folder to compare with, and the check fails instead of being
  // skipped.
  if (!discovery.app_install_locations) return Err(of(Kind::kInstallLocationUnknown));
  auto locations = discovery.app_install_locations(verified);
  if (!locations) {
    return Err(PeerVerificationError{Kind::kInstall, {}, {}, locations.error()});
  }
  if (locations->empty()) {
    log_peer_error(of(Kind::kInstallLocationUnknown), "no valid install location found");
    return Err(of(Kind::kInstallLocationUnknown));
  }
  // Only the first location is compared, so the order in which the callback lists them matters.
  const std::string& install_path = locations->front();
  // Both sides are made valid UTF-8 and lowercased, then compared exactly: "C:\Apps\Q" equals
  // "c:\apps\q". The install side is the same for all folders, so it is converted once, outside
  // the loop.
  const std::string install = unicode_lower(to_valid_utf8(install_path));
  bool matched = false;
  for (std::size_t k = 0; k < server_dirs.size(); ++k) {
    if (unicode_lower(to_valid_utf8(server_dirs[k])) == install) {
      matched = true;
      break;
    }
    QV_LOG_ERROR(
        "app install path and peer process path {} of {} is not the same. peer process path: {} "
        "install path: {}",
        k + 1, server_dirs.size(), redacted(server_dirs[k]), redacted(install_path));
  }
  if (!matched) return Err(of(Kind::kInvalidPeerProcessPathLocation));
  // The name is judged after the folder, and comes from the main path even if an alternate folder
  // matched. A file of another name inside the install folder gives kPeerNotOnAllowList; outside
  // it, any name gives kInvalidPeerProcessPathLocation.
  for (auto allowed : kAllowedPeerNames) {
    if (path_equal(*name, allowed)) return {};
  }
  QV_LOG_ERROR("peer process file name {} is not on the allow list", *name);
  return Err(of(Kind::kPeerNotOnAllowList));
}

}  // namespace

// The handle is taken by value and stays open for both uses, reading the image path and then the
// alternate locations.
Status<PeerVerificationError> verify_peer_install_location(ProcessHandle server,
                                                           const InstallDiscovery& discovery,
                                                           const MakerSignedFile* verified) {
  auto path = platform::process_image_path(server);
  if (!path) {
    log_windows_error(log::Level::kError, path.error(), "failed to get peer process file path");
    return Err(win_api(path.error()));
  }
  return install_location(*path, server, discovery, verified);
}

// Works from a process id alone: it has no pipe to compare the process with, and neither looks up
// nor keeps a verdict. The first check that fails decides the error.
Status<PeerVerificationError> verify_pipe_server_process(std::uint32_t server_pid,
                                                         const ProcessHandle& client,
                                                         const InstallDiscovery& discovery) {
  auto server_session = platform::process_session_id(server_pid);
  if (!server_session) return Err(win_api(server_session.error()));
  auto client_session = platform::process_session_id(client);
  if (!client_session) return Err(win_api(client_session.error()));
  // Compared before the process is opened, so a server of another session is reported as
  // kForeignSession even if opening it would fail.
  if (*server_session != *client_session) return Err(of(Kind::kForeignSession));
  auto server =
      platform::ProcessHandle::open(server_pid, platform::kProcessQueryLimitedInformation);
  if (!server) return Err(win_api(server.error()));
  QV_TRY(verify_peer_same_directory(*server, client));
  QV_ASSIGN_OR_RETURN(auto verified, verify_peer_certificate(*server, discovery));
  // This is the last use of the handle, so it is moved in. `verified` lives in this frame and
  // outlasts the call that receives its address.
  return verify_peer_install_location(std::move(*server), discovery, &verified);
}

namespace {

// The process that was checked must be the one that serves this connection,
// not only the one that set up the listening pipe.
Status<PeerVerificationError> server_holds_connection(platform::PipeHandle pipe,
                                                      const ProcessHandle& server) {
  // Asked on each connection, also when a verdict was kept: a verdict speaks for a process, not
  // for the pipe now in hand.
  auto held = platform::verify_pipe_server_end(pipe, server);
  if (!held) {
    log_windows_error(log::Level::kError, held.error(), "pipe server check failed");
    return Err(win_api(held.error()));
  }
  return {};
}

// The client's identity: this process's is read once, since it never changes
// while the process runs.
Result<platform::ProcessIdentity, WindowsError> identity_of_client(const ProcessHandle& client) {
  // Another process's identity is read anew each time; the static below holds this process's
  // identity alone.
  if (!client.is_current()) return platform::process_identity(client);
  static std::mutex mu;
  static std::optional<platform::ProcessIdentity> own;
  // Held during the first read too, so threads that arrive together read the identity once. A
  // failed read leaves `own` empty and the next call tries again.
  std::lock_guard lock(mu);
  if (!own) {
    QV_ASSIGN_OR_RETURN(auto identity, platform::process_identity(client));
    own = identity;
  }
  return *own;
}

}  // namespace

// Adapts the install library to the callbacks used above. Its error is flattened to text, which
// install_location() stores in a kInstall error for debug_text() to print.
InstallDiscovery machine_install_discovery() {
  return InstallDiscovery{
      .app_install_locations =
          [](const MakerSignedFile* verified) -> Result<std::vector<std::string>, std::string> {
        auto found = install::app_install_locations(verified);
        if (!found) return Err(install::debug_text(found.error()));
        std::vector<std::string> locations;
        for (const auto& location : *found) locations.push_back(location.location.string());
        return locations;
      },
      .root_auto_update_enabled = install::root_auto_update_enabled};
}

// Shared by the checks that bring no ServerVerdicts of their own. The language guarantees a single
// construction even if threads call this at once.
ServerVerdicts& ServerVerdicts::of_process() {
  static ServerVerdicts verdicts;
  return verdicts;
}

// The whole key must match: server identity, placement and client identity. A verdict reached for
// one placement therefore does not serve another.
bool ServerVerdicts::holds(const Key& key) const {
  std::lock_guard lock(mu_);
  return std::find(kept_.begin(), kept_.end(), key) != kept_.end();
}

// The oldest entry leaves when the list is full, and keeping a key again does not renew its place.
// If kCapacity were 2, keeping A, B, A, C would leave B and C.
void ServerVerdicts::keep(Key key) {
  std::lock_guard lock(mu_);
  if (std::find(kept_.begin(), kept_.end(), key) != kept_.end()) return;
  if (kept_.size() == kCapacity) kept_.erase(kept_.begin());
  kept_.push_back(std::move(key));
}

// Returns shared ownership, so the handle stays open for the caller even if another thread
// replaces or forgets the kept one meanwhile.
std::shared_ptr<const ProcessHandle> ServerVerdicts::server(std::uint32_t pid) const {
  std::lock_guard lock(mu_);
  if (server_ == nullptr || server_->pid() != pid) return nullptr;
  return server_;
}

// There is one slot: a new server displaces the old one, whose handle closes once its last user
// lets go.
void ServerVerdicts::keep_server(std::shared_ptr<const ProcessHandle> server) {
  std::lock_guard lock(mu_);
  server_ = std::move(server);
}

// Compares the object's address and not the process id, so a failed check of a freshly opened
// handle leaves a handle kept by another thread alone.
void ServerVerdicts::forget_server(const ProcessHandle& server) {
  std::lock_guard lock(mu_);
  if (server_.get() == &server) server_.reset();
}

// Both parts go under one lock. A check already running keeps its own share of the server handle,
// and may store its verdict after this returns.
void ServerVerdicts::clear() {
  std::lock_guard lock(mu_);
  kept_.clear();
  server_.reset();
}

namespace {

// Refuses a server of another session than the client's.
Status<PeerVerificationError> same_session(const ProcessHandle& client,
                                           Result<std::uint32_t, WindowsError> server_session) {
  // The session arrives as a Result because callers read it in two ways, from an open handle or
  // from a bare process id.
  if (!server_session) return Err(win_api(server_session.error()));
  auto client_session = platform::process_session_id(client);
  if (!client_session) return Err(win_api(client_session.error()));
  if (*server_session != *client_session) return Err(of(Kind::kForeignSession));
  return {};
}

// The checks of verify_pipe_server() on the open server process.
Status<PeerVerificationError> verify_open_pipe_server(platform::PipeHandle pipe,
                                                      const PipeServerCheck& check,
                                                      const ProcessHandle& client,
                                                      const ProcessHandle& server,
                                                      ServerVerdicts& verdicts) {
  // Checked on every connection: the process behind this pipe now.
  QV_TRY(same_session(client, platform::process_session_id(server)));
  auto server_user = platform::process_user(server);
  if (!server_user) return Err(win_api(server_user.error()));
  auto client_user = platform::process_user(client);
  if (!client_user) return Err(win_api(client_user.error()));
  if (*server_user != *client_user) {
    // A user mismatch has no kind of its own: it is reported as kWinApi with the access-denied
    // code.
    return Err(win_api(WindowsError::from_win32(platform::win32::kAccessDenied)));
  }

  // A kept verdict is found by identity alone: its path is read only when
  // the checks run.
  auto server_identity = platform::process_identity(server);
  if (!server_identity) return Err(win_api(server_identity.error()));
  auto client_identity = identity_of_client(client);
  if (!client_identity) return Err(win_api(client_identity.error()));
  ServerVerdicts::Key key{*server_identity, check.placement, *client_identity};
  // A hit skips the path, signature and install checks, but session and user were compared above
  // and the pipe's server end is still confirmed.
  if (verdicts.holds(key)) return server_holds_connection(pipe, server);

  // The path with the identity once more, read together: the key names the
  // image the path leads to.
  auto server_image = platform::process_image(server);
  if (!server_image) return Err(win_api(server_image.error()));
  // Replaces the identity read earlier, so that the key and `image_path` come from the same read.
  key.server = server_image->identity;
  const std::string& image_path = server_image->path;

  // The check's callbacks are taken as a pair, and only if it supplies app_install_locations. One
  // that sets root_auto_update_enabled alone gets the machine's version of both.
  const InstallDiscovery discovery =
      check.discovery.app_install_locations ? check.discovery : machine_install_discovery();
  // The checks below ask the machine's installer data and registry many
  // times: one look at each of its files serves them all.
  const platform::MachineSnapshot snapshot;
  // The image path read with the key serves the three checks; check 2 reads
  // it again once the image is open, and the two must agree.
  if (check.placement == ServerPlacement::kBesideClient) {
    QV_TRY(same_directory(image_path, client));
  }
  // `verified` carries the stamp used twice below: to decide whether the verdict may be kept, and
  // as input to the install check.
  QV_ASSIGN_OR_RETURN(auto verified, maker_signed(install::lock_process_image(server, image_path),
                                                  discovery, check.image_verdict_ahead));
  // The verdict holds for the image that was verified: the one the key names.
  const bool same_image = verified.stamp == key.server.image;
  QV_TRY(server_holds_connection(pipe, server));
  QV_TRY(install_location(image_path, server, discovery, &verified));
  // Comes last, so a failure above keeps nothing. If the verified image is not the one in the key,
  // this connection still passes, but the next one is checked in full.
  if (same_image) verdicts.keep(std::move(key));
  return {};
}

}  // namespace

Status<PeerVerificationError> verify_pipe_server(platform::PipeHandle pipe,
                                                 const PipeServerCheck& check) {
  auto server_pid = platform::pipe_server_process_id(pipe);
  if (!server_pid) return Err(win_api(server_pid.error()));
  // A named local, since `client` may refer to it until the function returns.
  const ProcessHandle current = ProcessHandle::current();
  const ProcessHandle& client = check.client != nullptr ? *check.client : current;
  ServerVerdicts& verdicts =
      check.verdicts != nullptr ? *check.verdicts : ServerVerdicts::of_process();

  // The process kept from the last passed check is the one with this id
  // while it runs: its handle holds it, so no other process got its id.
  std::shared_ptr<const ProcessHandle> server = verdicts.server(*server_pid);
  // An ended process can still be held by the kept handle, so a matching id is not enough.
  // Dropping it here leads to a fresh open below.
  if (server != nullptr && !server->is_alive()) server = nullptr;
  if (server == nullptr) {
    auto opened =
        platform::ProcessHandle::open(*server_pid, platform::kProcessQueryLimitedInformation);
    if (!opened) {
      // One that cannot be opened is still refused for a foreign session first.
      QV_TRY(same_session(client, platform::process_session_id(*server_pid)));
      return Err(win_api(opened.error()));
    }
    server = std::make_shared<const ProcessHandle>(std::move(*opened));
  }
  auto checked = verify_open_pipe_server(pipe, check, client, *server, verdicts);
  // A pass keeps the handle for the next connection, also when a kept verdict was used. A failure
  // forgets it only if this very handle is the kept one, and leaves the list of verdicts as it
  // was.
  if (checked) {
    verdicts.keep_server(std::move(server));
  } else {
    verdicts.forget_server(*server);
  }
  return checked;
}

}  // namespace qv::ipc
