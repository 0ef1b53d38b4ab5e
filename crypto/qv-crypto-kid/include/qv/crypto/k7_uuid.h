// File: qv/crypto/k7_uuid.h
//
// Identifiers of items, vaults and keys: 16 random bytes as 26 lower-case
// base32 characters (the last one of a, e, i, m, q, u, y, 4), and the check
// applied to identifiers received from elsewhere.
//
//   auto id = qv::crypto::generate_k7_uuid();          // "x3k...q"
//   auto got = qv::crypto::K7Uuid::parse(std::move(text));
//   if (!got) return Err(to_my_error(got.error()));
//
// The check is deliberately loose (base32 symbols are looked for through any
// other characters), so an accepted text may hold "/" or "?"; code that puts
// one into a URL percent-encodes it.
#pragma once

#include <string>
#include <string_view>

#include "qv/random/random.h"
#include "qv/result.h"

namespace qv::crypto {

enum class K7UuidError { kInvalidEncoding, kCannotBeZero };
// "InvalidEncoding", "CannotBeZero".
std::string_view to_text(K7UuidError error);

// A text that K7Uuid::parse accepted, held exactly as it was given.
class K7Uuid {
 public:
  // In order: shorter than 24 bytes, or refused by the lenient base32
  // decoder: kInvalidEncoding; every byte NUL: kCannotBeZero.
  static Result<K7Uuid, K7UuidError> parse(std::string text);

  std::string_view as_str() const noexcept { return text_; }
  std::string into_string() && { return std::move(text_); }
  friend bool operator==(const K7Uuid&, const K7Uuid&) = default;

 private:
  explicit K7Uuid(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// A new 26-character identifier from a-z and 2-7.
Result<std::string, random::RandomError> generate_k7_uuid();

}  // namespace qv::crypto
