// File: qv/cc_channel/error.h
//
// The secure channel's error: a kind and the source location where it was
// raised. Its text is "Error(<kind>)", a line break, "↳ at <file>:<line>".
// No backtrace is captured: the error never leaves the confidential-computing
// request, which replaces every failure by one fixed message.
//
//   return Err(SecureChannelError::here(SecureChannelErrorKind::kFailedToDecrypt));
//   std::string text = error.to_string();
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace qv::cc_channel {

enum class SecureChannelErrorKind {
  kFailedToBuildHandshake,  // a handshake step out of order, or its keys unusable
  kFailedToEncrypt,         // a message that cannot be written (too long, nonces used up)
  kFailedToDecrypt,         // a message that does not decrypt, or is too short
  kMalformedFrame,          // a sealed message whose framing cannot be read
  kInvalidPrelude,          // a prelude that is not the expected JSON record
  kPreludeExpired,          // a prelude older than its time to live
  kPreludeFromFuture,       // a prelude created later than the clock allows
};
std::string_view to_text(SecureChannelErrorKind kind);

class SecureChannelError {
 public:
  static SecureChannelError here(SecureChannelErrorKind kind,
                                 std::source_location where = std::source_location::current()) {
    return SecureChannelError(kind, where);
  }
  SecureChannelErrorKind kind() const noexcept { return kind_; }
  std::string_view file() const noexcept { return file_; }
  std::uint32_t line() const noexcept { return line_; }
  std::string to_string() const;

 private:
  SecureChannelError(SecureChannelErrorKind kind, std::source_location where)
      : kind_(kind), file_(where.file_name()), line_(where.line()) {}
  SecureChannelErrorKind kind_;
  std::string_view file_;
  std::uint32_t line_;
};

}  // namespace qv::cc_channel
