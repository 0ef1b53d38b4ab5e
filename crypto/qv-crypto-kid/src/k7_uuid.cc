/*
 * Checks and creates base32 key ids: parse judges a text and keeps it unchanged, while
 * generate_k7_uuid encodes 16 random bytes as a fresh lower-case one.
 */
#include "qv/crypto/k7_uuid.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "qv/encoding/encoding.h"

namespace qv::crypto {

std::string_view to_text(K7UuidError error) {
  switch (error) {
    case K7UuidError::kInvalidEncoding:
      return "InvalidEncoding";
    case K7UuidError::kCannotBeZero:
      return "CannotBeZero";
  }
  return "InvalidEncoding";
}

Result<K7Uuid, K7UuidError> K7Uuid::parse(std::string text) {
  if (text.size() < 24) return Err(K7UuidError::kInvalidEncoding);
  if (!encoding::base32_decode_lenient(text)) return Err(K7UuidError::kInvalidEncoding);
  // Looks at the characters, not the decoded bytes: 24 NUL characters are refused, while 26
  // letters "a", which decode to sixteen zero bytes, pass.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c == '\0'; }))
    return Err(K7UuidError::kCannotBeZero);
  return K7Uuid(std::move(text));
}

Result<std::string, random::RandomError> generate_k7_uuid() {
  std::array<std::uint8_t, 16> bytes;
  QV_TRY(random::random_bytes(bytes));
  std::string id = encoding::base32_encode_nopad(bytes);
  for (char& c : id)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return id;
}

}  // namespace qv::crypto
