/*
 * Turns an error kind and a captured source position into text for logs and tests. to_string
 * builds on to_text, so the kind names returned here are also part of the rendered message.
 */
#include "qv/cc_channel/error.h"

namespace qv::cc_channel {

std::string_view to_text(SecureChannelErrorKind kind) {
  switch (kind) {
    case SecureChannelErrorKind::kFailedToBuildHandshake:
      return "FailedToBuildHandshake";
    case SecureChannelErrorKind::kFailedToEncrypt:
      return "FailedToEncrypt";
    case SecureChannelErrorKind::kFailedToDecrypt:
      return "FailedToDecrypt";
    case SecureChannelErrorKind::kMalformedFrame:
      return "MalformedFrame";
    case SecureChannelErrorKind::kInvalidPrelude:
      return "InvalidPrelude";
    case SecureChannelErrorKind::kPreludeExpired:
      return "PreludeExpired";
    case SecureChannelErrorKind::kPreludeFromFuture:
      return "PreludeFromFuture";
  }
  // Reached only by a value outside the enumerators; without a default, compilers can warn when a
  // new kind lacks a case.
  return "";
}

std::string SecureChannelError::to_string() const {
  std::string out = "Error(";
  out += to_text(kind_);
  // The three escaped bytes are the UTF-8 form of U+21B3, an arrow before the position.
  out += ")\n\xE2\x86\xB3 at ";
  out += file_;
  out += ':';
  out += std::to_string(line_);
  return out;
}

}  // namespace qv::cc_channel
