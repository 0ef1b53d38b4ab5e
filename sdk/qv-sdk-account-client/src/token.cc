#include "qv/service_account/token.h"

#include <algorithm>

#include "qv/email/email_address.h"
#include "qv/encoding/encoding.h"
#include "qv/srp/srp.h"
#include "qv/text.h"
#include "qv/url/url.h"

namespace qv::service_account {

namespace {

constexpr std::string_view kInvalidSignInAddress = "invalid sign-in address";
constexpr std::string_view kSecretKeyNotEncoded = "secret key was not encoded correctly";
constexpr std::string_view kSecretKeyWrongLength = "secret key was the wrong length";
constexpr std::string_view kNoDeviceUuid =
    "service account token is invalid: service account token did not contain device uuid";
constexpr std::string_view kMukNoMatch =
    "data did not match any variant of untagged enum SupportedMukSerializations";
constexpr std::string_view kNoDerivationAlg = "no alg field was found in derivation";
constexpr std::string_view kNotAJwk = "failed to deserialize to JWK";
constexpr std::string_view kMaskMarker = "obfus";

json::Error data(std::string_view message) { return json::Error::data(std::string(message)); }

// Runs a check on a value read from text and gives its failure the reader's position.
template <class F>
json::Status at_reader(json::Reader& r, F&& check) {
  json::Status s = check();
  if (!s) return Err(r.with_position(std::move(s.error())));
  return {};
}

json::Status sign_in_address_from(std::string_view text, std::string& out) {
  auto url = normalize_sign_in_address(text);
  if (!url) return Err(data(kInvalidSignInAddress));
  out = std::move(*url);
  return {};
}

json::Status secret_key_from(std::string_view text, crypto::SecretKey& out) {
  std::string plain;
  if (text.ends_with(kMaskMarker)) {
    auto unmasked = crypto::unmask_stored_secret_key(text);
    if (!unmasked) return Err(data(kSecretKeyNotEncoded));
    plain = std::move(*unmasked);
  } else {
    plain.assign(text);
  }
  auto key = crypto::SecretKey::parse_and_wipe(std::move(plain));
  if (!key) return Err(data(kSecretKeyWrongLength));
  out = std::move(*key);
  return {};
}

json::Status email_from(std::string_view text, std::string& out) {
  auto email = email::parse_email_address(text);
  if (!email) return Err(data(email::to_text(email.error())));
  out = std::move(*email);
  return {};
}

json::Status srp_x_from(std::string_view text, SecretBuffer& out) {
  auto x = srp::srp_x_from_text(text);
  if (!x) return Err(json::Error::data(x.error().to_string()));
  out = std::move(*x);
  return {};
}

struct SrpXCodec {
  static json::Status read(json::Value& v, json::Mode m, SecretBuffer& out) {
    std::string_view text;
    QV_TRY(json::Codec<std::string_view>::read(v, m, text));
    return srp_x_from(text, out);
  }
  static json::Status read(json::Reader& r, SecretBuffer& out) {
    std::string_view text;
    QV_TRY(json::Codec<std::string_view>::read(r, text));
    return at_reader(r, [&] { return srp_x_from(text, out); });
  }
  static void write(json::Writer& w, const SecretBuffer&) { w.null(); }
};

// Any failure to read the identifier, whatever the value, has one text.
struct DeviceUuidCodec {
  static json::Status read(json::Value& v, json::Mode m, SharedString& out) {
    std::string_view text;
    if (!json::Codec<std::string_view>::read(v, m, text)) return Err(data(kNoDeviceUuid));
    out = text.empty() ? SharedString() : SharedString::copy_of(text);
    return {};
  }
  static json::Status read(json::Reader& r, SharedString& out) {
    std::string_view text;
    if (!json::Codec<std::string_view>::read(r, text))
      return Err(r.with_position(data(kNoDeviceUuid)));
    out = text.empty() ? SharedString() : SharedString::copy_of(text);
    return {};
  }
  static void write(json::Writer& w, const SharedString& v) { w.string(v.view()); }
};

// The second form of the master unlock key turned into a JSON Web Key:
// {"k": <k>, "kid": "mp", "alg": <the derivation's alg, as it is>}.
json::Result<crypto::Jwk> jwk_from_cli_form(const json::Value& k, const json::Value& derivation) {
  if (!derivation.is_object()) return Err(data(kNoDerivationAlg));
  const json::Value* alg = derivation.find("alg");
  if (!alg) return Err(data(kNoDerivationAlg));
  SecretBuffer text = crypto::write_secret_json(k.as_string().size() + 64, [&](json::Writer& w) {
    w.begin_object();
    w.key("k");
    w.value(k);
    w.key("kid");
    w.string("mp");
    w.key("alg");
    w.value(*alg);
    w.end_object();
  });
  auto jwk = crypto::read_jwk(text.view());
  if (!jwk) return Err(data(kNotAJwk));
  return std::move(*jwk);
}

// The "k" and "derivation" members of an object, or nothing when the object
// is not of that form (not an object, a member missing or given twice, k not
// a string).
std::optional<std::pair<const json::Value*, const json::Value*>> cli_form(const json::Value& v) {
  if (!v.is_object()) return std::nullopt;
  const json::Value* k = nullptr;
  const json::Value* derivation = nullptr;
  for (const json::Member& m : v.members()) {
    if (m.key() == "k") {
      if (k || !m.value.is_string()) return std::nullopt;
      k = &m.value;
    } else if (m.key() == "derivation") {
      if (derivation) return std::nullopt;
      derivation = &m.value;
    }
  }
  if (!k || !derivation) return std::nullopt;
  return std::pair{k, derivation};
}

}  // namespace

std::optional<std::string> normalize_sign_in_address(std::string_view text) {
  const std::string_view trimmed = trim_unicode_white_space(text);
  auto parsed = url::parse(trimmed);
  if (!parsed) {
    if (parsed.error().kind != url::UrlErrorKind::kMissingScheme) return std::nullopt;
    parsed = url::parse("https://" + std::string(trimmed));
  } else if (parsed->scheme().find('.') != std::string::npos) {
    parsed = url::parse("https://" + std::string(trimmed));
  }
  if (!parsed) return std::nullopt;
  return parsed->href();
}

json::Status SignInAddressCodec::read(json::Value& v, json::Mode m, std::string& out) {
  std::string_view text;
  QV_TRY(json::Codec<std::string_view>::read(v, m, text));
  return sign_in_address_from(text, out);
}
json::Status SignInAddressCodec::read(json::Reader& r, std::string& out) {
  std::string_view text;
  QV_TRY(json::Codec<std::string_view>::read(r, text));
  return at_reader(r, [&] { return sign_in_address_from(text, out); });
}

json::Status EmailCodec::read(json::Value& v, json::Mode, std::string& out) {
  if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "a string"));
  return email_from(v.as_string(), out);
}
json::Status EmailCodec::read(json::Reader& r, std::string& out) {
  QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string("a string"));
  return at_reader(r, [&] { return email_from(text, out); });
}

