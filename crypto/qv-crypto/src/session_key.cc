/*
 * Pairs a session's symmetric key with a separate request-MAC key derived from it, opening
 * response bodies with the first and tagging requests with the second. The HMAC state is prepared
 * once on construction and reused for each tag. Both factories take the session id by value and
 * wipe that string before they return.
 */
#include "qv/crypto/session_key.h"

#include "qv/crypto/internal/primitives.h"
#include "qv/encoding/encoding.h"

namespace qv::crypto {

struct SessionKey::MacKey {
  explicit MacKey(ByteView key) : hmac(internal::Hash::kSha256, key) {}
  internal::PreparedHmac hmac;
};

Result<SessionKey, CryptoError> SessionKey::from_raw(std::string session_id, ByteView raw) {
  // The id must be copied before the wipe on the next line, which destroys the argument's bytes.
  SecretString id(session_id);
  secure_wipe(session_id.data(), session_id.capacity());
  QV_ASSIGN_OR_RETURN(SymmetricKey key,
                      SymmetricKey::from_raw_mapped(JwkAlg::kA256Gcm, Kid::from_str(id.view()), raw));
  SecretBuffer t(32);
  // The MAC key is the HMAC of a fixed text under the session key, so requests are not tagged with
  // the session key itself.
  key.hmac_sha256_key().sign(as_bytes(kRequestMacKeyText), t.bytes());
  auto mac = std::make_shared<const MacKey>(t.bytes());
  return SessionKey(std::move(key), std::move(id), std::move(mac));
}

Result<SessionKey, CryptoError> SessionKey::from_jwk(std::string session_id, Jwk jwk) {
  if (!jwk.k) {
    // from_raw, which wipes the id otherwise, is not reached on this path.
    secure_wipe(session_id.data(), session_id.capacity());
    return Err(CryptoError::bad_fields(jwk.kid));
  }
  return from_raw(std::move(session_id), jwk.k->bytes());
}

Result<SecretBuffer, SymmetricKeyError> SessionKey::decrypt_response_body(std::string_view body) const {
  return key_.decrypt_jweb_json(body);
}

std::array<std::uint8_t, 32> SessionKey::mac(ByteView message) const {
  std::array<std::uint8_t, 32> out{};
  mac_->hmac.sign(message, out);
  return out;
}

// For session id S, method GET, host H, path /a, no query and request 7, the MAC covers
// "S|GET|h/a?|v1|7". The question mark is there even without a query, so the verifying side must
// add it too.
std::string session_request_mac(const SessionKey& key, std::string_view method, const url::Url& url,
                                std::uint64_t request_id) {
  const std::string id = std::to_string(request_id);
  std::string host = url.has_host() ? url.hostname() : std::string();
  for (char& c : host) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string path = url.pathname();
  const std::string query = url.query().value_or("");
  SecretString message;
  message.reserve(key.session_id().size() + method.size() + host.size() + path.size() +
                  query.size() + id.size() + 8);
  message.append(key.session_id());
  message.append("|");
  message.append(method);
  message.append("|");
  message.append(host);
  message.append(path);
  message.append("?");
  message.append(query);
  message.append("|v1|");
  message.append(id);
  const auto tag = key.mac(message.bytes());
  // The first 12 of the 32 tag bytes are sent, which makes 16 base64url characters.
  return "v1|" + id + "|" + encoding::base64url_encode_nopad(ByteView(tag.data(), 12));
}

}  // namespace qv::crypto
