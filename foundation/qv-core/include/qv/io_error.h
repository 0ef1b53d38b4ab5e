// File: qv/io_error.h
//
// The input/output error of file, folder, pipe and registry operations, shared
// by every component so that an error keeps its shape as it travels up.
//
// An error is one of four shapes:
//   - an operating-system error: a code, its kind and the system's message;
//   - a kind alone;
//   - a kind with a fixed message;
//   - a kind wrapping an inner error (kept as the inner error's text).
//
//   qv::IoError e = qv::IoError::from_errno(ENOENT);
//   if (e.kind() == qv::IoErrorKind::kNotFound) { ... }
//   auto custom = qv::IoError::custom(qv::IoErrorKind::kNotFound, "registry key not found");
//
// The redacted log forms of these errors live in qv-log (qv/log/redact.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

enum class IoErrorKind {
  kNotFound,
  kPermissionDenied,
  kConnectionRefused,
  kConnectionReset,
  kHostUnreachable,
  kNetworkUnreachable,
  kConnectionAborted,
  kNotConnected,
  kAddrInUse,
  kAddrNotAvailable,
  kNetworkDown,
  kBrokenPipe,
  kAlreadyExists,
  kWouldBlock,
  kNotADirectory,
  kIsADirectory,
  kDirectoryNotEmpty,
  kReadOnlyFilesystem,
  kFilesystemLoop,
  kStaleNetworkFileHandle,
  kInvalidInput,
  kInvalidData,
  kTimedOut,
  kWriteZero,
  kStorageFull,
  kNotSeekable,
  kQuotaExceeded,
  kFileTooLarge,
  kResourceBusy,
  kExecutableFileBusy,
  kDeadlock,
  kCrossesDevices,
  kTooManyLinks,
  kInvalidFilename,
  kArgumentListTooLong,
  kInterrupted,
  kUnsupported,
  kUnexpectedEof,
  kOutOfMemory,
  kInProgress,
  kOther,
  kUncategorized,
};

// The kind's name as logs show it: "NotFound", "PermissionDenied", ...
std::string_view io_error_kind_name(IoErrorKind kind);
// A short lower-case description: "entity not found", ...
std::string_view io_error_kind_description(IoErrorKind kind);
// The kind of a POSIX errno value (kUncategorized when there is none).
IoErrorKind io_error_kind_from_errno(int errno_value);

class IoError {
 public:
  enum class Shape { kOs, kKind, kFixedMessage, kCustom };

  static IoError from_os(std::int32_t code, IoErrorKind kind, std::string message);
  // The error of a failed POSIX call: its code, mapped kind and strerror text.
  static IoError from_errno(int errno_value);
  static IoError from_kind(IoErrorKind kind);
  static IoError with_message(IoErrorKind kind, std::string message);
  // A kind wrapping an inner error, given by the inner error's text.
  static IoError custom(IoErrorKind kind, std::string inner_text);

  Shape shape() const { return shape_; }
  IoErrorKind kind() const { return kind_; }
  // Set only for kOs.
  std::optional<std::int32_t> os_code() const;
  // The system message (kOs), the fixed message, or the inner error's text
  // (kCustom); empty for kKind.
  const std::string& message() const { return message_; }

  // The plain text: "<message> (os error <code>)", the kind's description,
  // the fixed message, or the inner text.
  std::string text() const;

  friend bool operator==(const IoError&, const IoError&) = default;

 private:
  IoError(Shape shape, IoErrorKind kind, std::int32_t code, std::string message)
      : shape_(shape), kind_(kind), code_(code), message_(std::move(message)) {}

  Shape shape_;
  IoErrorKind kind_;
  std::int32_t code_;
  std::string message_;
};

}  // namespace qv
