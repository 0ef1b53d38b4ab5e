#include "qv/user_verification/system_auth.h"

#include <fmt/format.h>

#include "qv/user_verification/windows_hello.h"
#include "qv/log/log.h"
#include "qv/user_verification/hello_dialog.h"

namespace qv::user_verification {

SystemAuthError SystemAuthError::enclave(EnclaveError e) {
  SystemAuthError out(Kind::kEnclave);
  out.enclave_ = std::move(e);
  return out;
}
SystemAuthError SystemAuthError::unlock_key_expired(UnlockKind kind) {
  SystemAuthError out(Kind::kUnlockKeyExpired);
  out.unlock_ = kind;
  return out;
}
SystemAuthError SystemAuthError::windows(platform::WindowsError e) {
  SystemAuthError out(Kind::kWindows);
  out.windows_ = std::move(e);
  return out;
}
SystemAuthError SystemAuthError::failed_to_generate_system_lock_key(CryptoErrorForm e) {
  SystemAuthError out(Kind::kFailedToGenerateSystemLockKey);
  out.crypto_ = std::move(e);
  return out;
}
SystemAuthError SystemAuthError::of(Kind kind) { return SystemAuthError(kind); }

std::string_view debug_name(SystemAuthError::Kind kind) {
  using K = SystemAuthError::Kind;
  switch (kind) {
    case K::kEnclave:
      return "Enclave";
    case K::kFailedToPromptForAuthentication:
      return "FailedToPromptForAuthentication";
    case K::kFailedSystemAuthenticationChallenge:
      return "FailedSystemAuthenticationChallenge";
    case K::kUnlockKeyNotInEnclave:
      return "UnlockKeyNotInEnclave";
    case K::kUnlockKeyExpired:
      return "UnlockKeyExpired";
    case K::kBiometryUnavailable:
      return "BiometryUnavailable";
    case K::kBiometryChanged:
      return "BiometryChanged";
    case K::kBiometryAlreadyInProgress:
      return "BiometryAlreadyInProgress";
    case K::kBiometryLockout:
      return "BiometryLockout";
    case K::kUserCancel:
      return "UserCancel";
    case K::kUserFallBack:
      return "UserFallBack";
    case K::kWindows:
      return "Windows";
    case K::kUserVerificationInProgress:
      return "UserVerificationInProgress";
    case K::kFailedToGenerateSystemLockKey:
      return "FailedToGenerateSystemLockKey";
    case K::kUnsupported:
      return "Unsupported";
  }
  return "";
}

std::string debug_text(const SystemAuthError& e) {
  using K = SystemAuthError::Kind;
  const std::string_view name = debug_name(e.kind());
  switch (e.kind()) {
    case K::kEnclave:
      return fmt::format("{}({})", name, debug_text(*e.enclave_error()));
    case K::kUnlockKeyExpired:
      return fmt::format("{}({})", name,
                         e.unlock_kind() == UnlockKind::kPassword ? "Password" : "SSO");
    case K::kWindows:
      return fmt::format("{}({})", name, platform::fmt_windows_error(*e.windows_error()));
    case K::kFailedToGenerateSystemLockKey:
      return fmt::format("{}({})", name, e.crypto_error()->debug);
    case K::kFailedToPromptForAuthentication:
    case K::kFailedSystemAuthenticationChallenge:
    case K::kUnlockKeyNotInEnclave:
    case K::kBiometryUnavailable:
    case K::kBiometryChanged:
    case K::kBiometryAlreadyInProgress:
    case K::kBiometryLockout:
    case K::kUserCancel:
    case K::kUserFallBack:
    case K::kUserVerificationInProgress:
    case K::kUnsupported:
      return std::string(name);
  }
  return std::string(name);
}

Status<SystemAuthError> system_auth_verify_user(std::string_view message, std::stop_token cancel) {
  using K = SystemAuthError::Kind;
  auto availability = check_hello_availability();
  if (!availability) {
    // The prompt still runs: it reports an unusable verifier itself.
    QV_LOG_ERROR("{}", platform::fmt_windows_error(availability.error()));
  } else if (*availability == platform::ConsentAvailability::kDeviceBusy) {
    return Err(SystemAuthError::of(K::kUserVerificationInProgress));
  }
  auto outcome = request_user_consent_verification(message, std::move(cancel));
  if (!outcome) {
    QV_LOG_WARN("Windows Hello verification failed: {}", display_text(outcome.error()));
    return Err(SystemAuthError::of(K::kFailedSystemAuthenticationChallenge));
  }
  switch (*outcome) {
    case platform::ConsentResult::kVerified:
      return {};
    case platform::ConsentResult::kCanceled:
      return Err(SystemAuthError::of(K::kUserCancel));
    default:
      QV_LOG_WARN("Windows Hello verification failed with status code {}",
                  static_cast<std::uint32_t>(*outcome));
      return Err(SystemAuthError::of(K::kFailedSystemAuthenticationChallenge));
  }
}

}  // namespace qv::user_verification
