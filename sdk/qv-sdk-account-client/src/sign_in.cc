#include "qv/k7/sign_in.h"

#include "qv/crypto/error.h"
#include "qv/encoding/encoding.h"
#include "qv/k7/authenticated.h"
#include "qv/random/random.h"

namespace qv::k7 {

namespace {

using api_client::DeviceStatus;

constexpr std::string_view kSessionHeader = "X-Marrowind-Session-Id";

struct LookupStatusCodec {
  static json::Status from_text(std::string_view text, LookupStatus& out) {
    auto known = api_client::read_device_status(text);
    out.known = known ? std::optional(*known) : std::nullopt;
    out.text = std::string(text);
    return {};
  }
  static json::Status read(json::Value& v, json::Mode, LookupStatus& out) {
    if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "a string"));
    return from_text(v.as_string(), out);
  }
  static json::Status read(json::Reader& r, LookupStatus& out) {
    QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string("a string"));
    return from_text(text, out);
  }
  static void write(json::Writer& w, const LookupStatus& v) { w.string(v.text); }
};

struct UserBCodec {
  static json::Status from_text(std::string_view text, srp::Number& out) {
    auto n = srp::srp_number_from_hex(text);
    if (!n) return Err(json::Error::data(std::string(srp::to_text(srp::SrpError::kBadServerB))));
    out = *n;
    return {};
  }
  static json::Status read(json::Value& v, json::Mode, srp::Number& out) {
    if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "a string"));
    return from_text(v.as_string(), out);
  }
  static json::Status read(json::Reader& r, srp::Number& out) {
    QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string("a string"));
    auto s = from_text(text, out);
    if (!s) return Err(r.with_position(std::move(s.error())));
    return {};
  }
  static void write(json::Writer& w, const srp::Number& v) { w.string(srp::srp_number_to_hex(v)); }
};

struct ServerHashCodec {
  static json::Status from_text(std::string_view text, Bytes& out) {
    auto bytes = encoding::base64url_decode(text);
    if (!bytes)
      return Err(json::Error::data(std::string(srp::to_text(srp::SrpError::kServerProofMismatch))));
    out = std::move(*bytes);
    return {};
  }
  static json::Status read(json::Value& v, json::Mode, Bytes& out) {
    if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "a string"));
    return from_text(v.as_string(), out);
  }
  static json::Status read(json::Reader& r, Bytes& out) {
    QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string("a string"));
    auto s = from_text(text, out);
    if (!s) return Err(r.with_position(std::move(s.error())));
    return {};
  }
  static void write(json::Writer& w, const Bytes& v) {
    w.string(encoding::base64url_encode_nopad(v));
  }
};

// An answer that must be JSON but whose content is not used.
struct IgnoredAnswer {};
struct IgnoredAnswerCodec {
  static json::Status read(json::Value&, json::Mode, IgnoredAnswer&) { return {}; }
  static json::Status read(json::Reader& r, IgnoredAnswer&) { return r.skip_value(); }
  static void write(json::Writer& w, const IgnoredAnswer&) { w.null(); }
};

}  // namespace

}  // namespace qv::k7

namespace qv::json {
template <>
struct Codec<k7::IgnoredAnswer> : k7::IgnoredAnswerCodec {};
}  // namespace qv::json

namespace qv::k7 {

json::Status OptionalK7UuidCodec::read(json::Value& v, json::Mode,
                                       std::optional<crypto::K7Uuid>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "a string"));
  auto id = crypto::K7Uuid::parse(std::string(v.as_string()));
  if (!id) return Err(json::Error::data(std::string(crypto::to_text(id.error()))));
  out = std::move(*id);
  return {};
}
json::Status OptionalK7UuidCodec::read(json::Reader& r, std::optional<crypto::K7Uuid>& out) {
  QV_ASSIGN_OR_RETURN(bool null, r.read_null());
  if (null) {
    out.reset();
    return {};
  }
  QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string("a string"));
  auto id = crypto::K7Uuid::parse(std::string(text));
  if (!id) return Err(r.with_position(json::Error::data(std::string(crypto::to_text(id.error())))));
  out = std::move(*id);
  return {};
}
void OptionalK7UuidCodec::write(json::Writer& w, const std::optional<crypto::K7Uuid>& v) {
  if (v) {
    w.string(v->as_str());
  } else {
    w.null();
  }
}

