#include "qv/user_verification/hello_error.h"

#include <fmt/format.h>

#include "qv/log/redact.h"

namespace qv::user_verification {

std::string_view debug_name(TpmError::Kind kind) {
  switch (kind) {
    case TpmError::Kind::kNotSupported:
      return "NotSupported";
    case TpmError::Kind::kFailedToOpen:
      return "FailedToOpen";
    case TpmError::Kind::kFailedToRun:
      return "FailedToRun";
    case TpmError::Kind::kMismatchedReturnCount:
      return "MismatchedReturnCount";
    case TpmError::Kind::kVendorError:
      return "VendorError";
    case TpmError::Kind::kWarning:
      return "Warning";
    case TpmError::Kind::kError:
      return "Error";
    case TpmError::Kind::kParameterError:
      return "ParameterError";
    case TpmError::Kind::kHandleError:
      return "HandleError";
    case TpmError::Kind::kSessionError:
      return "SessionError";
  }
  return "";
}

namespace {

std::string_view second_field(TpmError::Kind kind) {
  switch (kind) {
    case TpmError::Kind::kParameterError:
      return "parameter";
    case TpmError::Kind::kHandleError:
      return "handle";
    case TpmError::Kind::kSessionError:
      return "session";
    default:
      return "";
  }
}

// `show` writes a one-byte field; the display hides them, the debug form does not.
template <class Show, class Io>
std::string tpm_text(const TpmError& e, Show show, Io io) {
  const std::string_view name = debug_name(e.kind);
  switch (e.kind) {
    case TpmError::Kind::kNotSupported:
      return std::string(name);
    case TpmError::Kind::kFailedToOpen:
    case TpmError::Kind::kFailedToRun:
      return fmt::format("{}({})", name, e.io ? io(*e.io) : std::string());
    case TpmError::Kind::kMismatchedReturnCount:
      return fmt::format("{} {{ expected: {}, found: {} }}", name, e.expected, e.found);
    case TpmError::Kind::kVendorError:
      return fmt::format("{} {{ code: {} }}", name, e.vendor_code);
    case TpmError::Kind::kWarning:
    case TpmError::Kind::kError:
      return fmt::format("{} {{ code: {} }}", name, show(e.code));
    case TpmError::Kind::kParameterError:
    case TpmError::Kind::kHandleError:
    case TpmError::Kind::kSessionError:
      return fmt::format("{} {{ code: {}, {}: {} }}", name, show(e.code), second_field(e.kind),
                         show(e.second));
  }
  return std::string(name);
}

}  // namespace

std::string display_text(const TpmError& e) {
  return tpm_text(
      e, [](std::uint8_t) { return std::string("<u8>"); },
      [](const IoError& io) { return log::redacted_io_error(io); });
}

std::string debug_text(const TpmError& e) {
  return tpm_text(
      e, [](std::uint8_t v) { return std::to_string(v); },
      [](const IoError& io) { return log::io_error_debug(io); });
}

HelloError HelloError::error(platform::WindowsError e) {
  HelloError h(Kind::kError);
  h.windows_ = std::move(e);
  return h;
}
HelloError HelloError::tpm(TpmError e) {
  HelloError h(Kind::kTpmError);
  h.tpm_ = std::move(e);
  return h;
}
HelloError HelloError::unavailable() { return HelloError(Kind::kUnavailable); }
HelloError HelloError::unsupported(std::string_view reason) {
  HelloError h(Kind::kUnsupported);
  h.reason_ = reason;
  return h;
}
HelloError HelloError::canceled() { return HelloError(Kind::kCanceled); }
HelloError HelloError::operation_failed(std::uint32_t key_credential_status) {
  HelloError h(Kind::kOperationFailed);
  h.status_ = key_credential_status;
  return h;
}
HelloError HelloError::in_memory(IoError e) {
  HelloError h(Kind::kInMemoryError);
  h.io_ = std::move(e);
  return h;
}
HelloError HelloError::already_prompted() { return HelloError(Kind::kWindowsHelloAlreadyPrompted); }

std::string_view debug_name(HelloError::Kind kind) {
  switch (kind) {
    case HelloError::Kind::kError:
      return "Error";
    case HelloError::Kind::kTpmError:
      return "TpmError";
    case HelloError::Kind::kUnavailable:
      return "Unavailable";
    case HelloError::Kind::kUnsupported:
      return "Unsupported";
    case HelloError::Kind::kCanceled:
      return "Canceled";
    case HelloError::Kind::kOperationFailed:
      return "OperationFailed";
    case HelloError::Kind::kInMemoryError:
      return "InMemoryError";
    case HelloError::Kind::kWindowsHelloAlreadyPrompted:
      return "WindowsHelloAlreadyPrompted";
  }
  return "";
}

std::string display_text(const HelloError& e) {
  switch (e.kind()) {
    case HelloError::Kind::kError:
      return platform::fmt_windows_error(*e.windows_error());
    case HelloError::Kind::kTpmError:
      return display_text(*e.tpm_error());
    case HelloError::Kind::kUnavailable:
      return "Unavailable";
    case HelloError::Kind::kUnsupported:
      return std::string(e.reason());
    case HelloError::Kind::kCanceled:
      return "Operation canceled by user";
    case HelloError::Kind::kOperationFailed:
      if (e.status() == 1) return "An unknown Windows Hello error occured";
      if (e.status() == 2) return "A required key was not found";
      return fmt::format("Windows Hello operation failed with code {}", e.status());
    case HelloError::Kind::kInMemoryError:
      return log::redacted_io_error(*e.io_error());
    case HelloError::Kind::kWindowsHelloAlreadyPrompted:
      return "Windows Hello prompt already active on screen";
  }
  return "";
}

std::string debug_text(const HelloError& e) {
  const std::string_view name = debug_name(e.kind());
  switch (e.kind()) {
    case HelloError::Kind::kError:
      return fmt::format("{}({})", name, platform::fmt_windows_error(*e.windows_error()));
    case HelloError::Kind::kTpmError:
      return fmt::format("{}({})", name, debug_text(*e.tpm_error()));
    case HelloError::Kind::kUnsupported:
      return fmt::format("{} {{ reason: \"{}\" }}", name, e.reason());
    case HelloError::Kind::kOperationFailed:
      return fmt::format("{}(KeyCredentialStatus({}))", name, e.status());
    case HelloError::Kind::kInMemoryError:
      return fmt::format("{}({})", name, log::io_error_debug(*e.io_error()));
    case HelloError::Kind::kUnavailable:
    case HelloError::Kind::kCanceled:
    case HelloError::Kind::kWindowsHelloAlreadyPrompted:
      return std::string(name);
  }
  return std::string(name);
}

}  // namespace qv::user_verification
