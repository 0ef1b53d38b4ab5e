/*
 * Builds the host's error records and turns errors into text for the log. A HostError joins a
 * BrowserSupportError with a source location, a backtrace and an optional context; the report
 * functions print all of these but the backtrace. I/O and JSON errors pass through the log's
 * redaction helpers, here and when nested in IpcError or codec errors.
 */
#include "qv/browser_support/errors.h"

#include "qv/browser_support/verification.h"

#include <utility>

#include "qv/log/log.h"
#include "qv/log/redact.h"

namespace qv::browser_support {

std::string BrowserSupportError::text() const {
  switch (kind_) {
    case Kind::kBrowserVerificationFail:
      return "BrowserVerificationFail";
    case Kind::kUnsupportedBrowser:
      return "UnsupportedBrowser";
    case Kind::kInvalidExtensionId:
      return "InvalidExtensionId";
    case Kind::kUnknownBrowser:
      // Kinds with a detail put it in parentheses: publisher "Example" gives
      // UnknownBrowser(Example).
      return "UnknownBrowser(" + publisher_ + ")";
    case Kind::kParentVerificationFail:
      return "ParentVerificationFail(" + platform::debug_text(certificate_) + ")";
    case Kind::kProcessVerification:
      return "ProcessVerification";
  }
  // Reached only if kind_ holds none of the values above; the switch has no default, so a compiler
  // can warn about a newly added kind.
  return "ProcessVerification";
}

std::string HostError::location_text() const {
  std::string file;
  for (char c : log::detail::relative_source_path(location_.file_name()))
    file += c == '/' ? '\\' : c;
  return file + ":" + std::to_string(location_.line());
}

HostError wrap_error_with_backtrace(BrowserSupportError kind, std::source_location location) {
  return HostError(std::move(kind), location, Backtrace::capture(), std::nullopt);
}

HostError wrap_error_with_backtrace_small(platform::CertificateError reason) {
  // Every such record names the parent check in browser verification.
  return HostError(BrowserSupportError::parent_verification_fail(std::move(reason)),
                   parent_check_location(), Backtrace::capture(), std::nullopt);
}

// Like wrap_error_with_backtrace, but with a context, which the reports then show in place of
// none.
HostError host_error(BrowserSupportError kind, std::string context, std::source_location location) {
  return HostError(std::move(kind), location, Backtrace::capture(), std::move(context));
}

std::string top_level_report(const HostError& e) {
  std::string line =
      "Browser support error: " + e.kind().text() + ", happened in: " + e.location_text();
  // The context goes on a second, indented line; without one the report stays a single line.
  if (e.context()) line += "\n\tAdditional error context: " + *e.context();
  return line;
}

std::string text_with_context(const HostError& e) {
  // UnsupportedBrowser with context "x" gives "UnsupportedBrowser (Some(x))", and without context
  // "UnsupportedBrowser (None)".
  return e.kind().text() + " (" +
         (e.context() ? "Some(" + *e.context() + ")" : std::string("None")) + ")";
}

std::string io_error_text(const IoError& e) {
  // Our wrapped errors carry plain texts of our own (no user data), which the
  // redaction rules let through in full.
  return log::io_error_debug(e);
}

std::string json_error_text(const json::Error& j) {
  // The message is not returned directly: the helper receives the category and the full form with
  // line and column, and its result is what callers may log.
  return log::redacted_json_error(j.category(),
                                  log::json_error_full_form(j.message(), j.line(), j.column()));
}

std::string IpcError::text() const {
  // Only the member that belongs to kind_ is printed: io_ for kIo, auth_ for kPipeAuthError.
  switch (kind_) {
    case Kind::kIo:
      return "Io(" + io_error_text(io_) + ")";
    case Kind::kPipeAuthError:
      return "PipeAuthError(" + auth_ + ")";
    case Kind::kAlreadyInUse:
      return "AlreadyInUse";
  }
  return "AlreadyInUse";
}

std::string panic_description(const log::PanicInfo& panic) {
  return fmt::format("thread '{}({})' panicked at {}:{}: {}", panic.thread_name,
                     panic.thread_number, panic.location.file_name(), panic.location.line(),
                     panic.message);
}

std::string codec_error_text(const ipc::MessageCodecError& e) {
  // The kind must be tested first, as io_error() and json_error() are dereferenced only in their
  // own case.
  switch (e.kind()) {
    case ipc::MessageCodecErrorKind::kIo:
      return "Io(" + io_error_text(*e.io_error()) + ")";
    case ipc::MessageCodecErrorKind::kJson:
      return "Json(" + json_error_text(*e.json_error()) + ")";
    case ipc::MessageCodecErrorKind::kMsgTooBig:
      return "MsgTooBig";
  }
  return "MsgTooBig";
}

}  // namespace qv::browser_support