const json::Record<AuthResponse>& AuthResponse::json() {
  using A = AuthResponse;
  static const auto r =
      json::Record<A>("AuthResponse")
          .field<json::OptionalOf<LookupStatusCodec>>("status", &A::status)
          .field("accountKeyUuid", &A::account_key_uuid)
          .field<OptionalK7UuidCodec>("sessionID", &A::session_id,
                                      {.presence = json::Presence::kOptional})
          .field("userAuth", &A::user_auth)
          .field<json::OptionalOf<service_account::EmailCodec>>("newEmail", &A::new_email)
          .field("newHost", &A::new_host);
  return r;
}

const json::Record<PostAuthResponse>& PostAuthResponse::json() {
  static const auto r = json::Record<PostAuthResponse>("PostAuthResponse")
                            .field<UserBCodec>("userB", &PostAuthResponse::user_b);
  return r;
}

const json::Record<ConfirmKeyResponse>& ConfirmKeyResponse::json() {
  static const auto r =
      json::Record<ConfirmKeyResponse>("ConfirmKeyResponse")
          .field<ServerHashCodec>("serverVerifyHash", &ConfirmKeyResponse::server_verify_hash);
  return r;
}

const json::Record<CompleteAuthResponse>& CompleteAuthResponse::json() {
  static const auto r = json::Record<CompleteAuthResponse>("CompleteAuthResponse")
                            .field("userUuid", &CompleteAuthResponse::user_uuid);
  return r;
}

std::string DeviceBody::to_json() const {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  const std::pair<std::string_view, const std::string*> members[] = {
      {"uuid", &uuid},
      {"clientName", &client_name},
      {"clientVersion", &client_version},
      {"name", &name},
      {"model", &model},
      {"osName", &os_name},
      {"osVersion", &os_version},
      {"userAgent", &user_agent},
  };
  for (const auto& [key, value] : members) {
    w.key(key);
    w.string(*value);
  }
  w.end_object();
  return out;
}

SignInCredentials SignInCredentials::clone() const {
  SignInCredentials out;
  out.sign_in_address = sign_in_address;
  out.email = email;
  out.secret_key.version = secret_key.version;
  out.secret_key.secret = secret_key.secret.clone();
  out.secret_key.id = secret_key.id;
  return out;
}

Result<AuthResponse, K7ClientError> k7_auth_start(const K7Client& client,
                                                  const SignInCredentials& credentials,
                                                  std::string_view device_uuid,
                                                  const std::optional<SharedString>& user_uuid) {
  std::string body;
  json::Writer w(body);
  w.begin_object();
  w.key("email");
  w.string(credentials.email);
  w.key("skFormat");
  w.string(credentials.secret_key.version);
  w.key("skid");
  w.string(credentials.secret_key.id.view());
  w.key("deviceUuid");
  w.string(device_uuid);
  if (user_uuid) {
    w.key("userUuid");
    w.string(user_uuid->view());
  }
  w.end_object();
  return send_unauthenticated_request<AuthResponse>(client, "POST", {"api", "v3", "auth", "start"},
                                                    {}, bytes_of(body));
}

Result<srp::UserAuth, K7ClientError> validate_user_auth(
    const service_account::AuthUserAuthResponse& params) {
  if (params.iterations < 10000) {
    return Err(
        with_context("when validating pbkdf2 iteration parameters",
                     crypto::CryptoError::with_number(
                         crypto::CryptoError::Kind::kInvalidPbkdf2Iterations, params.iterations)
                         .to_string()));
  }
  auto salt = encoding::base64url_decode(params.salt);
  if (!salt) return Err(K7ClientError::message("decoding of salt from base64url"));
  return srp::UserAuth{params.method, params.alg, std::move(*salt), params.iterations};
}