json::Status SecretKeyCodec::read(json::Value& v, json::Mode, crypto::SecretKey& out) {
  if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "a string"));
  return secret_key_from(v.as_string(), out);
}
json::Status SecretKeyCodec::read(json::Reader& r, crypto::SecretKey& out) {
  QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string("a string"));
  return at_reader(r, [&] { return secret_key_from(text, out); });
}
void SecretKeyCodec::write(json::Writer& w, const crypto::SecretKey& v) {
  SecretString text;
  text.append(v.version);
  text.append(v.id.view());
  text.append(v.secret.view());
  w.string(text.view());
}

json::Status MukCodec::read(json::Value& v, json::Mode, std::optional<crypto::SymmetricKey>& out) {
  std::optional<crypto::Jwk> jwk;
  if (v.is_object() || v.is_array()) {
    crypto::Jwk candidate;
    if (crypto::Jwk::json_names_or_positions().read(v, json::Mode::kInPlace, candidate))
      jwk = std::move(candidate);
  }
  if (!jwk) {
    auto cli = cli_form(v);
    if (!cli) return Err(data(kMukNoMatch));
    QV_ASSIGN_OR_RETURN(crypto::Jwk built, jwk_from_cli_form(*cli->first, *cli->second));
    jwk = std::move(built);
  }
  auto key = crypto::SymmetricKey::from_jwk_record(std::move(*jwk));
  if (!key) return Err(json::Error::data(key.error().to_string()));
  out = std::move(*key);
  return {};
}
json::Status MukCodec::read(json::Reader& r, std::optional<crypto::SymmetricKey>& out) {
  QV_ASSIGN_OR_RETURN(json::Value v, r.read_value());
  return at_reader(r, [&] { return read(v, json::Mode::kConsume, out); });
}
void MukCodec::write(json::Writer& w, const std::optional<crypto::SymmetricKey>&) { w.null(); }

