// File: qv/user_verification/enclave_error.h
//
// EnclaveError, the failure of the secure enclave, which system
// authentication carries (qv/user_verification/system_auth.h), with its debug form:
// the variant name, then the payload's debug form in parentheses.
//
//   qv::user_verification::debug_text(qv::user_verification::EnclaveError::secret_inaccessible(
//       qv::user_verification::Inaccessibility::kTemporarily));
//   // "SecretInaccessible(Temporarily)"
//
// Errors of the crypto layer travel here by their debug form alone
// (CryptoErrorForm): that form is all these errors use of them, and the
// crypto layer sits above this foundation component.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qv/user_verification/hello_error.h"

namespace qv::user_verification {

// The debug form of a crypto-layer error, e.g. "RngError" or "GcmBadNonceLen(7)".
struct CryptoErrorForm {
  std::string debug;
};

// A boxed error with the source location where it was raised.
struct AppError {
  std::string error_debug;  // the boxed error's debug form
  std::string file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};
// "AppError { error: E, location: Location { file: "f", line: 1, col: 2 } }"
std::string debug_text(const AppError& e);

enum class Inaccessibility { kTemporarily, kPermanently };

class EnclaveError {
 public:
  enum class Kind {
    kEnclaveInitalization,
    kProtectingSecret,
    kUnprotectingSecret,
    kInvalidated,
    kSecretInaccessible,
    kNotImplemented,
    kInvalidTtl,
    kCanceled,
    kCryptoError,
    kBiometryChanged,
  };

  static EnclaveError initialization(HelloError e);
  static EnclaveError protecting_secret(AppError e);
  static EnclaveError unprotecting_secret(AppError e);
  static EnclaveError secret_inaccessible(Inaccessibility how);
  static EnclaveError crypto(CryptoErrorForm e);
  // The variants without a payload.
  static EnclaveError of(Kind kind);

  Kind kind() const { return kind_; }
  const std::optional<HelloError>& hello() const { return hello_; }
  const std::optional<AppError>& app() const { return app_; }
  Inaccessibility inaccessibility() const { return inaccessibility_; }
  const std::optional<CryptoErrorForm>& crypto_error() const { return crypto_; }

 private:
  explicit EnclaveError(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::optional<HelloError> hello_;
  std::optional<AppError> app_;
  Inaccessibility inaccessibility_ = Inaccessibility::kTemporarily;
  std::optional<CryptoErrorForm> crypto_;
};

std::string_view debug_name(EnclaveError::Kind kind);
std::string debug_text(const EnclaveError& e);

}  // namespace qv::user_verification
