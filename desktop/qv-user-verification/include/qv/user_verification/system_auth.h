// File: qv/user_verification/system_auth.h
//
// System authentication: asks whether Windows Hello can be used, runs the
// prompt (qv/user_verification/windows_hello.h) and reduces every outcome to success or
// one SystemAuthError, the error it shares with the secure enclave. Why a
// verification failed is logged here.
//
//   auto st = qv::user_verification::system_auth_verify_user("Unlock Quorvane");
//   if (!st) QV_LOG_ERROR("{}", qv::user_verification::debug_text(st.error()));
//   // e.g. "UserCancel"
//
// On Windows only kFailedSystemAuthenticationChallenge, kUserCancel and
// kUserVerificationInProgress are produced. Nothing is retried and no state
// survives between calls.
//
// Threading: blocks the calling thread for as long as the Hello dialog is
// open; a stop request on `cancel` cancels the prompt.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "qv/user_verification/enclave_error.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::user_verification {

enum class UnlockKind { kPassword, kSso };

class SystemAuthError {
 public:
  enum class Kind {
    kEnclave,
    kFailedToPromptForAuthentication,
    kFailedSystemAuthenticationChallenge,
    kUnlockKeyNotInEnclave,
    kUnlockKeyExpired,
    kBiometryUnavailable,
    kBiometryChanged,
    kBiometryAlreadyInProgress,
    kBiometryLockout,
    kUserCancel,
    kUserFallBack,
    kWindows,
    kUserVerificationInProgress,
    kFailedToGenerateSystemLockKey,
    kUnsupported,
  };

  static SystemAuthError enclave(EnclaveError e);
  static SystemAuthError unlock_key_expired(UnlockKind kind);
  static SystemAuthError windows(platform::WindowsError e);
  static SystemAuthError failed_to_generate_system_lock_key(CryptoErrorForm e);
  // The variants without a payload.
  static SystemAuthError of(Kind kind);

  Kind kind() const { return kind_; }
  const std::optional<EnclaveError>& enclave_error() const { return enclave_; }
  UnlockKind unlock_kind() const { return unlock_; }
  const std::optional<platform::WindowsError>& windows_error() const { return windows_; }
  const std::optional<CryptoErrorForm>& crypto_error() const { return crypto_; }

 private:
  explicit SystemAuthError(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::optional<EnclaveError> enclave_;
  UnlockKind unlock_ = UnlockKind::kPassword;
  std::optional<platform::WindowsError> windows_;
  std::optional<CryptoErrorForm> crypto_;
};

std::string_view debug_name(SystemAuthError::Kind kind);
// The variant name, then the payload's debug form in parentheses; a
// WindowsError shows as its text.
std::string debug_text(const SystemAuthError& e);

Status<SystemAuthError> system_auth_verify_user(std::string_view message,
                                                std::stop_token cancel = {});

}  // namespace qv::user_verification