const json::Record<AuthUserAuthResponse>& AuthUserAuthResponse::json() {
  using A = AuthUserAuthResponse;
  static const auto r = json::Record<A>("AuthUserAuthResponse")
                            .field("alg", &A::alg)
                            .field("iterations", &A::iterations)
                            .field("method", &A::method)
                            .field("salt", &A::salt);
  return r;
}

const json::Record<ServiceAccountCredentials>& ServiceAccountCredentials::json() {
  using S = ServiceAccountCredentials;
  static const auto r =
      json::Record<S>("ServiceAccountCredentials")
          .field<SignInAddressCodec>("signInAddress", &S::sign_in_address)
          .field<EmailCodec>("email", &S::email)
          .field<SecretKeyCodec>("secretKey", &S::secret_key)
          .field<SrpXCodec>("srpX", &S::srp_x)
          .field<MukCodec>("muk", &S::muk, {.presence = json::Presence::kRequired})
          .field("userAuth", &S::user_auth)
          .field<DeviceUuidCodec>("deviceUuid", &S::device_uuid)
          .field("throttleSecret", &S::throttle_secret);
  return r;
}

Result<ServiceAccountCredentials, ServiceAccountTokenError> parse_service_account_token(
    std::string_view token) {
  if (token.size() < kTokenPrefix.size() || !token.starts_with(kTokenPrefix)) {
    return Err(ServiceAccountTokenError{
        ServiceAccountTokenErrorKind::kInvalidFormat,
        "prefix '" + std::string(kTokenPrefix) + "' was expected but not found"});
  }
  const std::string_view payload = token.substr(kTokenPrefix.size());
  // The payload is canonical unpadded base64: no "=" anywhere.
  if (const size_t pad = payload.find('='); pad != std::string_view::npos) {
    return Err(ServiceAccountTokenError{
        ServiceAccountTokenErrorKind::kBase64,
        {},
        encoding::DecodeError{encoding::DecodeErrorKind::kInvalidCharacter, pad}});
  }
  // The decoded JSON holds every secret of the token: it lives in a wiping buffer.
  auto decoded = encoding::base64_decode_secret(payload);
  if (!decoded) {
    return Err(
        ServiceAccountTokenError{ServiceAccountTokenErrorKind::kBase64, {}, decoded.error()});
  }
  auto creds = json::from_json<ServiceAccountCredentials>(decoded->view());
  if (!creds) {
    return Err(ServiceAccountTokenError{ServiceAccountTokenErrorKind::kDeserialization,
                                        {},
                                        std::nullopt,
                                        std::move(creds.error())});
  }
  return std::move(*creds);
}

}  // namespace qv::service_account
