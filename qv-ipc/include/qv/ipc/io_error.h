// File: qv/ipc/io_error.h
//
// The input/output error of the frame transports: a kind (the condition, as a
// portable name) and a text. Errors from the operating system keep its text.
//
//   IoError e = IoError::from_error_code(std::make_error_code(std::errc::broken_pipe));
//   e.kind == IoErrorKind::kBrokenPipe;
//   debug_string(e) == R"(IoError { kind: BrokenPipe, message: "Broken pipe" })"
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace qv::ipc {

enum class IoErrorKind {
  kNotFound,
  kPermissionDenied,
  kConnectionRefused,
  kConnectionReset,
  kConnectionAborted,
  kBrokenPipe,
  kInvalidInput,
  kInvalidData,
  kTimedOut,
  kWriteZero,
  kInterrupted,
  kUnexpectedEof,
  kOther,
};

// The kind's name as the debug form shows it ("BrokenPipe").
std::string_view debug_name(IoErrorKind kind);

struct IoError {
  IoErrorKind kind = IoErrorKind::kOther;
  std::string message;

  static IoError from_error_code(std::error_code ec);

  friend bool operator==(const IoError&, const IoError&) = default;
};

// `IoError { kind: <Kind>, message: "<text>" }`
std::string debug_string(const IoError& e);

}  // namespace qv::ipc