Result<SignInResult, K7ClientError> sign_in_flow(
    K7Connection connection, const SignInCredentials& credentials, const SecretBuffer& srp_x,
    const std::optional<SharedString>& expected_user, const DeviceRegistration& device,
    std::shared_ptr<throttle_token::ThrottleToken> throttle, bool stl_v2) {
  // 1. What the flow works with: copies of the credentials and x, and the
  // client of the steps that run before a session exists.
  SignInCredentials creds = credentials.clone();
  SecretBuffer x = srp_x.clone();
  const K7Client client{connection, creds.sign_in_address, throttle};

  // 2. Auth lookup.
  QV_ASSIGN_OR_RETURN(AuthResponse lookup,
                      k7_auth_start(client, creds, device.uuid, expected_user));

  // 3. The device step, once, when the lookup gives a status.
  if (lookup.status) {
    if (!lookup.session_id)
      return Err(K7ClientError::message("no session id found in auth lookup response"));
    const HeaderMap session_header{
        {std::string(kSessionHeader), std::string(lookup.session_id->as_str())}};
    const auto status_is = [](const AuthResponse& a, DeviceStatus s) {
      return a.status && a.status->known == s;
    };
    if (!lookup.status->known)
      return Err(K7ClientError::message("unknown device status returned by auth lookup"));
    switch (*lookup.status->known) {
      case DeviceStatus::kOk:
        break;
      case DeviceStatus::kNotRegistered: {
        if (!device.body) return Err(with_context("when registering device", device.body.error()));
        QV_TRY(send_unauthenticated_request<IgnoredAnswer>(client, "POST", {"api", "v1", "device"},
                                                           session_header,
                                                           bytes_of(device.body->to_json())));
        QV_ASSIGN_OR_RETURN(AuthResponse again,
                            k7_auth_start(client, creds, device.uuid, expected_user));
        if (status_is(again, DeviceStatus::kNotRegistered))
          return Err(K7ClientError::message("could not register this device"));
        lookup = std::move(again);
        break;
      }
      case DeviceStatus::kDeleted: {
        QV_TRY(send_unauthenticated_request<IgnoredAnswer>(
            client, "PUT", {"api", "v1", "device", device.uuid, "reauthorize"}, session_header,
            {}));
        QV_ASSIGN_OR_RETURN(AuthResponse again,
                            k7_auth_start(client, creds, device.uuid, expected_user));
        if (status_is(again, DeviceStatus::kDeleted))
          return Err(K7ClientError::with_detail(
              K7ClientErrorKind::kDeviceSpecific,
              "cannot reauthorize this device because it was deleted in the meantime. re-try "
              "authentication"));
        lookup = std::move(again);
        break;
      }
    }
  }

  // 4. The secret key the server knows must be ours.
  if (lookup.account_key_uuid && *lookup.account_key_uuid != creds.secret_key.id.view())
    return Err(K7ClientError::message("secret key from lookup response did not match local sk"));

  // 5. Key-derivation parameters.
  if (!lookup.user_auth)
    return Err(K7ClientError::with_detail(K7ClientErrorKind::kBadServiceAccountToken,
                                          "invalid user auth parameters within token"));
  QV_ASSIGN_OR_RETURN(srp::UserAuth params, validate_user_auth(*lookup.user_auth));

  // 6. SRP start.
  auto srp_client =
      srp::srp_client_new(x, creds.email, creds.secret_key.id.view(), std::move(params));
  if (!srp_client)
    return Err(with_context("when starting SRP auth", srp::to_text(srp_client.error())));

  // 7. The session id of the answer in force.
  if (!lookup.session_id)
    return Err(K7ClientError::message("no session id present in auth lookup response"));
  SecretString session_id(lookup.session_id->as_str());
  const HeaderMap session_header{{std::string(kSessionHeader), std::string(session_id.view())}};

  // 8. SRP start request.
  std::string start_body;
  {
    json::Writer w(start_body);
    w.begin_object();
    w.key("userA");
    w.string(srp::srp_number_to_hex(srp_client->public_a()));
    w.end_object();
  }
  QV_ASSIGN_OR_RETURN(PostAuthResponse start, send_unauthenticated_request<PostAuthResponse>(
                                                  client, "POST", {"api", "v2", "auth"},
                                                  session_header, bytes_of(start_body)));

  // 9. The server's value B.
  auto proof = srp::srp_client_proof(std::move(*srp_client), start.user_b);
  if (!proof)
    return Err(
        with_context("receiving the bigB from the SRP exchange", srp::to_text(proof.error())));

  // 10. Key confirmation.
  std::string confirm_body;
  {
    json::Writer w(confirm_body);
    w.begin_object();
    w.key("clientVerifyHash");
    w.string(proof->client_verify_hash());
    w.end_object();
  }
  QV_ASSIGN_OR_RETURN(ConfirmKeyResponse confirm,
                      send_unauthenticated_request<ConfirmKeyResponse>(
                          client, "POST", {"api", "v2", "auth", "confirm-key"}, session_header,
                          bytes_of(confirm_body)));

  // 11. The server's proof.
  auto raw_key = srp::srp_verify_server_proof(std::move(*proof), confirm.server_verify_hash);
  if (!raw_key)
    return Err(with_context("verifying the server hash in the SRP exchange",
                            srp::to_text(raw_key.error())));

  // 12. The session key (the raw key is wiped by the conversion).
  auto key = srp::srp_session_key_from_bytes(std::string(session_id.view()), std::move(*raw_key));
  if (!key)
    return Err(with_context("acquiring session key from raw session key",
                            "Aes(" + key.error().to_string() + ")"));

  // 13. The session, with a random first request id from 1 to 16777215.
  const uint64_t first_id = uint64_t{random::random_u32_below(0xFFFFFF)} + 1;
  auto session = std::make_shared<K7Session>(std::move(*key), std::move(connection), first_id);

  // 14. Completion, sent with the new session.
  std::string complete_body;
  {
    json::Writer w(complete_body);
    w.begin_object();
    w.key("client");
    w.string(session->client().client_header);
    w.key("device");
    w.null();
    w.end_object();
  }
  HeaderMap headers;
  QV_TRY(add_throttling_token_header(throttle.get(), headers));
  const std::string url =
      http_fetcher::build_request_url(creds.sign_in_address, {"api", "v2", "auth", "complete"}, {});
  QV_ASSIGN_OR_RETURN(auto parts, request_url_parts(url));
  QV_ASSIGN_OR_RETURN(PreparedRequest prepared,
                      authenticated_request_encrypt(*session, parts.first, parts.second, "POST",
                                                    bytes_of(complete_body), true, stl_v2));
  QV_ASSIGN_OR_RETURN(Bytes answer, k7_send_with_session_id("POST", url, std::move(headers),
                                                            std::move(prepared.body),
                                                            prepared.stl_authorization, *session));
  QV_ASSIGN_OR_RETURN(Bytes opened,
                      authenticated_response_decrypt(*session, std::move(answer), true, stl_v2,
                                                     std::move(prepared.stl_opener)));
  auto complete = json::from_json<CompleteAuthResponse>(
      std::string_view(reinterpret_cast<const char*>(opened.data()), opened.size()));
  if (!complete)
    return Err(with_context("when deserializing to auth verify response",
                            log::redacted_json_error(complete.error())));
  if (expected_user && expected_user->view() != complete->user_uuid)
    return Err(
        K7ClientError::message("the server returned a session for a different user than expected"));

  // 15. The result.
  SignInResult result{std::move(session), SignInInputs{std::move(creds), std::move(x),
                                                       SharedString::copy_of(complete->user_uuid)}};
  return result;
}

}  // namespace qv::k7
