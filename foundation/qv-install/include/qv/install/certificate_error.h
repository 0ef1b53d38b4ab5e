// File: qv/install/certificate_error.h
//
// Why an executable's signature was not accepted: a failed system call (the
// trust provider's result included), a signer other than the maker, a file
// swapped during the check, or a volume whose file system cannot be trusted.
//
//   qv::install::debug_text(qv::install::CertificateError::invalid_publisher());
//   // "InvalidPublisher"
#pragma once

#include <string>

#include "qv/platform/windows_error.h"

namespace qv::install {

struct CertificateError {
  enum class Kind { kWinApi, kInvalidPublisher, kTampering, kUnsupportedFileSystem };
  Kind kind = Kind::kInvalidPublisher;
  platform::WindowsError windows;  // kWinApi only

  static CertificateError win_api(platform::WindowsError e) { return {Kind::kWinApi, e}; }
  static CertificateError invalid_publisher() { return {Kind::kInvalidPublisher, {}}; }
  static CertificateError tampering() { return {Kind::kTampering, {}}; }
  static CertificateError unsupported_file_system() { return {Kind::kUnsupportedFileSystem, {}}; }
};

// "WinApi(" + the Windows error's text + ")", "InvalidPublisher", "Tampering",
// "UnsupportedFileSystem".
std::string debug_text(const CertificateError& e);

}  // namespace qv::install
