/*
 * Turns an otpauth link or a bare base-32 secret into the code for a given moment. Parsing yields
 * a parameter set whose secret isn't empty and whose digits and period are in range; the generator
 * relies on these limits and doesn't check them again. The clock is an argument, so equal inputs
 * give equal codes. Failures all arise while parsing and pass unchanged to the caller.
 */
#include "qv/totp/totp.h"

#include "qv/crypto/hash.h"
#include "qv/secret.h"
#include "qv/text.h"
#include "qv/url/url.h"

#include <array>
#include <cmath>

namespace qv::totp {

std::string_view to_text(TotpError error) {
  switch (error) {
    case TotpError::InvalidDigits:
      return "InvalidDigits";
    case TotpError::InvalidUriHost:
      return "InvalidUriHost";
    case TotpError::InvalidPeriod:
      return "InvalidPeriod";
    case TotpError::InvalidAlgorithm:
      return "InvalidAlgorithm";
    case TotpError::InvalidScheme:
      return "InvalidScheme";
    case TotpError::NoSecret:
      return "NoSecret";
    case TotpError::SecretTooShort:
      return "SecretTooShort";
    case TotpError::SecretNotBase32:
      return "SecretNotBase32";
    case TotpError::TotpParseFailure:
      return "TotpParseFailure";
  }
  return "TotpParseFailure";
}

namespace {

// Maps A to Z to 0 to 25 and 2 to 7 to 26 to 31. Lower case gives -1, so the caller converts to
// upper case first.
int base32_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '2' && c <= '7') return c - '2' + 26;
  return -1;
}

crypto::Hash hash_of(TotpAlgorithm algorithm) {
  switch (algorithm) {
    case TotpAlgorithm::Sha1:
      return crypto::Hash::kSha1;
    case TotpAlgorithm::Sha256:
      return crypto::Hash::kSha256;
    case TotpAlgorithm::Sha384:
      return crypto::Hash::kSha384;
    case TotpAlgorithm::Sha512:
      return crypto::Hash::kSha512;
  }
  return crypto::Hash::kSha1;
}

// The first pair with exactly this name counts.
const url::FormPair* first_named(const std::vector<url::FormPair>& pairs, std::string_view name) {
  // The result points into the vector and is valid only while that vector lives unchanged.
  for (const auto& pair : pairs) {
    if (pair.name == name) return &pair;
  }
  return nullptr;
}

std::uint16_t in_range_or(const url::FormPair* pair, std::uint16_t max, std::uint16_t fallback) {
  // A missing, unreadable or out-of-range value gives the fallback. A period of 0 thus becomes 30,
  // which also keeps the later division by the period from dividing by zero.
  if (pair == nullptr) return fallback;
  auto value = parse_u16_decimal(pair->value);
  return value && *value >= 1 && *value <= max ? *value : fallback;
}

// Form values hold the secret; wipe them before the vector lets them go.
struct WipedPairs {
  std::vector<url::FormPair> pairs;
  ~WipedPairs() {
    for (auto& pair : pairs) {
      secure_wipe(pair.value.data(), pair.value.size());
    }
  }
};

}  // namespace

// Filters the text into a buffer, then packs five bits per character into bytes. "MY" is 12 and
// 24, together 0110011000: the first eight bits give 0x66 and the last two are dropped.
Result<SecretBuffer, TotpError> decode_totp_secret(std::string_view text) {
  std::string_view trimmed = trim_unicode_white_space(text);
  // Filtering only removes characters, so the trimmed length is always enough.
  SecretBuffer kept(trimmed.size());
  std::size_t n = 0;
  for (char c : trimmed) {
    if (c == '\t' || c == ' ' || c == '-') continue;
    kept[n++] = static_cast<std::uint8_t>(c);
  }
  while (n > 0 && kept[n - 1] == '=') --n;
  if (n == 0) return Err(TotpError::SecretTooShort);
  SecretBuffer out;
  out.reserve(n * 5 / 8);
  // At most 7 bits wait here before the next 5 arrive, so the accumulator never holds more than
  // 12.
  std::uint32_t bits = 0;
  int count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    int v = base32_value(ascii_upper(static_cast<char>(kept[i])));
    // An "=" in the middle ends up here too, since only trailing ones were removed.
    if (v < 0) return Err(TotpError::SecretNotBase32);
    bits = (bits << 5) | static_cast<std::uint32_t>(v);
    count += 5;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
      bits &= (1u << count) - 1;
    }
  }
  // A single character carries 5 bits and completes no byte.
  if (out.empty()) return Err(TotpError::SecretTooShort);
  return out;
}

