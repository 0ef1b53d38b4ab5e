// File: qv/browser_support/errors.h
//
// The browser-support host's failure values and their log texts.
//
//   HostError          a failure of browser verification or connection set-up:
//                      its kind (`BrowserSupportError`), where it was raised, a
//                      backtrace taken then, and an optional context message.
//   IpcError           a failed connection to the desktop application's pipe.
//   AppError           a chain of messages from starting the desktop application;
//                      its text is the outermost message only.
//   codec_error_text   the display form of a frame codec failure.
//
//   auto e = QV_HOST_ERROR(BrowserSupportError::invalid_extension_id(), "[] doesn't match ...");
//   report_line(e);  // "InvalidExtensionId, happened in: native-messaging\...:42\n\tAdditional
//   ..."
//
// Texts that carry I/O or JSON errors are redacted as QV_UNREDACT_LOGS says.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qv/io_error.h"
#include "qv/ipc/message_codec.h"
#include "qv/json/error.h"
#include "qv/log/log.h"
#include "qv/platform/windows_error.h"
#include "qv/platform/code_signing.h"

namespace qv::browser_support {

// The host's own error kinds.
class BrowserSupportError {
 public:
  enum class Kind {
    kBrowserVerificationFail,
    kUnsupportedBrowser,
    kInvalidExtensionId,
    kUnknownBrowser,          // carries the publisher's name
    kParentVerificationFail,  // carries a CertificateError
    kProcessVerification,
  };

  static BrowserSupportError browser_verification_fail() {
    return {Kind::kBrowserVerificationFail};
  }
  static BrowserSupportError unsupported_browser() { return {Kind::kUnsupportedBrowser}; }
  static BrowserSupportError invalid_extension_id() { return {Kind::kInvalidExtensionId}; }
  static BrowserSupportError process_verification() { return {Kind::kProcessVerification}; }
  static BrowserSupportError unknown_browser(std::string publisher) {
    BrowserSupportError e{Kind::kUnknownBrowser};
    e.publisher_ = std::move(publisher);
    return e;
  }
  static BrowserSupportError parent_verification_fail(platform::CertificateError cause) {
    BrowserSupportError e{Kind::kParentVerificationFail};
    e.certificate_ = std::move(cause);
    return e;
  }
  // A system error as the payload of ParentVerificationFail (its WinApi case).
  static BrowserSupportError parent_verification_fail(platform::WindowsError cause) {
    return parent_verification_fail(platform::CertificateError::win_api(std::move(cause)));
  }

  Kind kind() const { return kind_; }
  const std::string& publisher() const { return publisher_; }
  const platform::CertificateError& certificate_error() const { return certificate_; }

  // "BrowserVerificationFail", "UnknownBrowser(<name>)", "ParentVerificationFail(WinApi(...))", ...
  std::string text() const;

 private:
  BrowserSupportError(Kind kind) : kind_(kind) {}  // NOLINT: used by the factories only
  Kind kind_;
  std::string publisher_;
  platform::CertificateError certificate_;
};

// The names of the call stack at the moment a HostError was made, resolved at once.
struct Backtrace {
  std::vector<std::string> frames;
  static Backtrace capture();
};

class HostError {
 public:
  HostError(BrowserSupportError kind, std::source_location location, Backtrace backtrace,
            std::optional<std::string> context)
      : kind_(std::move(kind)),
        location_(location),
        backtrace_(std::make_shared<const Backtrace>(std::move(backtrace))),
        context_(std::move(context)) {}

  const BrowserSupportError& kind() const { return kind_; }
  const std::source_location& location() const { return location_; }
  const Backtrace& backtrace() const { return *backtrace_; }
  const std::optional<std::string>& context() const { return context_; }

  // The source file as the log shows it (path within the workspace) and the line.
  std::string location_text() const;

 private:
  BrowserSupportError kind_;
  std::source_location location_;
  std::shared_ptr<const Backtrace> backtrace_;
  std::optional<std::string> context_;
};

// A record without a context message, raised at `location`.
HostError wrap_error_with_backtrace(
    BrowserSupportError kind, std::source_location location = std::source_location::current());
// ParentVerificationFail around a parent check's error, at the parent check's place.
HostError wrap_error_with_backtrace_small(platform::CertificateError reason);
// A record with a context message.
HostError host_error(BrowserSupportError kind, std::string context,
                     std::source_location location = std::source_location::current());

// The top-level report: "Browser support error: <kind>, happened in: <file>:<line>"
// and, with a context, "\n\tAdditional error context: <context>".
std::string top_level_report(const HostError& e);

// A host error as verification's debug line shows it: "<kind> (Some(<context>))" or "<kind>
// (None)".
std::string text_with_context(const HostError& e);

// --- The desktop application's pipe -----------------------------------------

class IpcError {
 public:
  enum class Kind { kIo, kPipeAuthError, kAlreadyInUse };
  static IpcError io(IoError e) { return IpcError(Kind::kIo, std::move(e), {}); }
  // `text`: the failed peer check's text ("ForeignSession", "WinApi(...)").
  static IpcError pipe_auth(std::string text) {
    return IpcError(Kind::kPipeAuthError, IoError::from_kind(IoErrorKind::kOther), std::move(text));
  }

  Kind kind() const { return kind_; }
  const IoError& io_error() const { return io_; }
  const std::string& auth_text() const { return auth_; }
  // The pipe is absent or refuses connections: the application is not running.
  bool is_not_running() const {
    return kind_ == Kind::kIo &&
           (io_.kind() == IoErrorKind::kNotFound || io_.kind() == IoErrorKind::kConnectionRefused);
  }

  // "Io(<redacted I/O error>)", "PipeAuthError(<text>)", "AlreadyInUse".
  std::string text() const;

 private:
  IpcError(Kind k, IoError io, std::string auth)
      : kind_(k), io_(std::move(io)), auth_(std::move(auth)) {}
  Kind kind_;
  IoError io_;
  std::string auth_;
};

// The panic hook's description of a panic: "thread 'main(1)' panicked at
// <file>:<line>: <message>".
std::string panic_description(const log::PanicInfo& panic);

// "Io(<redacted I/O error>)", "Json(<redacted JSON error>)", "MsgTooBig".
std::string codec_error_text(const ipc::MessageCodecError& e);
// The redacted text of an I/O error inside the host's texts: errors that
// carry a plain message are shown in full.
std::string io_error_text(const IoError& e);
// The redacted text of a JSON error: data errors hidden unless json is unredacted.
std::string json_error_text(const json::Error& e);

// --- Starting the desktop application ---------------------------------------

class AppError {
 public:
  explicit AppError(std::string message) : message_(std::move(message)) {}
  AppError(std::string message, AppError cause)
      : message_(std::move(message)), cause_(std::make_shared<AppError>(std::move(cause))) {}
  AppError(std::string message, IoError cause)
      : message_(std::move(message)), io_cause_(std::move(cause)) {}
  AppError(std::string message, platform::WindowsError cause)
      : message_(std::move(message)), windows_cause_(std::move(cause)) {}

  // The outermost message only.
  const std::string& text() const { return message_; }
  const AppError* cause() const { return cause_.get(); }
  const std::optional<IoError>& io_cause() const { return io_cause_; }
  const std::optional<platform::WindowsError>& windows_cause() const { return windows_cause_; }

 private:
  std::string message_;
  std::shared_ptr<const AppError> cause_;
  std::optional<IoError> io_cause_;
  std::optional<platform::WindowsError> windows_cause_;
};

}  // namespace qv::browser_support
