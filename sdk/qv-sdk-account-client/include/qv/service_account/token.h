// File: qv/service_account/token.h
//
// The service-account token: the four-character prefix and the standard
// base64 (no padding, canonical) of one JSON document holding everything a
// service account needs to sign in.
//
//   QV_ASSIGN_OR_RETURN(ServiceAccountCredentials creds, parse_service_account_token(token));
//   auto throttle = std::move(creds.throttle_secret);   // kept apart for the holder
//   sign_in(creds.sign_in_address, creds.email, creds.secret_key, creds.srp_x);
//
// The record is read as an object (exact keys, unknown keys skipped but
// well-formed, a known key twice refused before its value is read, the first
// missing required key in record order reported) or as an array of its
// eight values. The decoded payload and every secret read from it live in
// wiping buffers; no error text carries any part of the token.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qv/crypto/secret_key.h"
#include "qv/crypto/symmetric_key.h"
#include "qv/json/json.h"
#include "qv/result.h"
#include "qv/secret.h"
#include "qv/service_account/service_account_error.h"
#include "qv/shared_string.h"
#include "qv/throttle_token/throttle_token.h"

namespace qv::service_account {

// The account's key-derivation parameters, as the token and the account
// server's sign-in lookup carry them; checked later by the sign-in.
struct AuthUserAuthResponse {
  std::string alg;
  uint32_t iterations = 0;
  std::string method;
  std::string salt;  // base64url, not decoded here
  static const json::Record<AuthUserAuthResponse>& json();
  friend bool operator==(const AuthUserAuthResponse&, const AuthUserAuthResponse&) = default;
};

struct ServiceAccountCredentials {
  std::string sign_in_address;  // normalised URL text
  std::string email;            // normalised address
  crypto::SecretKey secret_key;
  SecretBuffer srp_x;                       // 512 bytes big-endian, 0 < x < N
  std::optional<crypto::SymmetricKey> muk;  // always set once read
  AuthUserAuthResponse user_auth;
  SharedString device_uuid;
  std::optional<throttle_token::ThrottleSecret> throttle_secret;
  static const json::Record<ServiceAccountCredentials>& json();
};

Result<ServiceAccountCredentials, ServiceAccountTokenError> parse_service_account_token(
    std::string_view token);

// A sign-in address as a base URL: Unicode white space trimmed, parsed as a
// URL, parsed again with "https://" in front when the text has no scheme or
// its "scheme" holds a dot (a host name and a port). Nothing when it does not
// parse.
std::optional<std::string> normalize_sign_in_address(std::string_view text);

// The member readers of the token, for readers of the same values elsewhere.
struct SignInAddressCodec {  // a string without escapes; "invalid sign-in address"
  static json::Status read(json::Value& v, json::Mode m, std::string& out);
  static json::Status read(json::Reader& r, std::string& out);
  static void write(json::Writer& w, const std::string& v) { w.string(v); }
};
struct EmailCodec {  // any string, checked and normalised as an e-mail address
  static json::Status read(json::Value& v, json::Mode m, std::string& out);
  static json::Status read(json::Reader& r, std::string& out);
  static void write(json::Writer& w, const std::string& v) { w.string(v); }
};
struct SecretKeyCodec {  // plain or masked ("...obfus") secret key
  static json::Status read(json::Value& v, json::Mode m, crypto::SecretKey& out);
  static json::Status read(json::Reader& r, crypto::SecretKey& out);
  static void write(json::Writer& w, const crypto::SecretKey& v);
};
// The master unlock key: a JSON Web Key, or {"k": ..., "derivation": {"alg": ...}}.
struct MukCodec {
  static json::Status read(json::Value& v, json::Mode m, std::optional<crypto::SymmetricKey>& out);
  static json::Status read(json::Reader& r, std::optional<crypto::SymmetricKey>& out);
  static void write(json::Writer& w, const std::optional<crypto::SymmetricKey>& v);
};

}  // namespace qv::service_account
