// File: qv/throttle_token/throttle_token.h
//
// The throttle secret of a service-account token and the per-client holder
// that signs the PASETO v4.public throttling tokens sent as
// "QV-Throttling-Token", caching the last one until five minutes before it
// expires.
//
//   auto secret = qv::json::from_json<std::optional<ThrottleSecret>>(text);
//   auto holder = std::make_shared<ThrottleToken>(std::move(**secret));
//   QV_ASSIGN_OR_RETURN(std::string token, holder->current());   // cached or new
//   holder->sign();                                              // always new
//
// Token: payload {"iat": now, "exp": now + 3600 s} (RFC 3339, UTC, whole
// seconds, "Z"), footer {"kid":<uuid>}, implicit assertion
// kThrottleTokenImplicitAssertion, signed with the Ed25519 key of the seed.
//
// Threading: current() and sign() may run on any number of threads at once;
// the cache lock is held only to look at or store the cache, never while
// signing (concurrent signers each keep their own token; the last store wins).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "qv/json/json.h"
#include "qv/result.h"
#include "qv/secret.h"

namespace qv::throttle_token {

// Entered into every token's signature; the account server checks the same text.
inline constexpr std::string_view kThrottleTokenImplicitAssertion = "qv-throttle-token-1";
static_assert(kThrottleTokenImplicitAssertion.size() == 19);
inline constexpr std::chrono::seconds kThrottleTokenLifetime{3600};
inline constexpr std::chrono::seconds kThrottleTokenRenewalMargin{300};

struct ThrottleSecret {
  SecretBuffer seed;  // 32 bytes: the Ed25519 private key
  std::string uuid;   // the token footer's "kid"
  static const json::Record<ThrottleSecret>& json();
};

// "seed": 64 hexadecimal digits in a string without escapes.
struct ThrottleSeedCodec {
  static json::Status read(json::Value& v, json::Mode m, SecretBuffer& out);
  static json::Status read(json::Reader& r, SecretBuffer& out);
  static void write(json::Writer& w, const SecretBuffer& v);
};

enum class ThrottleTokenErrorKind { kPaseto, kInternal };
struct ThrottleTokenError {
  ThrottleTokenErrorKind kind;
  std::string message;  // "error parsing paseto token", "failed to ..."
  // "service account token's throttle token is invalid. please create a new
  // service account token: <message>" or "internal error: <message>".
  std::string display() const;
  friend bool operator==(const ThrottleTokenError&, const ThrottleTokenError&) = default;
};

class ThrottleToken {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  // `clock` is the system clock unless a test gives its own.
  explicit ThrottleToken(ThrottleSecret secret, Clock clock = {});

  // The cached token while now < its expiry - 300 s, else sign().
  Result<std::string, ThrottleTokenError> current();
  // A new token, stored in the cache before it is returned.
  Result<std::string, ThrottleTokenError> sign();

  const ThrottleSecret& secret() const noexcept { return secret_; }

 private:
  std::chrono::system_clock::time_point now() const;

  ThrottleSecret secret_;
  Clock clock_;
  std::shared_mutex mu_;
  std::optional<SecretString> token_;
  std::chrono::system_clock::time_point expiry_{};
};

// "2026-01-31T08:15:00Z": the instant in UTC, fractions of a second dropped.
std::optional<std::string> format_utc_seconds(std::chrono::system_clock::time_point t);

}  // namespace qv::throttle_token
