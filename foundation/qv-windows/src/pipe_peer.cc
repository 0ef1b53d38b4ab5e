#include "qv/windows/pipe_peer.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <string_view>

#include "qv/windows/text.h"

namespace qv::windows {

namespace {

using Kind = PeerVerificationError::Kind;

constexpr std::array<std::string_view, 2> kAllowedPeerNames = {"Quorvane.exe",
                                                               "Quorvane-BrowserSupport.exe"};
constexpr std::array<std::string_view, 2> kAcceptedSigners = {"Marrowind", "Marrowind Inc."};

PeerVerificationError of(Kind k) { return PeerVerificationError{k, {}, {}, {}}; }
PeerVerificationError win_api(WindowsError e) {
  return PeerVerificationError{Kind::kWinApi, std::move(e), {}, {}};
}
PeerVerificationError untrusted(CertificateError e) {
  return PeerVerificationError{Kind::kUntrustedFileCertificate, {}, std::move(e), {}};
}

// The path without its last component; nullopt when there is none.
std::optional<std::string> parent_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos || path == "/") return std::nullopt;
  if (slash == 0) return std::string("/");
  return std::string(path.substr(0, slash));
}

std::optional<std::string> file_name_of(std::string_view path) {
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

std::string unicode_lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// The folders a process is reachable from: its own, then those of its
// alternate image locations.
Result<std::vector<std::string>, PeerVerificationError> process_directories(
    const WinProcess& process) {
  auto path = process.image_path();
  if (!path) return Err(win_api(path.error()));
  auto parent = parent_of(*path);
  if (!parent) return Err(of(Kind::kParentPathExpected));
  std::vector<std::string> dirs{*parent};
  if (auto alternates = process.alternate_image_locations(false)) {
    for (const auto& alt : *alternates) {
      if (auto p = parent_of(alt)) dirs.push_back(*p);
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
      return "UntrustedFileCertificate(" + debug_text(e.certificate) + ")";
    case Kind::kFileNotSignedByMarrowind:
      return "FileNotSignedByMarrowind";
    case Kind::kInstall:
      return "Install(" + e.install_debug_text + ")";
  }
  return "WinApi";
}

Status<PeerVerificationError> verify_peer_same_directory(const WinProcess& server,
                                                         const WinProcess& client) {
  auto server_path = server.image_path();
  if (!server_path) return Err(win_api(server_path.error()));
  auto server_dir = parent_of(*server_path);
  if (!server_dir) return Err(of(Kind::kParentPathExpected));
  QV_ASSIGN_OR_RETURN(auto client_dirs, process_directories(client));
  for (const auto& dir : client_dirs) {
    if (path_equal(*server_dir, dir)) return {};
  }
  return Err(of(Kind::kPeerAndClientPathsMismatch));
}

Status<PeerVerificationError> verify_peer_certificate(const WinProcess& server,
                                                      const InstallDiscovery& discovery) {
  auto locked = LockedFile::new_process(server);
  if (!locked) return Err(untrusted(locked.error()));
  auto verified = verify_trusted_file_certificate(std::move(*locked), true);
  if (!verified) {
    if (discovery.root_auto_update_enabled) (void)discovery.root_auto_update_enabled();
    return Err(untrusted(verified.error()));
  }
  // The signer is read from the signature held with the still-locked file.
  auto cert = file_signer_certificate(*verified);
  if (!cert) return Err(of(Kind::kFileNotSignedByMarrowind));
  auto name = cert_name_string(*cert, kCertNameSimpleDisplayType);
  if (!name) return Err(of(Kind::kFileNotSignedByMarrowind));
  for (auto accepted : kAcceptedSigners) {
    if (*name == accepted) return {};
  }
  return Err(of(Kind::kFileNotSignedByMarrowind));
}

Status<PeerVerificationError> verify_peer_install_location(WinProcess server,
                                                           const InstallDiscovery& discovery) {
  auto path = server.image_path();
  if (!path) return Err(win_api(path.error()));
  auto name = file_name_of(*path);
  if (!name) return Err(of(Kind::kMissingOrInvalidFileName));
  QV_ASSIGN_OR_RETURN(auto server_dirs, process_directories(server));
  if (!discovery.app_install_locations) return Err(of(Kind::kInstallLocationUnknown));
  auto locations = discovery.app_install_locations();
  if (!locations) {
    return Err(PeerVerificationError{Kind::kInstall, {}, {}, locations.error()});
  }
  if (locations->empty()) return Err(of(Kind::kInstallLocationUnknown));
  const std::string install = unicode_lower(lossy_utf8(locations->front()));
  bool matched = false;
  for (const auto& dir : server_dirs) {
    if (unicode_lower(lossy_utf8(dir)) == install) {
      matched = true;
      break;
    }
  }
  if (!matched) return Err(of(Kind::kInvalidPeerProcessPathLocation));
  for (auto allowed : kAllowedPeerNames) {
    if (path_equal(*name, allowed)) return {};
  }
  return Err(of(Kind::kPeerNotOnAllowList));
}

Status<PeerVerificationError> verify_pipe_server_process(std::uint32_t server_pid,
                                                         const WinProcess& client,
                                                         const InstallDiscovery& discovery) {
  auto server_session = session_id_of_pid(server_pid);
  if (!server_session) return Err(win_api(server_session.error()));
  auto client_session = client.session_id();
  if (!client_session) return Err(win_api(client_session.error()));
  if (*server_session != *client_session) return Err(of(Kind::kForeignSession));
  auto server = WinProcess::open_with_rights(limited_query_rights(server_pid));
  if (!server) return Err(win_api(server.error()));
  QV_TRY(verify_peer_same_directory(*server, client));
  QV_TRY(verify_peer_certificate(*server, discovery));
  return verify_peer_install_location(std::move(*server), discovery);
}

}  // namespace qv::windows
