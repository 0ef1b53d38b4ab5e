#include "qv/install/error.h"

#include <utility>

namespace qv::install {

std::string_view debug_name(InstallErrorKind kind) {
  switch (kind) {
    case InstallErrorKind::kNotImplemented:
      return "NotImplemented";
    case InstallErrorKind::kWin32:
      return "Win32";
    case InstallErrorKind::kNmhRegistration:
      return "NmhRegistration";
    case InstallErrorKind::kUntrustedInstall:
      return "UntrustedInstall";
    case InstallErrorKind::kExecutableNotFound:
      return "ExecutableNotFound";
    case InstallErrorKind::kPackageInfoNotFound:
      return "PackageInfoNotFound";
    case InstallErrorKind::kProductVersionMissingOrInvalid:
      return "ProductVersionMissingOrInvalid";
    case InstallErrorKind::kProductVersionParseError:
      return "ProductVersionParseError";
    case InstallErrorKind::kAppLaunchFailed:
      return "AppLaunchFailed";
    case InstallErrorKind::kSelfUninstallAttempted:
      return "SelfUninstallAttempted";
    case InstallErrorKind::kUnknownInstallerType:
      return "UnknownInstallerType";
    case InstallErrorKind::kUninstallNotPermitted:
      return "UninstallNotPermitted";
    case InstallErrorKind::kStoreDeploymentError:
      return "StoreDeploymentError";
    case InstallErrorKind::kNetwork:
      return "Network";
    case InstallErrorKind::kUnknownAppIdentity:
      return "UnknownAppIdentity";
    case InstallErrorKind::kUnknownInstallLocation:
      return "UnknownInstallLocation";
    case InstallErrorKind::kUpdateVersionUnknown:
      return "UpdateVersionUnknown";
    case InstallErrorKind::kUrl:
      return "Url";
    case InstallErrorKind::kParseError:
      return "ParseError";
    case InstallErrorKind::kUrlSchemeUnsupported:
      return "UrlSchemeUnsupported";
    case InstallErrorKind::kCert:
      return "Cert";
    case InstallErrorKind::kAppUpdateInProgress:
      return "AppUpdateInProgress";
  }
  return "?";  // unreachable for valid enumerators
}

std::string_view to_text(UrlParseError e) {
  switch (e) {
    case UrlParseError::kEmptyHost:
      return "empty host";
    case UrlParseError::kIdnaError:
      return "invalid international domain name";
    case UrlParseError::kInvalidPort:
      return "invalid port number";
    case UrlParseError::kInvalidIpv4Address:
      return "invalid IPv4 address";
    case UrlParseError::kInvalidIpv6Address:
      return "invalid IPv6 address";
    case UrlParseError::kInvalidDomainCharacter:
      return "invalid domain character";
    case UrlParseError::kRelativeUrlWithoutBase:
      return "relative URL without a base";
    case UrlParseError::kRelativeUrlWithCannotBeABaseBase:
      return "relative URL with a cannot-be-a-base base";
    case UrlParseError::kSetHostOnCannotBeABaseUrl:
      return "a cannot-be-a-base URL doesn\u2019t have a host to set";
    case UrlParseError::kOverflow:
      return "URLs more than 4 GB are not supported";
  }
  return "?";
}

InstallError::InstallError(InstallErrorKind kind) : kind_(kind) {}
InstallError::InstallError(InstallErrorKind kind, Payload payload)
    : kind_(kind), payload_(std::move(payload)) {}

InstallError InstallError::win32(platform::WindowsError e) {
  return {InstallErrorKind::kWin32, std::move(e)};
}
InstallError InstallError::nmh_registration(RegistrationError e) {
  return {InstallErrorKind::kNmhRegistration, std::move(e)};
}
InstallError InstallError::store_deployment(std::int32_t code) {
  return {InstallErrorKind::kStoreDeploymentError, code};
}
InstallError InstallError::network(NetworkError e) {
  return {InstallErrorKind::kNetwork, std::move(e)};
}
InstallError InstallError::url(UrlParseError e) { return {InstallErrorKind::kUrl, e}; }
InstallError InstallError::cert(CertificateError e) {
  return {InstallErrorKind::kCert, std::move(e)};
}

const platform::WindowsError* InstallError::windows_error() const {
  return std::get_if<platform::WindowsError>(&payload_);
}
const CertificateError* InstallError::certificate_error() const {
  return std::get_if<CertificateError>(&payload_);
}

std::string debug_text(const RegistrationError& e) {
  switch (e.kind) {
    case RegistrationError::Kind::kWinApi:
      return "WinApi(" + platform::fmt_windows_error(e.windows) + ")";
    case RegistrationError::Kind::kUtf8:
      return "Utf8";
  }
  return "?";
}

std::string debug_text(const NetworkError& e) {
  switch (e.kind) {
    case NetworkError::Kind::kIoError:
      // The HTTP error sits in a wrapper that prints itself as "IoError(...)".
      return "IoError(IoError(" + e.redacted_http_error + "))";
    case NetworkError::Kind::kInvalidUri:
      return "InvalidUri";
    case NetworkError::Kind::kInsecureRequest:
      return "InsecureRequest";
  }
  return "?";
}

std::string debug_text(const InstallError& e) {
  std::string out(debug_name(e.kind_));
  std::string inner;
  std::visit(
      [&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, std::monostate>) {
        } else if constexpr (std::is_same_v<P, platform::WindowsError>) {
          inner = platform::fmt_windows_error(p);
        } else if constexpr (std::is_same_v<P, std::int32_t>) {
          inner = std::to_string(p);
        } else if constexpr (std::is_same_v<P, UrlParseError>) {
          inner = std::string(to_text(p));
        } else if constexpr (std::is_same_v<P, CertificateError>) {
          inner = platform::debug_text(p);
        } else {
          inner = debug_text(p);
        }
      },
      e.payload_);
  if (!std::holds_alternative<std::monostate>(e.payload_)) out += "(" + inner + ")";
  return out;
}

}  // namespace qv::install
