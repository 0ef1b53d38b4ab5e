// File: qv/encoding/encoding.h
//
// Text encodings of bytes (RFC 4648 alphabets). Encoders never write line
// breaks, nor padding but for base64_encode_padded_secret; base32 output is
// upper case, hex output lower case.
//
//   std::string id = qv::encoding::base32_encode_nopad(bytes);
//   auto key = qv::encoding::base64url_decode(jwk_k);      // Result<Bytes, DecodeError>
//   if (!key) return Err(MyError::kBadEncoding);
//
// Decoders, in short:
//   base32_decode_lenient  case-insensitive; drops every character outside the
//                          alphabet ("=", "-", spaces, ...); fails only on the
//                          length rule or non-zero trailing bits.
//   base64_decode          any run of trailing "=" is dropped; otherwise strict.
//   base64url_decode       as base64_decode, but trailing bits are ignored.
//   base64url_decode_strict  as base64_decode over the URL-safe alphabet.
//   hex_decode             pairs of 0-9/a-f/A-F, nothing else.
//   base64_decode_canonical  standard alphabet, padding required and
//                          canonical, with the texts of Base64CanonicalError.
// Unpadded lengths: base32 L mod 8 in {0,2,4,5,7}; base64 L mod 4 in {0,2,3};
// hex L even. No decoder returns partial output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qv/result.h"
#include "qv/secret.h"

namespace qv::encoding {

using Bytes = std::vector<std::uint8_t>;

inline std::span<const std::uint8_t> bytes_of(std::string_view text) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

enum class DecodeErrorKind { kWrongLength, kInvalidCharacter, kNonZeroTrailingBits };
std::string_view to_text(DecodeErrorKind kind);

// Callers only test for failure and report their own error.
struct DecodeError {
  DecodeErrorKind kind;
  // Offset of the fault in the text the decoder examined (for
  // base32_decode_lenient: the filtered text).
  std::size_t position;
  friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

std::string base32_encode_nopad(std::span<const std::uint8_t> bytes);
std::string base64_encode_nopad(std::span<const std::uint8_t> bytes);
std::string base64url_encode_nopad(std::span<const std::uint8_t> bytes);
std::string hex_encode_lower(std::span<const std::uint8_t> bytes);
// Standard base64 with "=" padding, for key material: the text lives in a
// wiping string.
SecretString base64_encode_padded_secret(std::span<const std::uint8_t> bytes);

Result<Bytes, DecodeError> base32_decode_lenient(std::string_view text);
Result<Bytes, DecodeError> base64_decode(std::string_view text);
Result<Bytes, DecodeError> base64url_decode(std::string_view text);
Result<Bytes, DecodeError> base64url_decode_strict(std::string_view text);
Result<Bytes, DecodeError> hex_decode(std::string_view text);

// The same decoders for key material: the output lives in a wiping buffer.
Result<SecretBuffer, DecodeError> base64_decode_secret(std::string_view text);
Result<SecretBuffer, DecodeError> base64url_decode_secret(std::string_view text);
Result<SecretBuffer, DecodeError> hex_decode_secret(std::string_view text);

enum class Base64CanonicalErrorKind {
  kInvalidSymbol,      // outside the alphabet, or "=" where no padding may stand
  kInvalidLength,      // one symbol left after the last group of four
  kInvalidLastSymbol,  // non-zero unused bits in the last symbol
  kInvalidPadding,     // padding missing, surplus or not canonical
};

struct Base64CanonicalError {
  Base64CanonicalErrorKind kind;
  std::uint8_t symbol = 0;  // kInvalidSymbol, kInvalidLastSymbol
  std::size_t offset = 0;   // byte offset; for kInvalidLength the one after the symbol
  friend bool operator==(const Base64CanonicalError&, const Base64CanonicalError&) = default;
};

// "Invalid symbol 33, offset 3.", "Invalid input length: 1",
// "Invalid last symbol 108, offset 2.", "Invalid padding".
std::string to_text(const Base64CanonicalError& error);

// Standard alphabet with "=" padding exactly as a padding encoder writes it.
// The empty text gives no bytes.
Result<Bytes, Base64CanonicalError> base64_decode_canonical(std::string_view text);

}  // namespace qv::encoding
