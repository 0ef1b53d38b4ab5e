// File: qv/secret_reference/resolve_error.h
//
// The failures of resolving a secret reference, with their texts.
//
//   auto e =
//   qv::secret_reference::SecretReferenceResolveError::totp(qv::totp::TotpError::SecretTooShort);
//   to_text(e);  // "TOTP code could not be generated: SecretTooShort"
#pragma once

#include "qv/secret_reference/secret_reference.h"
#include "qv/totp/totp.h"

#include <cstdint>
#include <string>

namespace qv::secret_reference {

enum class ResolveErrorKind : uint8_t {
  kParse = 0,        // + the syntax error's text
  kRateLimited = 1,  // detail + ": rate limit exceeded"
  kNoVault = 2,
  kManyVaults = 3,
  kItemNotActive = 4,
  kNoItem = 5,
  kManyItems = 6,
  kNoSection = 7,
  kNoField = 8,
  kManyFields = 9,
  kTotpOnNonTotpField = 10,
  kTotpCode = 11,  // + the one-time password error's name
  kSshKeyField = 12,
  kSshFormatOnNonKeyField = 13,
  kPrivateKeyParse = 14,
  kOpenSshFormat = 15,
  kFileNotFound = 16,
  kFileNotText = 17,
  kItemApi = 18,  // 18-21 and 23-25: the detail alone
  kAccountServer = 19,
  kCrypto = 20,
  kJson = 21,
  kTimeout = 22,  // detail + ": request timeout"
  kFile = 23,
  kSshKey = 24,
  kOther = 25,
};

struct SecretReferenceResolveError {
  ResolveErrorKind kind = ResolveErrorKind::kOther;
  std::string detail;
  SecretReferenceSyntaxError syntax = SecretReferenceSyntaxError::kInvalidFormat;  // kParse
  totp::TotpError totp_error = totp::TotpError::NoSecret;                          // kTotpCode

  static SecretReferenceResolveError of(ResolveErrorKind kind, std::string detail = {}) {
    SecretReferenceResolveError e;
    e.kind = kind;
    e.detail = std::move(detail);
    return e;
  }
  static SecretReferenceResolveError parse(SecretReferenceSyntaxError s) {
    SecretReferenceResolveError e = of(ResolveErrorKind::kParse);
    e.syntax = s;
    return e;
  }
  static SecretReferenceResolveError totp(totp::TotpError t) {
    SecretReferenceResolveError e = of(ResolveErrorKind::kTotpCode);
    e.totp_error = t;
    return e;
  }
};

std::string to_text(const SecretReferenceResolveError& e);

}  // namespace qv::secret_reference
