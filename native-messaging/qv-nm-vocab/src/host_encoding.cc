#include "qv/nm/host_encoding.h"

#include <cstdint>

#include "qv/encoding/encoding.h"
#include "qv/secret.h"

namespace qv::nm {

std::string_view debug_name(Base32UuidError e) {
  switch (e) {
    case Base32UuidError::kInvalidEncoding:
      return "InvalidEncoding";
    case Base32UuidError::kCannotBeZero:
      return "CannotBeZero";
  }
  return "InvalidEncoding";
}

Result<void, Base32UuidError> check_base32_uuid(std::string_view text) {
  if (text.size() < 24) return Err(Base32UuidError::kInvalidEncoding);
  for (char c : text) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '2' && c <= '7')) return Err(Base32UuidError::kInvalidEncoding);
  }
  // Only alphabet characters remain, so the lenient decoder is strict here:
  // it checks the length rule and the trailing bits.
  auto bytes = encoding::base32_decode_lenient(text);
  if (!bytes) return Err(Base32UuidError::kInvalidEncoding);
  bool zero = true;
  for (std::uint8_t b : *bytes) zero = zero && b == 0;
  // The decoded identifier may be a session id: leave no copy behind.
  secure_wipe(bytes->data(), bytes->size());
  if (zero) return Err(Base32UuidError::kCannotBeZero);
  return {};
}

Result<encoding::Bytes, encoding::DecodeError> host_base64url_decode(std::string_view text) {
  return encoding::base64url_decode_strict(text);
}

Result<std::string, Base32UuidError> parse_base32_uuid(std::string text) {
  QV_TRY(check_base32_uuid(text));
  return text;
}

}  // namespace qv::nm
