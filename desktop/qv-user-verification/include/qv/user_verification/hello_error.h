// File: qv/user_verification/hello_error.h
//
// HelloError, the error of the Windows Hello layer, and TpmError, the error
// of TPM commands that it can carry. Each has its display text (what a user
// or a log line reads) and its debug form (variant name and payload).
//
//   auto e = qv::user_verification::HelloError::operation_failed(7);
//   qv::user_verification::display_text(e);   // "Windows Hello operation failed with code 7"
//   qv::user_verification::debug_text(e);     // "OperationFailed(KeyCredentialStatus(7))"
//
// The prompt produces only kError and kWindowsHelloAlreadyPrompted; the
// other variants complete the type for the enclave that shares it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qv/io_error.h"
#include "qv/platform/windows_error.h"

namespace qv::user_verification {

struct TpmError {
  enum class Kind {
    kNotSupported,
    kFailedToOpen,
    kFailedToRun,
    kMismatchedReturnCount,
    kVendorError,
    kWarning,
    kError,
    kParameterError,
    kHandleError,
    kSessionError,
  };
  Kind kind = Kind::kNotSupported;
  std::optional<IoError> io;   // kFailedToOpen, kFailedToRun
  std::uint64_t expected = 0;  // kMismatchedReturnCount
  std::uint64_t found = 0;
  std::uint32_t vendor_code = 0;  // kVendorError
  std::uint8_t code = 0;          // kWarning .. kSessionError
  std::uint8_t second = 0;        // parameter, handle or session
};

std::string_view debug_name(TpmError::Kind kind);
// The one-byte fields show as "<u8>".
std::string display_text(const TpmError& e);
// The fields with their values.
std::string debug_text(const TpmError& e);

class HelloError {
 public:
  enum class Kind {
    kError,
    kTpmError,
    kUnavailable,
    kUnsupported,
    kCanceled,
    kOperationFailed,
    kInMemoryError,
    kWindowsHelloAlreadyPrompted,
  };

  static HelloError error(platform::WindowsError e);
  static HelloError tpm(TpmError e);
  static HelloError unavailable();
  static HelloError unsupported(std::string_view reason);  // a fixed text
  static HelloError canceled();
  static HelloError operation_failed(std::uint32_t key_credential_status);
  static HelloError in_memory(IoError e);
  static HelloError already_prompted();

  Kind kind() const { return kind_; }
  const std::optional<platform::WindowsError>& windows_error() const { return windows_; }
  const std::optional<TpmError>& tpm_error() const { return tpm_; }
  std::string_view reason() const { return reason_; }
  std::uint32_t status() const { return status_; }
  const std::optional<IoError>& io_error() const { return io_; }

 private:
  explicit HelloError(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::optional<platform::WindowsError> windows_;
  std::optional<TpmError> tpm_;
  std::string_view reason_;
  std::uint32_t status_ = 0;
  std::optional<IoError> io_;
};

std::string_view debug_name(HelloError::Kind kind);
std::string display_text(const HelloError& e);
// A WindowsError payload shows as its text.
std::string debug_text(const HelloError& e);

}  // namespace qv::user_verification
