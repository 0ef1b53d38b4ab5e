// File: qv/nm/host_encoding.h
//
// The base32 identifier check and the base64url decoder of the browser-support
// host's readers (its JSON Web Keys use plain `base64url_decode` of encoding.h).
//
//   auto id = qv::nm::parse_base32_uuid("JBSWY3DPEHPK3PXPJBSWY3DP");   // the text itself
#pragma once

#include <string>
#include <string_view>

#include "qv/encoding/encoding.h"
#include "qv/result.h"

namespace qv::nm {

enum class Base32UuidError { kInvalidEncoding, kCannotBeZero };
// "InvalidEncoding", "CannotBeZero".
std::string_view debug_name(Base32UuidError e);

// The text unchanged when it has at least 24 characters and is unpadded
// base32 (RFC 4648 alphabet, letters in either case, left-over bits zero);
// else InvalidEncoding. Bytes that are all zero are CannotBeZero.
Result<std::string, Base32UuidError> parse_base32_uuid(std::string text);
// Base64url with any run of trailing "=" dropped; the unused low bits of the
// last symbol must be zero (browser identifiers have one spelling).
Result<encoding::Bytes, encoding::DecodeError> host_base64url_decode(std::string_view text);

// The same check without taking the text (for texts held in wiped storage).
Result<void, Base32UuidError> check_base32_uuid(std::string_view text);

}  // namespace qv::nm
