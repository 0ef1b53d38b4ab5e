#include "qv/install/error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::install {
namespace {

using platform::WindowsError;

TEST(InstallError, DebugTexts) {
  const WindowsError denied = WindowsError::from_win32(5);
  const std::string denied_text = platform::fmt_windows_error(denied);
  struct Case {
    InstallError error;
    std::string text;
  };
  const std::vector<Case> cases = {
      {InstallErrorKind::kNotImplemented, "NotImplemented"},
      {InstallError::win32(denied), "Win32(" + denied_text + ")"},
      {InstallError::nmh_registration({RegistrationError::Kind::kWinApi, denied}),
       "NmhRegistration(WinApi(" + denied_text + "))"},
      {InstallError::nmh_registration({RegistrationError::Kind::kUtf8, {}}),
       "NmhRegistration(Utf8)"},
      {InstallErrorKind::kUntrustedInstall, "UntrustedInstall"},
      {InstallErrorKind::kUnknownInstallerType, "UnknownInstallerType"},
      {InstallError::store_deployment(0x00000001), "StoreDeploymentError(1)"},
      // A failing HRESULT has its top bit set: a negative number.
      {InstallError::store_deployment(static_cast<std::int32_t>(0x80073CF9u)),
       "StoreDeploymentError(-2147009287)"},
      {InstallError::network({NetworkError::Kind::kIoError, "reqwest::Error { kind: Request }"}),
       "Network(IoError(IoError(reqwest::Error { kind: Request })))"},
      {InstallError::network({NetworkError::Kind::kInvalidUri, {}}), "Network(InvalidUri)"},
      {InstallError::network({NetworkError::Kind::kInsecureRequest, {}}),
       "Network(InsecureRequest)"},
      {InstallError::url(UrlParseError::kEmptyHost), "Url(empty host)"},
      {InstallError::url(UrlParseError::kSetHostOnCannotBeABaseUrl),
       "Url(a cannot-be-a-base URL doesn\u2019t have a host to set)"},
      {InstallError::url(UrlParseError::kOverflow), "Url(URLs more than 4 GB are not supported)"},
      {InstallError::cert(CertificateError::win_api(denied)), "Cert(WinApi(" + denied_text + "))"},
      {InstallError::cert(CertificateError::of(CertificateError::Kind::kTampering)),
       "Cert(Tampering)"},
      {InstallError::cert(CertificateError::of(CertificateError::Kind::kInvalidPublisher)),
       "Cert(InvalidPublisher)"},
      {InstallError::cert(CertificateError::of(CertificateError::Kind::kUnsupportedFileSystem)),
       "Cert(UnsupportedFileSystem)"},
      {InstallErrorKind::kAppUpdateInProgress, "AppUpdateInProgress"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(debug_text(c.error), c.text);
  }
}

TEST(InstallError, VariantOrderAndNames) {
  constexpr std::string_view kNames[] = {"NotImplemented",
                                         "Win32",
                                         "NmhRegistration",
                                         "UntrustedInstall",
                                         "ExecutableNotFound",
                                         "PackageInfoNotFound",
                                         "ProductVersionMissingOrInvalid",
                                         "ProductVersionParseError",
                                         "AppLaunchFailed",
                                         "SelfUninstallAttempted",
                                         "UnknownInstallerType",
                                         "UninstallNotPermitted",
                                         "StoreDeploymentError",
                                         "Network",
                                         "UnknownAppIdentity",
                                         "UnknownInstallLocation",
                                         "UpdateVersionUnknown",
                                         "Url",
                                         "ParseError",
                                         "UrlSchemeUnsupported",
                                         "Cert",
                                         "AppUpdateInProgress"};
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    SCOPED_TRACE(kNames[i]);
    EXPECT_EQ(debug_name(static_cast<InstallErrorKind>(i)), kNames[i]);
  }
}

}  // namespace
}  // namespace qv::install
