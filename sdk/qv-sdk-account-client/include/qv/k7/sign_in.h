// File: qv/k7/sign_in.h
//
// Signing a service account in to the account server: the records of the
// sign-in routes, the auth lookup, and the flow that runs them in order
// (lookup; device registration or reauthorization and a second lookup when
// asked; SRP-6a start and key confirmation; completion with the new
// session), yielding the session and what a later sign-in needs.
//
//   SignInCredentials creds{address, email, secret_key.clone()};
//   QV_ASSIGN_OR_RETURN(SignInResult r, sign_in_flow(connection, creds, srp_x,
//                                                    std::nullopt, device, throttle, stl_v2));
//   use(r.session);   // signed in; r.inputs signs in again later
//
// Nothing is retried; every failure ends the flow with its K7ClientError and
// wipes what the flow held (SRP numbers, the raw session key).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qv/api_client/api_client.h"
#include "qv/crypto/k7_uuid.h"
#include "qv/crypto/secret_key.h"
#include "qv/json/json.h"
#include "qv/k7/k7_client.h"
#include "qv/k7/session.h"
#include "qv/result.h"
#include "qv/secret.h"
#include "qv/service_account/token.h"
#include "qv/shared_string.h"
#include "qv/srp/srp.h"

namespace qv::k7 {

// ---- records of the sign-in routes ----

// The device status of a lookup answer: one of the three known values, or
// another text kept as it came.
struct LookupStatus {
  std::optional<api_client::DeviceStatus> known;
  std::string text;
};

struct AuthResponse {
  std::optional<LookupStatus> status;
  std::optional<std::string> account_key_uuid;
  std::optional<crypto::K7Uuid> session_id;
  std::optional<service_account::AuthUserAuthResponse> user_auth;
  std::optional<std::string> new_email;
  std::optional<std::string> new_host;
  static const json::Record<AuthResponse>& json();
};

// Null gives none; a string must be a K7Uuid ("InvalidEncoding",
// "CannotBeZero" otherwise).
struct OptionalK7UuidCodec {
  static json::Status read(json::Value& v, json::Mode m, std::optional<crypto::K7Uuid>& out);
  static json::Status read(json::Reader& r, std::optional<crypto::K7Uuid>& out);
  static void write(json::Writer& w, const std::optional<crypto::K7Uuid>& v);
};

struct PostAuthResponse {
  srp::Number user_b{};  // "Incorrect user B received from the server" when not hex of <= 512 bytes
  static const json::Record<PostAuthResponse>& json();
};

struct ConfirmKeyResponse {
  Bytes server_verify_hash;  // base64url; "Server hash was invalid, shared key mismatch"
  static const json::Record<ConfirmKeyResponse>& json();
};

struct CompleteAuthResponse {
  std::string user_uuid;
  static const json::Record<CompleteAuthResponse>& json();
};

// The device registration body: eight strings in this order.
struct DeviceBody {
  std::string uuid, client_name, client_version, name, model, os_name, os_version, user_agent;
  std::string to_json() const;
};

// What the sign-in needs of the device description: its uuid and the
// registration body, or the text of the failure to describe the OS.
struct DeviceRegistration {
  std::string uuid;
  Result<DeviceBody, std::string> body = Err(std::string("no device description"));
};

struct SignInCredentials {
  std::string sign_in_address;
  std::string email;
  crypto::SecretKey secret_key;
  SignInCredentials clone() const;
};

// What a later sign-in needs, kept by the session refresher.
struct SignInInputs {
  SignInCredentials credentials;
  SecretBuffer srp_x;
  SharedString user_uuid;
};

struct SignInResult {
  SharedSession session;
  SignInInputs inputs;
};

// The lookup body {"email","skFormat","skid","deviceUuid"[,"userUuid"]} sent
// to api/v3/auth/start; the answer read as AuthResponse.
Result<AuthResponse, K7ClientError> k7_auth_start(const K7Client& client,
                                                  const SignInCredentials& credentials,
                                                  std::string_view device_uuid,
                                                  const std::optional<SharedString>& user_uuid);

// At least 10000 iterations; a salt that decodes as base64url.
Result<srp::UserAuth, K7ClientError> validate_user_auth(
    const service_account::AuthUserAuthResponse& params);

// `srp_x` is the 512-byte SRP private value; `expected_user` the user of an
// earlier sign-in (none the first time). The connection goes into the new
// session.
Result<SignInResult, K7ClientError> sign_in_flow(
    K7Connection connection, const SignInCredentials& credentials, const SecretBuffer& srp_x,
    const std::optional<SharedString>& expected_user, const DeviceRegistration& device,
    std::shared_ptr<throttle_token::ThrottleToken> throttle, bool stl_v2);

}  // namespace qv::k7
