// File: qv/install/error.h
//
// `InstallError`: the error of install discovery. It has no message of its own;
// it reaches people only through the log, in its debug text.
//
//   qv::install::debug_text(qv::install::InstallError(
//       qv::install::InstallErrorKind::kUntrustedInstall));  // "UntrustedInstall"
//   qv::install::debug_text(qv::install::InstallError::store_deployment(-2147024891));
//   // "StoreDeploymentError(-2147024891)"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "qv/platform/windows_error.h"
#include "qv/platform/code_signing.h"

namespace qv::install {

using platform::CertificateError;

// Declaration order is part of the contract (callers log the variant name).
enum class InstallErrorKind : std::uint8_t {
  kNotImplemented = 0,
  kWin32 = 1,
  kNmhRegistration = 2,
  kUntrustedInstall = 3,
  kExecutableNotFound = 4,
  kPackageInfoNotFound = 5,
  kProductVersionMissingOrInvalid = 6,
  kProductVersionParseError = 7,
  kAppLaunchFailed = 8,
  kSelfUninstallAttempted = 9,
  kUnknownInstallerType = 10,
  kUninstallNotPermitted = 11,
  kStoreDeploymentError = 12,
  kNetwork = 13,
  kUnknownAppIdentity = 14,
  kUnknownInstallLocation = 15,
  kUpdateVersionUnknown = 16,
  kUrl = 17,
  kParseError = 18,
  kUrlSchemeUnsupported = 19,
  kCert = 20,
  kAppUpdateInProgress = 21,
};

// The variant name ("Win32", "UntrustedInstall", ...).
std::string_view debug_name(InstallErrorKind kind);

// Failure to register the native-messaging host.
struct RegistrationError {
  enum class Kind : std::uint8_t { kWinApi, kUtf8 };
  Kind kind = Kind::kUtf8;
  platform::WindowsError windows;  // kWinApi only
  friend bool operator==(const RegistrationError&, const RegistrationError&) = default;
};

// Failure of an update download. An I/O failure keeps the HTTP client error's
// redacted debug text, computed by whoever caught it (the log never sees the
// unredacted error from here).
struct NetworkError {
  enum class Kind : std::uint8_t { kIoError, kInvalidUri, kInsecureRequest };
  Kind kind = Kind::kInvalidUri;
  std::string redacted_http_error;  // kIoError only
  friend bool operator==(const NetworkError&, const NetworkError&) = default;
};

// Reasons an address can fail to parse.
enum class UrlParseError : std::uint8_t {
  kEmptyHost,
  kIdnaError,
  kInvalidPort,
  kInvalidIpv4Address,
  kInvalidIpv6Address,
  kInvalidDomainCharacter,
  kRelativeUrlWithoutBase,
  kRelativeUrlWithCannotBeABaseBase,
  kSetHostOnCannotBeABaseUrl,
  kOverflow,
};
std::string_view to_text(UrlParseError e);

class InstallError {
 public:
  // Variants without payload.
  InstallError(InstallErrorKind kind);  // NOLINT: implicit by design
  static InstallError win32(platform::WindowsError e);
  static InstallError nmh_registration(RegistrationError e);
  static InstallError store_deployment(std::int32_t code);
  static InstallError network(NetworkError e);
  static InstallError url(UrlParseError e);
  static InstallError cert(CertificateError e);

  InstallErrorKind kind() const { return kind_; }
  // The payloads; each only meaningful for its kind.
  const platform::WindowsError* windows_error() const;
  const CertificateError* certificate_error() const;

  friend bool operator==(const InstallError& a, InstallErrorKind k) { return a.kind_ == k; }
  friend bool operator==(const InstallError& a, const InstallError& b) {
    return a.kind_ == b.kind_ && a.payload_ == b.payload_;
  }
  friend std::string debug_text(const InstallError& e);

 private:
  using Payload = std::variant<std::monostate, platform::WindowsError, RegistrationError,
                               std::int32_t, NetworkError, UrlParseError, CertificateError>;
  InstallError(InstallErrorKind kind, Payload payload);

  InstallErrorKind kind_;
  Payload payload_;
};

// "Name" or "Name(" + payload text + ")".
std::string debug_text(const InstallError& e);
std::string debug_text(const RegistrationError& e);
std::string debug_text(const NetworkError& e);

}  // namespace qv::install
