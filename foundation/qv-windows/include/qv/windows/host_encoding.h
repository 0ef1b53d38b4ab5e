// File: qv/windows/host_encoding.h
//
// The identifier and key decoders of the browser-support host's readers.
//
//   auto id = qv::windows::parse_base32_uuid("JBSWY3DPEHPK3PXPJBSWY3DP");   // the text itself
//   auto key = qv::windows::host_base64url_decode("AQID==");                 // {1, 2, 3}
#pragma once

#include <string>
#include <string_view>

#include "qv/encoding/encoding.h"
#include "qv/result.h"

namespace qv::windows {

enum class Base32UuidError { kInvalidEncoding, kCannotBeZero };
// "InvalidEncoding", "CannotBeZero".
std::string_view debug_name(Base32UuidError e);

// The text unchanged when it has at least 24 characters and is unpadded
// base32 (RFC 4648 alphabet, letters in either case); else InvalidEncoding.
Result<std::string, Base32UuidError> parse_base32_uuid(std::string text);

// Base64url with every trailing "=" removed first; fails on a character
// outside the alphabet or a length no unpadded encoding has.
Result<encoding::Bytes, encoding::DecodeError> host_base64url_decode(std::string_view text);

}  // namespace qv::windows