Result<TotpParams, TotpError> parse_totp_params(std::string_view text) {
  auto link = url::parse(text);
  // Only text that doesn't parse as a URL is tried as a bare secret; a URL with another scheme is
  // an error.
  if (!link) {
    QV_ASSIGN_OR_RETURN(SecretBuffer secret, decode_totp_secret(text));
    TotpParams params;
    params.secret = std::move(secret);
    return params;
  }
  const std::string& scheme = link->scheme();
  if (scheme != "otpauth" && scheme != "apple-otpauth" && scheme != "yjotp") {
    return Err(TotpError::InvalidScheme);
  }
  std::string host = link->hostname();
  for (char& c : host) c = ascii_lower(c);
  if (!link->has_host() || host != "totp") return Err(TotpError::InvalidUriHost);

  // The pair pointers below refer to this object, so it must stay in scope until the parameters
  // are filled in.
  WipedPairs query{url::parse_form_data(link->query().value_or(""))};
  const url::FormPair* secret_pair = first_named(query.pairs, "secret");
  if (secret_pair == nullptr) return Err(TotpError::NoSecret);
  QV_ASSIGN_OR_RETURN(SecretBuffer secret, decode_totp_secret(secret_pair->value));

  TotpParams params;
  params.secret = std::move(secret);
  // Without this field SHA-1 stays in force. An unknown name is an error, unlike a bad digits or
  // period value, and so is a hyphenated one such as "SHA-1".
  if (const url::FormPair* algorithm = first_named(query.pairs, "algorithm")) {
    std::string name = algorithm->value;
    for (char& c : name) c = ascii_upper(c);
    if (name == "SHA1") {
      params.algorithm = TotpAlgorithm::Sha1;
    } else if (name == "SHA256") {
      params.algorithm = TotpAlgorithm::Sha256;
    } else if (name == "SHA384") {
      params.algorithm = TotpAlgorithm::Sha384;
    } else if (name == "SHA512") {
      params.algorithm = TotpAlgorithm::Sha512;
    } else {
      return Err(TotpError::InvalidAlgorithm);
    }
  }
  params.digits = in_range_or(first_named(query.pairs, "digits"), 8, 6);
  params.period = in_range_or(first_named(query.pairs, "period"), 600, 30);
  return params;
}

// Needs a period of at least 1 and digits from 1 to 8, as parse_totp_params ensures; a caller who
// fills in the struct by hand must keep to that.
std::string totp_generate(const TotpParams& params, std::uint64_t unix_seconds) {
  // The counter passes through a double, exact for every counter below 2^53.
  auto counter =
      static_cast<std::uint64_t>(std::floor(static_cast<double>(unix_seconds / params.period)));
  // The counter goes in as eight bytes, highest first. With a period of 30, second 59 has counter
  // 1: seven zero bytes, then 0x01.
  std::array<std::uint8_t, 8> message{};
  for (int i = 7; i >= 0; --i) {
    message[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(counter & 0xFF);
    counter >>= 8;
  }
  const crypto::Hash hash = hash_of(params.algorithm);
  std::array<std::uint8_t, crypto::kMaxHashSize> mac{};
  crypto::PreparedHmac(hash, params.secret.bytes()).sign(message, mac);
  const std::size_t mac_len = crypto::hash_size(hash);
  // The offset is 0 to 15, so the four bytes read end at index 18 at the latest, inside even the
  // 20 bytes of SHA-1.
  const unsigned offset = mac[mac_len - 1] & 0x0F;
  // Clearing the top bit leaves a 31-bit number, the same whether read as signed or unsigned.
  const std::uint32_t value = (static_cast<std::uint32_t>(mac[offset] & 0x7F) << 24) |
                              (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
                              (static_cast<std::uint32_t>(mac[offset + 2]) << 8) | mac[offset + 3];
  secure_wipe(mac.data(), mac.size());
  std::uint32_t modulus = 1;
  for (int i = 0; i < params.digits; ++i) modulus *= 10;
  std::string code = std::to_string(value % modulus);
  // Restores leading zeros: with 6 digits, a remainder of 42 becomes "000042". The remainder never
  // has more than `digits` digits, so the subtraction can't wrap.
  return std::string(params.digits - code.size(), '0') + code;
}

Result<TotpCode, TotpError> totp_code_at(std::string_view text, std::uint64_t unix_seconds) {
  QV_ASSIGN_OR_RETURN(TotpParams params, parse_totp_params(text));
  TotpCode out;
  out.period = params.period;
  // Never 0: with a period of 30, second 59 has 1 second left and second 60, the start of the next
  // step, has 30.
  out.seconds_remaining = params.period - unix_seconds % params.period;
  out.code = totp_generate(params, unix_seconds);
  // With a period of 10 or less this is true at every moment.
  out.expiring = out.seconds_remaining <= 10;
  return out;
}

}  // namespace qv::totp
