// File: qv/crypto/session_key.h
//
// The key material of one signed-in session: the 32-byte key agreed at
// sign-in (as an AES-256-GCM key named by the session id), the session id,
// and the request MAC key derived from the raw key. It computes the
// version-1 request MAC header value and opens encrypted answers.
//
//   QV_ASSIGN_OR_RETURN(SessionKey sk, SessionKey::from_raw(session_id, raw));
//   std::string mac = session_request_mac(sk, "GET", url, request_id);
//   // "v1|7|<16 base64url characters>"
//
// Immutable; any number of requests may use it at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "qv/crypto/error.h"
#include "qv/crypto/symmetric_key.h"
#include "qv/result.h"
#include "qv/secret.h"
#include "qv/url/url.h"

namespace qv::crypto {

// The fixed 56-byte text mixed into the request MAC key. It is shared with
// the party that verifies the MAC; this build's value is a stand-in (the
// service's own value is needed to talk to the real service).
inline constexpr std::string_view kRequestMacKeyText =
    "qv-session-request-mac-key-text-v1-stand-in-0123456789ab";
static_assert(kRequestMacKeyText.size() == 56);

class SessionKey {
 public:
  // A raw key other than 32 bytes: SymmetricKeyConstructionParam.
  static Result<SessionKey, CryptoError> from_raw(std::string session_id, ByteView raw);
  // Only k is used; without it SymmetricKeyBadFields(record's kid).
  static Result<SessionKey, CryptoError> from_jwk(std::string session_id, Jwk jwk);

  const SymmetricKey& symmetric_key() const noexcept { return key_; }
  std::string_view session_id() const noexcept { return session_id_.view(); }
  // The JweB answer body opened with the session's key.
  Result<SecretBuffer, SymmetricKeyError> decrypt_response_body(std::string_view body) const;

  // HMAC-SHA256 with the request MAC key.
  std::array<std::uint8_t, 32> mac(ByteView message) const;

 private:
  struct MacKey;
  SessionKey(SymmetricKey key, SecretString id, std::shared_ptr<const MacKey> mac)
      : key_(std::move(key)), session_id_(std::move(id)), mac_(std::move(mac)) {}
  SymmetricKey key_;
  SecretString session_id_;
  std::shared_ptr<const MacKey> mac_;
};

// "v1|<id>|<mac>": HMAC over session id|METHOD|lower-case host + path + "?"
// + query + "|v1|" + id, its first 12 bytes as base64url.
std::string session_request_mac(const SessionKey& key, std::string_view method, const url::Url& url,
                                std::uint64_t request_id);

}  // namespace qv::crypto
