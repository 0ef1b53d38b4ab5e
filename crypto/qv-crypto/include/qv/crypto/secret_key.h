// File: qv/crypto/secret_key.h
//
// The account secret key: a version, a six-character identifier and the
// secret, written in the 31-character alphabet 23456789ABCDEFGHJKLMNPQRSTVWXYZ
// and usually shown in dash-separated groups. Reading normalises case,
// separators and stray characters; a stored key may be masked.
//
//   std::optional<std::string> text = unmask_stored_secret_key(stored);  // "...obfus"
//   QV_ASSIGN_OR_RETURN(SecretKey key, SecretKey::parse_and_wipe(std::move(text)));
//   send(key.version, key.id);
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "qv/crypto/error.h"
#include "qv/result.h"
#include "qv/secret.h"
#include "qv/shared_string.h"

namespace qv::crypto {

// The fixed 149-byte printable ASCII mask of stored keys (XOR from the first
// byte). This build's value is a stand-in: unmasking keys stored by the
// service's own programs needs the service's value.
inline constexpr std::string_view kSecretKeyMask =
    "QvStandInSecretKeyMask:0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "!#$%&()*+,-./;<=>?@[]^_`{|}~0123456789abcdefghijklmnopqrstuvwxyz";
static_assert(kSecretKeyMask.size() == 149);

struct SecretKey {
  std::string version;  // e.g. "A3"
  SecretString secret;  // 25 characters for "A2", 26 otherwise
  SharedString id;      // 6 characters

  // Upper-cases a-z, drops every character outside the alphabet, then
  // splits version (expected's length, or 2), 6 id characters and
  // `secret_len` secret characters; another length is WrongLength, another
  // version than a non-empty `expected` UnrecognizedVersion.
  static Result<SecretKey, SecretKeyError> normalize(std::string_view text, std::string_view expected,
                                                     std::size_t secret_len);
  // "A2" with 25, "A3" with 26, then any version with 26; the last failure.
  static Result<SecretKey, SecretKeyError> parse(std::string_view text);
  // parse, then the text's whole buffer is wiped.
  static Result<SecretKey, SecretKeyError> parse_and_wipe(std::string text);
};

// A text ending in "obfus": the hex before it XOR the mask, each byte as the
// character of that code (U+0000..U+00FF in UTF-8), at most 149 of them.
// Nothing for another text or a hex part that does not decode.
std::optional<std::string> unmask_stored_secret_key(std::string_view text);
// The reverse, for tests and for programs that store keys.
std::string mask_secret_key(std::string_view key);

}  // namespace qv::crypto
