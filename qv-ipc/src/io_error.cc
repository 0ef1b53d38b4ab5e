/*
 * Turns a std::error_code into an IoError, a kind to branch on plus the code's own message, and
 * writes such an error as one line of debug text.
 */
#include "qv/ipc/io_error.h"

#include <cerrno>

namespace qv::ipc {

std::string_view debug_name(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::kNotFound: return "NotFound";
    case IoErrorKind::kPermissionDenied: return "PermissionDenied";
    case IoErrorKind::kConnectionRefused: return "ConnectionRefused";
    case IoErrorKind::kConnectionReset: return "ConnectionReset";
    case IoErrorKind::kConnectionAborted: return "ConnectionAborted";
    case IoErrorKind::kBrokenPipe: return "BrokenPipe";
    case IoErrorKind::kInvalidInput: return "InvalidInput";
    case IoErrorKind::kInvalidData: return "InvalidData";
    case IoErrorKind::kTimedOut: return "TimedOut";
    case IoErrorKind::kWriteZero: return "WriteZero";
    case IoErrorKind::kInterrupted: return "Interrupted";
    case IoErrorKind::kUnexpectedEof: return "UnexpectedEof";
    case IoErrorKind::kOther: return "Other";
  }
  return "Other";
}

IoError IoError::from_error_code(std::error_code ec) {
  IoErrorKind kind = IoErrorKind::kOther;
  // A number means an errno value only within these two categories; a code of any other category
  // stays kOther, even when its number equals ENOENT. The message is kept in either case, so an
  // unmapped code can still be told from its text.
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
    switch (ec.value()) {
      case ENOENT: kind = IoErrorKind::kNotFound; break;
      case EACCES:
      case EPERM: kind = IoErrorKind::kPermissionDenied; break;
      case ECONNREFUSED: kind = IoErrorKind::kConnectionRefused; break;
      case ECONNRESET: kind = IoErrorKind::kConnectionReset; break;
      case ECONNABORTED: kind = IoErrorKind::kConnectionAborted; break;
      case EPIPE: kind = IoErrorKind::kBrokenPipe; break;
      case EINVAL: kind = IoErrorKind::kInvalidInput; break;
      case ETIMEDOUT: kind = IoErrorKind::kTimedOut; break;
      case EINTR: kind = IoErrorKind::kInterrupted; break;
      default: break;
    }
  }
  return IoError{kind, ec.message()};
}

std::string debug_string(const IoError& e) {
  std::string out = "IoError { kind: ";
  out += debug_name(e.kind);
  out += ", message: \"";
  for (char c : e.message) {
    // The backslash is escaped as well as the quote, so that an escaped quote cannot be confused
    // with a backslash before the closing one: a"b becomes a\"b. Other characters pass unchanged.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += "\" }";
  return out;
}

}  // namespace qv::ipc
