/*
 * Splits secret key text into a version, a six-character middle part and the secret, and converts
 * a key to and from a masked form. Parsing first filters the text down to the alphabet and then
 * cuts at fixed positions, so case and separators do not matter. The masked form is an XOR with a
 * fixed mask, written as hex with a marker at the end, and the same XOR undoes it.
 */
#include "qv/crypto/secret_key.h"

#include "qv/encoding/encoding.h"

namespace qv::crypto {

namespace {

// 0, 1, I, O and U are absent, so they are dropped like separators, and a key typed with one of
// them fails on length.
constexpr std::string_view kAlphabet = "23456789ABCDEFGHJKLMNPQRSTVWXYZ";
constexpr std::string_view kMarker = "obfus";

}  // namespace

Result<SecretKey, SecretKeyError> SecretKey::normalize(std::string_view text, std::string_view expected,
                                                       std::size_t secret_len) {
  // Non-ASCII characters are dropped whole: none of their bytes is in the
  // alphabet, which is all ASCII.
  SecretString kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (kAlphabet.find(c) != std::string_view::npos) kept.push_back(c);
  }
  const std::size_t m = expected.empty() ? 2 : expected.size();
  if (kept.size() != m + 6 + secret_len) {
    return Err(SecretKeyError{SecretKeyError::Kind::kWrongLength, kept.size(), {}});
  }
  const std::string_view v = kept.view();
  std::string version(v.substr(0, m));
  if (!expected.empty() && version != expected) {
    return Err(SecretKeyError{SecretKeyError::Kind::kUnrecognizedVersion, 0, std::move(version)});
  }
  return SecretKey{std::move(version), SecretString(v.substr(m + 6, secret_len)),
                   shared_str_from_str(v.substr(m, 6))};
}

// A2 keys have 2 + 6 + 25 = 33 characters, A3 keys 34. The last pass takes any two-character
// version at 34, so its only error is a wrong length.
Result<SecretKey, SecretKeyError> SecretKey::parse(std::string_view text) {
  if (auto k = normalize(text, "A2", 25)) return k;
  if (auto k = normalize(text, "A3", 26)) return k;
  return normalize(text, "", 26);
}

Result<SecretKey, SecretKeyError> SecretKey::parse_and_wipe(std::string text) {
  auto k = parse(text);
  // Wiping the capacity, not just the size, also covers bytes past the current end.
  secure_wipe(text.data(), text.capacity());
  return k;
}

std::optional<std::string> unmask_stored_secret_key(std::string_view text) {
  // The size is tested first because the unsigned subtraction would wrap on text shorter than the
  // marker.
  if (text.size() < kMarker.size() || text.substr(text.size() - kMarker.size()) != kMarker) {
    return std::nullopt;
  }
  auto bytes = encoding::hex_decode_secret(text.substr(0, text.size() - kMarker.size()));
  if (!bytes) return std::nullopt;
  std::string out;
  const std::size_t n = std::min(bytes->size(), kSecretKeyMask.size());
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<std::uint8_t>((*bytes)[i] ^ static_cast<std::uint8_t>(kSecretKeyMask[i]));
    // Each unmasked byte is taken as a code point up to U+00FF and written as UTF-8: 0xE9 becomes
    // 0xC3 0xA9. Hence the reserve of two bytes per input byte.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xc0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
  }
  return out;
}

std::string mask_secret_key(std::string_view key) {
  std::string bytes;
  for (std::size_t i = 0; i < key.size() && i < kSecretKeyMask.size(); ++i) {
    bytes.push_back(static_cast<char>(key[i] ^ kSecretKeyMask[i]));
  }
  std::string out = encoding::hex_encode_lower(encoding::bytes_of(bytes)) + std::string(kMarker);
  secure_wipe(bytes.data(), bytes.capacity());
  return out;
}

}  // namespace qv::crypto
