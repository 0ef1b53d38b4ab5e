// File: qv/totp/totp.h
//
// Time-based one-time passwords (HOTP with a time counter) for item fields
// whose value is an otpauth link or a bare base-32 secret.
//
//   auto code = qv::totp::totp_code_at("otpauth://totp/Me?secret=JBSWY3DPEHPK3PXP", now);
//   if (!code) return fail(qv::totp::to_text(code.error()));  // "SecretNotBase32", ...
//   show(code->code, code->seconds_remaining);
//
// Links with the schemes "otpauth", "apple-otpauth" and "yjotp" and the host
// "totp" are read; any text that is not a URL is taken as a bare secret with
// the defaults (SHA-1, 6 digits, 30 seconds). Unusable "digits" or "period"
// values fall back to those defaults instead of failing. Nothing is kept
// between calls; the secret bytes are wiped when a call ends.
#pragma once

#include "qv/result.h"
#include "qv/secret.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::totp {

// In this order; the text form of each is its name.
enum class TotpError {
  InvalidDigits,
  InvalidUriHost,
  InvalidPeriod,
  InvalidAlgorithm,
  InvalidScheme,
  NoSecret,
  SecretTooShort,
  SecretNotBase32,
  TotpParseFailure,
};
std::string_view to_text(TotpError error);

enum class TotpAlgorithm { Sha1, Sha256, Sha384, Sha512 };

struct TotpParams {
  SecretBuffer secret;  // at least one byte
  TotpAlgorithm algorithm = TotpAlgorithm::Sha1;
  std::uint16_t digits = 6;   // 1 to 8
  std::uint16_t period = 30;  // seconds, 1 to 600
};

struct TotpCode {
  std::string code;  // exactly `digits` decimal digits
  std::uint64_t period = 0;
  std::uint64_t seconds_remaining = 0;  // 1 to period
  bool expiring = false;                // at most 10 seconds remaining
};

// The code for the time step containing `unix_seconds`.
Result<TotpCode, TotpError> totp_code_at(std::string_view text, std::uint64_t unix_seconds);

Result<TotpParams, TotpError> parse_totp_params(std::string_view text);

// Lenient base-32: outer white space, inner tabs, spaces and hyphens and
// trailing "=" are dropped, case is ignored, leftover bits are dropped.
Result<SecretBuffer, TotpError> decode_totp_secret(std::string_view text);

// HOTP (RFC 4226) over the counter floor(unix_seconds / period).
std::string totp_generate(const TotpParams& params, std::uint64_t unix_seconds);

}  // namespace qv::totp
