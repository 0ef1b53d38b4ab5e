// File: qv/crypto_stl/stl.h
//
// The session transport layer, version 2: per-request keys derived from the
// session key, the version-2 request MAC over a binary context that binds a
// request to its session, and request and answer bodies sealed in envelopes
// whose nonce holds the request id and whose associated data holds the MAC.
//
//   StlKeys keys = StlKeys::derive(session_key, 0);
//   StlMacContext ctx{session_id, "POST", host, path_and_query, request_id, true};
//   QV_ASSIGN_OR_RETURN(StlSealedRequest sealed, stl_seal_request(keys, std::move(ctx), body));
//   StlResponseContext answer_ctx = sealed.response_context();
//   QV_ASSIGN_OR_RETURN(auto bytes, stl_encode_request_envelope(std::move(sealed)));
//   ... send bytes with header sealed.header ...
//   QV_ASSIGN_OR_RETURN(SecretBuffer plain, stl_open_response(keys, answer_ctx, response_body));
//
// Everything is per request; parallel requests share only the immutable
// session key.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "qv/crypto/envelope.h"
#include "qv/crypto/error.h"
#include "qv/crypto/k7_uuid.h"
#include "qv/crypto/session_key.h"
#include "qv/crypto/symmetric_key.h"
#include "qv/result.h"
#include "qv/secret.h"

namespace qv::crypto_stl {

using crypto::ByteView;
using Tag = std::array<std::uint8_t, 48>;

inline constexpr std::string_view kRequestBodyPurpose = "QV_SESSION_REQUEST_BODY";
inline constexpr std::string_view kResponseBodyPurpose = "QV_SESSION_RESPONSE_BODY";

class StlKeys {
 public:
  // HKDF-SHA384 (empty salt): a process subkey from the raw session key,
  // then the request MAC key and the body key (kid Cek) from the subkey.
  static StlKeys derive(const crypto::SessionKey& session, std::uint16_t process_id);

  const crypto::SymmetricKey& body_key() const noexcept { return body_key_; }
  std::string_view session_id() const noexcept { return session_id_.view(); }
  std::uint16_t process_id() const noexcept { return process_id_; }
  Tag mac(ByteView context) const;

 private:
  StlKeys(crypto::SymmetricKey body, SecretString id, SecretBuffer mac_key, std::uint16_t pid)
      : body_key_(std::move(body)), session_id_(std::move(id)), mac_key_(std::move(mac_key)), process_id_(pid) {}
  crypto::SymmetricKey body_key_;
  SecretString session_id_;
  SecretBuffer mac_key_;  // 32 bytes, HMAC-SHA384
  std::uint16_t process_id_;
};

struct StlMacContext {
  SecretString session_id;
  std::string method;
  std::string host;            // as the URL parser gives it
  std::string path_and_query;  // path, then "?" and the query when there is one
  std::uint64_t request_id = 0;
  bool has_body = false;       // POST, PUT and PATCH
  std::uint8_t version = 2;
  // The bytes authenticated: 42 bytes plus the four texts.
  std::vector<std::uint8_t> bytes() const;
};

// Whether a method sends a body: POST, PUT and PATCH.
bool method_has_body(std::string_view method);

struct StlRequestMac {
  Tag tag{};
  std::string header;  // "v2|" + 78 base64url characters
};

StlRequestMac stl_request_mac(const StlKeys& keys, const StlMacContext& ctx);
std::string stl_request_mac_for_send(const StlKeys& keys, StlMacContext ctx);
std::vector<std::uint8_t> stl_aad(std::string_view label, ByteView tag);

// ---- envelopes and bodies ----

enum class EnvelopeErrorKind { kPurpose, kPurposeVersion, kContentFormat, kSessionId };
struct EnvelopeError {
  EnvelopeErrorKind kind;
  std::string purpose;            // kPurpose (never shown)
  std::uint16_t version = 0;      // kPurposeVersion
  crypto::K7UuidError session_id = crypto::K7UuidError::kInvalidEncoding;  // kSessionId
  // "Purpose(<String>)", "PurposeVersion(1)", "ContentFormat",
  // "SessionId(InvalidEncoding)".
  std::string debug_string() const;
};

class StlError {
 public:
  enum class Kind { kCrypto, kEnvelope, kIncorrectSessionUuid, kInvalidProcessId };
  static StlError crypto(crypto::SymmetricKeyError e);
  static StlError envelope(EnvelopeError e);
  explicit StlError(Kind kind) : kind_(kind) {}

  Kind kind() const noexcept { return kind_; }
  const EnvelopeError* envelope_error() const noexcept { return envelope_ ? &*envelope_ : nullptr; }
  const crypto::SymmetricKeyError* crypto_error() const noexcept { return crypto_ ? &*crypto_ : nullptr; }
  // "Crypto(GcmFailedToDecrypt)", "Envelope(ContentFormat)",
  // "IncorrectSessionUuid", "InvalidProcessId".
  std::string debug_string() const;

 private:
  Kind kind_;
  std::optional<crypto::SymmetricKeyError> crypto_;
  std::optional<EnvelopeError> envelope_;
};

struct StlResponseContext {
  Tag tag{};
  std::uint64_t request_id = 0;
};

struct StlSealedRequest {
  std::string header;
  SecretString session_id;
  std::vector<std::uint8_t> sealed_body;  // ciphertext || tag
  std::array<std::uint8_t, 3> random{};
  Tag tag{};
  std::uint64_t request_id = 0;
  StlResponseContext response_context() const { return {tag, request_id}; }
};

// A failing random source is an error here (the caller has an error path).
Result<StlSealedRequest, StlError> stl_seal_request(const StlKeys& keys, StlMacContext ctx, ByteView body);
crypto::Envelope stl_request_envelope(StlSealedRequest sealed);
Result<std::vector<std::uint8_t>, crypto::EnvelopeWriteError> stl_encode_request_envelope(
    StlSealedRequest sealed);

struct StlResponseEnvelope {
  SecretString kid;
  std::array<std::uint8_t, 3> random{};
  std::vector<std::uint8_t> sealed;  // ciphertext || tag
};
// Checks in order: readable (ContentFormat), purpose, version 2, the kid an
// identifier (SessionId), content longer than 18 bytes (ContentFormat).
Result<StlResponseEnvelope, EnvelopeError> stl_read_response_envelope(ByteView body);
Result<SecretBuffer, StlError> stl_open_response(const StlKeys& keys, const StlResponseContext& ctx,
                                                 ByteView body);

}  // namespace qv::crypto_stl
