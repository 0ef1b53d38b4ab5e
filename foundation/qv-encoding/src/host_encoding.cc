#include "qv/encoding/host_encoding.h"

#include "qv/encoding/encoding.h"

namespace qv::encoding {

std::string_view debug_name(Base32UuidError e) {
  switch (e) {
    case Base32UuidError::kInvalidEncoding:
      return "InvalidEncoding";
    case Base32UuidError::kCannotBeZero:
      return "CannotBeZero";
  }
  return "InvalidEncoding";
}

Result<std::string, Base32UuidError> parse_base32_uuid(std::string text) {
  if (text.size() < 24) return Err(Base32UuidError::kInvalidEncoding);
  for (char c : text) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '2' && c <= '7')) return Err(Base32UuidError::kInvalidEncoding);
  }
  // Only alphabet characters remain, so the lenient decoder is strict here:
  // it checks the length rule and the trailing bits.
  if (!base32_decode_lenient(text)) return Err(Base32UuidError::kInvalidEncoding);
  return text;
}

}  // namespace qv::encoding
