#include "qv/user_verification/enclave_error.h"

#include <fmt/format.h>

namespace qv::user_verification {

namespace {

// Debug escaping of a quoted text.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::string debug_text(const AppError& e) {
  return fmt::format(
      "AppError {{ error: {}, location: Location {{ file: {}, line: {}, col: {} }} }}",
      e.error_debug, quoted(e.file), e.line, e.column);
}

EnclaveError EnclaveError::initialization(HelloError e) {
  EnclaveError out(Kind::kEnclaveInitalization);
  out.hello_ = std::move(e);
  return out;
}
EnclaveError EnclaveError::protecting_secret(AppError e) {
  EnclaveError out(Kind::kProtectingSecret);
  out.app_ = std::move(e);
  return out;
}
EnclaveError EnclaveError::unprotecting_secret(AppError e) {
  EnclaveError out(Kind::kUnprotectingSecret);
  out.app_ = std::move(e);
  return out;
}
EnclaveError EnclaveError::secret_inaccessible(Inaccessibility how) {
  EnclaveError out(Kind::kSecretInaccessible);
  out.inaccessibility_ = how;
  return out;
}
EnclaveError EnclaveError::crypto(CryptoErrorForm e) {
  EnclaveError out(Kind::kCryptoError);
  out.crypto_ = std::move(e);
  return out;
}
EnclaveError EnclaveError::of(Kind kind) { return EnclaveError(kind); }

std::string_view debug_name(EnclaveError::Kind kind) {
  switch (kind) {
    case EnclaveError::Kind::kEnclaveInitalization:
      return "EnclaveInitalization";
    case EnclaveError::Kind::kProtectingSecret:
      return "ProtectingSecret";
    case EnclaveError::Kind::kUnprotectingSecret:
      return "UnprotectingSecret";
    case EnclaveError::Kind::kInvalidated:
      return "Invalidated";
    case EnclaveError::Kind::kSecretInaccessible:
      return "SecretInaccessible";
    case EnclaveError::Kind::kNotImplemented:
      return "NotImplemented";
    case EnclaveError::Kind::kInvalidTtl:
      return "InvalidTTL";
    case EnclaveError::Kind::kCanceled:
      return "Canceled";
    case EnclaveError::Kind::kCryptoError:
      return "CryptoError";
    case EnclaveError::Kind::kBiometryChanged:
      return "BiometryChanged";
  }
  return "";
}

std::string debug_text(const EnclaveError& e) {
  const std::string_view name = debug_name(e.kind());
  switch (e.kind()) {
    case EnclaveError::Kind::kEnclaveInitalization:
      return e.hello() ? fmt::format("{}({})", name, debug_text(*e.hello())) : std::string(name);
    case EnclaveError::Kind::kProtectingSecret:
    case EnclaveError::Kind::kUnprotectingSecret:
      return e.app() ? fmt::format("{}({})", name, debug_text(*e.app())) : std::string(name);
    case EnclaveError::Kind::kSecretInaccessible:
      return fmt::format(
          "{}({})", name,
          e.inaccessibility() == Inaccessibility::kTemporarily ? "Temporarily" : "Permanently");
    case EnclaveError::Kind::kCryptoError:
      return e.crypto_error() ? fmt::format("{}({})", name, e.crypto_error()->debug)
                              : std::string(name);
    case EnclaveError::Kind::kInvalidated:
    case EnclaveError::Kind::kNotImplemented:
    case EnclaveError::Kind::kInvalidTtl:
    case EnclaveError::Kind::kCanceled:
    case EnclaveError::Kind::kBiometryChanged:
      return std::string(name);
  }
  return std::string(name);
}

}  // namespace qv::user_verification
