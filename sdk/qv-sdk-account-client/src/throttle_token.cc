#include "qv/throttle_token/throttle_token.h"

#include <array>
#include <mutex>

#include <fmt/format.h>

#include "qv/encoding/encoding.h"
#include "qv/paseto/paseto.h"
#include "qv/time/calendar.h"

namespace qv::throttle_token {

namespace {

constexpr std::string_view kDecodeFailed = "error decoding throttle secret seed";
constexpr std::string_view kSeedLength = "error throttle secret seed length invalid";
constexpr std::string_view kPasetoFailed = "error parsing paseto token";

json::Status decode_seed(std::string_view text, SecretBuffer& out) {
  auto bytes = encoding::hex_decode_secret(text);
  if (!bytes) return Err(json::Error::data(std::string(kDecodeFailed)));
  if (bytes->size() != 32) return Err(json::Error::data(std::string(kSeedLength)));
  out = std::move(*bytes);
  return {};
}

ThrottleTokenError paseto_error() {
  return {ThrottleTokenErrorKind::kPaseto, std::string(kPasetoFailed)};
}

}  // namespace

const json::Record<ThrottleSecret>& ThrottleSecret::json() {
  static const auto r = json::Record<ThrottleSecret>("ThrottleSecret")
                            .field<ThrottleSeedCodec>("seed", &ThrottleSecret::seed)
                            .field("uuid", &ThrottleSecret::uuid);
  return r;
}

json::Status ThrottleSeedCodec::read(json::Value& v, json::Mode m, SecretBuffer& out) {
  std::string_view text;
  QV_TRY(json::Codec<std::string_view>::read(v, m, text));
  return decode_seed(text, out);
}

json::Status ThrottleSeedCodec::read(json::Reader& r, SecretBuffer& out) {
  std::string_view text;
  QV_TRY(json::Codec<std::string_view>::read(r, text));
  auto s = decode_seed(text, out);
  if (!s) return Err(r.with_position(std::move(s.error())));
  return {};
}

void ThrottleSeedCodec::write(json::Writer& w, const SecretBuffer& v) {
  w.string(encoding::hex_encode_lower(v.bytes()));
}

std::string ThrottleTokenError::display() const {
  switch (kind) {
    case ThrottleTokenErrorKind::kPaseto:
      return "service account token's throttle token is invalid. please create a new service "
             "account token: " +
             message;
    case ThrottleTokenErrorKind::kInternal:
      return "internal error: " + message;
  }
  return message;
}

std::optional<std::string> format_utc_seconds(std::chrono::system_clock::time_point t) {
  const int64_t secs = std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
  const auto date = time::utc_date_from_unix_secs(secs);
  if (!date) return std::nullopt;
  int64_t of_day = secs % 86400;
  if (of_day < 0) of_day += 86400;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", date->year, date->month, date->day,
                     of_day / 3600, of_day / 60 % 60, of_day % 60);
}

ThrottleToken::ThrottleToken(ThrottleSecret secret, Clock clock)
    : secret_(std::move(secret)), clock_(std::move(clock)) {}

std::chrono::system_clock::time_point ThrottleToken::now() const {
  return clock_ ? clock_() : std::chrono::system_clock::now();
}

Result<std::string, ThrottleTokenError> ThrottleToken::current() {
  {
    std::shared_lock lock(mu_);
    if (token_) {
      using TP = std::chrono::system_clock::time_point;
      if (expiry_ < TP::min() + kThrottleTokenRenewalMargin)
        return Err(ThrottleTokenError{ThrottleTokenErrorKind::kInternal,
                                      "failed to compute token expiration"});
      if (now() < expiry_ - kThrottleTokenRenewalMargin) return std::string(token_->view());
    }
  }
  return sign();
}

Result<std::string, ThrottleTokenError> ThrottleToken::sign() {
  auto pub = paseto::ed25519_public_from_seed(secret_.seed.bytes());
  if (!pub) return Err(paseto_error());
  SecretBuffer key(secret_.seed.bytes());
  key.append(*pub);

  const auto issued = now();
  const auto expires = issued + kThrottleTokenLifetime;
  const auto iat = format_utc_seconds(issued);
  const auto exp = format_utc_seconds(expires);
  if (!iat || !exp) return Err(paseto_error());
  std::string claims;
  json::Writer cw(claims);
  cw.begin_object();
  cw.key("iat");
  cw.string(*iat);
  cw.key("exp");
  cw.string(*exp);
  cw.end_object();

  std::string footer;
  json::Writer fw(footer);
  fw.begin_object();
  fw.key("kid");
  fw.string(secret_.uuid);
  fw.end_object();

  auto token = paseto::v4_public_sign(key.bytes(), claims, footer, kThrottleTokenImplicitAssertion);
  if (!token) return Err(paseto_error());
  {
    std::unique_lock lock(mu_);
    token_.emplace(*token);
    expiry_ = expires;
  }
  return std::move(*token);
}

}  // namespace qv::throttle_token
