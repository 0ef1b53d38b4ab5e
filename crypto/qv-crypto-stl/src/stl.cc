/*
 * Derives the keys of a session, authenticates and seals a request, and opens the answer to it.
 * stl_seal_request computes the request MAC first, since its tag goes into the associated data of
 * the sealed body, and keeps the tag and request id for later. stl_open_response needs that same
 * pair to rebuild the nonce and associated data, so an answer decrypts only with the context of
 * the request it was sealed for. Both directions share one body key and differ in nonce prefix and
 * label.
 */
#include "qv/crypto_stl/stl.h"

#include <cstring>

#include "qv/crypto/internal/primitives.h"
#include "qv/encoding/encoding.h"
#include "qv/internal_error.h"
#include "qv/random/random.h"

namespace qv::crypto_stl {

namespace {

using crypto::internal::Hash;

// Every key here is 32 bytes with an empty salt, so the info label alone tells apart keys made
// from the same input.
SecretBuffer hkdf384(ByteView ikm, ByteView info) {
  auto out = crypto::internal::hkdf(Hash::kSha384, {}, ikm, info, 32);
  if (!out) internal_error("Unspecified");  // 32 bytes are always within reach
  return std::move(*out);
}

// Lowest byte first: the value 0x0102 with bytes = 2 appends 02, then 01.
void put_le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The 8-byte length in front keeps neighbouring texts apart: "ab" then "c" gives other bytes than
// "a" then "bc".
void put_text(std::vector<std::uint8_t>& out, std::string_view s) {
  put_le(out, s.size(), 8);
  out.insert(out.end(), s.begin(), s.end());
}

// Layout: byte 0 the direction, bytes 1 to 3 random, bytes 4 to 11 the request id, lowest byte
// first. Requests use 0x41 and answers 0x42, which keeps their nonces distinct under the shared
// body key even when the random bytes and the id agree.
std::array<std::uint8_t, 12> nonce(std::uint8_t direction, const std::array<std::uint8_t, 3>& random,
                                   std::uint64_t request_id) {
  std::array<std::uint8_t, 12> n{};
  n[0] = direction;
  std::memcpy(n.data() + 1, random.data(), 3);
  for (int i = 0; i < 8; ++i) n[4 + i] = static_cast<std::uint8_t>(request_id >> (8 * i));
  return n;
}

}  // namespace

StlKeys StlKeys::derive(const crypto::SessionKey& session, std::uint16_t process_id) {
  std::vector<std::uint8_t> info(crypto::as_bytes("QV_SESSION_KEY_PROCESS_SUBKEY_").begin(),
                                 crypto::as_bytes("QV_SESSION_KEY_PROCESS_SUBKEY_").end());
  // The process id becomes part of the label, so each process id leads to its own subkey and
  // thereby its own MAC and body keys.
  put_le(info, process_id, 2);
  SecretBuffer subkey = hkdf384(session.symmetric_key().raw(), info);
  SecretBuffer mac = hkdf384(subkey.bytes(), crypto::as_bytes("QV_SESSION_REQUEST_MAC_KEY_v2"));
  SecretBuffer body = hkdf384(subkey.bytes(), crypto::as_bytes("QV_SESSION_HTTP_BODY_ENCRYPTION_KEY_v2"));
  auto key = crypto::SymmetricKey::from_raw(crypto::JwkAlg::kA256Gcm, crypto::Kid::cek(), body.bytes());
  if (!key) internal_error("failed to create AesKey");
  return StlKeys(std::move(*key), SecretString(session.session_id()), std::move(mac), process_id);
}

Tag StlKeys::mac(ByteView context) const {
  Tag t{};
  // SHA-384 yields 48 bytes, exactly the size of Tag.
  crypto::internal::PreparedHmac(Hash::kSha384, mac_key_.bytes()).sign(context, t);
  return t;
}

// Compares byte for byte, so "post" counts as a method without a body.
bool method_has_body(std::string_view m) { return m == "POST" || m == "PUT" || m == "PATCH"; }

std::vector<std::uint8_t> StlMacContext::bytes() const {
  std::vector<std::uint8_t> out;
  // The 42 fixed bytes are 1 for the version, 8 for the request id, 1 for the body flag and four
  // lengths of 8. The order below is what gets authenticated, so changing it changes every tag.
  out.reserve(42 + session_id.size() + method.size() + host.size() + path_and_query.size());
  out.push_back(version);
  put_text(out, session_id.view());
  put_le(out, request_id, 8);
  put_text(out, method);
  put_text(out, host);
  put_text(out, path_and_query);
  out.push_back(has_body ? 1 : 0);
  return out;
}

StlRequestMac stl_request_mac(const StlKeys& keys, const StlMacContext& ctx) {
  std::vector<std::uint8_t> context = ctx.bytes();
  StlRequestMac r;
  r.tag = keys.mac(context);
  // The context holds the session id in plain bytes, so it is wiped once the MAC is taken.
  secure_wipe(context.data(), context.capacity());
  std::vector<std::uint8_t> payload;
  // 2 bytes of process id, 8 of request id and 48 of tag make 58, which base64url turns into 78
  // characters without padding.
  payload.reserve(58);
  put_le(payload, keys.process_id(), 2);
  put_le(payload, ctx.request_id, 8);
  payload.insert(payload.end(), r.tag.begin(), r.tag.end());
  r.header = "v2|" + encoding::base64url_encode_nopad(payload);
  return r;
}

std::string stl_request_mac_for_send(const StlKeys& keys, StlMacContext ctx) {
  return stl_request_mac(keys, ctx).header;
}

std::vector<std::uint8_t> stl_aad(std::string_view label, ByteView tag) {
  std::vector<std::uint8_t> out;
  out.reserve(label.size() + tag.size());
  out.insert(out.end(), label.begin(), label.end());
  out.insert(out.end(), tag.begin(), tag.end());
  return out;
}

std::string EnvelopeError::debug_string() const {
  switch (kind) {
    case EnvelopeErrorKind::kPurpose: return "Purpose(<String>)";
    case EnvelopeErrorKind::kPurposeVersion: return "PurposeVersion(" + std::to_string(version) + ")";
    case EnvelopeErrorKind::kContentFormat: return "ContentFormat";
    case EnvelopeErrorKind::kSessionId: return "SessionId(" + std::string(crypto::to_text(session_id)) + ")";
  }
  return {};
}

// The factories set the payload that debug_string dereferences for these kinds, so the constructor
// taking a bare Kind suits just the two kinds that carry none.
StlError StlError::crypto(crypto::SymmetricKeyError e) {
  StlError s(Kind::kCrypto);
  s.crypto_.emplace(std::move(e));
  return s;
}

StlError StlError::envelope(EnvelopeError e) {
  StlError s(Kind::kEnvelope);
  s.envelope_.emplace(std::move(e));
  return s;
}

std::string StlError::debug_string() const {
  switch (kind_) {
    case Kind::kCrypto: return "Crypto(" + crypto_error()->to_string() + ")";
    case Kind::kEnvelope: return "Envelope(" + envelope_error()->debug_string() + ")";
    case Kind::kIncorrectSessionUuid: return "IncorrectSessionUuid";
    case Kind::kInvalidProcessId: return "InvalidProcessId";
  }
  return {};
}

Result<StlSealedRequest, StlError> stl_seal_request(const StlKeys& keys, StlMacContext ctx, ByteView body) {
  StlRequestMac mac = stl_request_mac(keys, ctx);
  StlSealedRequest s;
  // Drawn anew for each call, so sealing the same request id again does not simply repeat the
  // nonce.
  if (!random::random_bytes(s.random)) {
    return Err(StlError::crypto(crypto::SymmetricKeyError(crypto::SymmetricKeyError::Kind::kRng)));
  }
  s.session_id = SecretString(keys.session_id());
  const auto aad = stl_aad("REQUEST_", mac.tag);
  auto sealed = keys.body_key().aes_gcm_encrypt_with_nonce(
      crypto::GcmNonce::of12(nonce(0x41, s.random, ctx.request_id)), aad, body);
  if (!sealed) return Err(StlError::crypto(std::move(sealed).error()));
  s.header = std::move(mac.header);
  s.sealed_body = std::move(sealed->ciphertext);
  // Tag and request id travel on with the request so that response_context can still supply them
  // when the answer arrives.
  s.tag = mac.tag;
  s.request_id = ctx.request_id;
  return s;
}

crypto::Envelope stl_request_envelope(StlSealedRequest sealed) {
  std::vector<std::uint8_t> content;
  content.reserve(3 + sealed.sealed_body.size());
  // The random bytes go in front in the clear, because the receiver needs them to rebuild the
  // nonce.
  content.insert(content.end(), sealed.random.begin(), sealed.random.end());
  content.insert(content.end(), sealed.sealed_body.begin(), sealed.sealed_body.end());
  return crypto::Envelope(std::string(sealed.session_id.view()), std::string(kRequestBodyPurpose), 2,
                          std::move(content));
}

Result<std::vector<std::uint8_t>, crypto::EnvelopeWriteError> stl_encode_request_envelope(
    StlSealedRequest sealed) {
  return crypto::envelope_write(stl_request_envelope(std::move(sealed)));
}

Result<StlResponseEnvelope, EnvelopeError> stl_read_response_envelope(ByteView body) {
  auto env = crypto::envelope_read(body);
  if (!env) return Err(EnvelopeError{EnvelopeErrorKind::kContentFormat});
  if (env->purpose != kResponseBodyPurpose) {
    return Err(EnvelopeError{EnvelopeErrorKind::kPurpose, env->purpose});
  }
  if (env->purpose_version != 2) {
    return Err(EnvelopeError{EnvelopeErrorKind::kPurposeVersion, {}, env->purpose_version});
  }
  // Runs after the purpose and version checks, so an envelope of another kind is reported as such
  // and not as a bad session id.
  auto id = crypto::K7Uuid::parse(env->kid);
  if (!id) return Err(EnvelopeError{EnvelopeErrorKind::kSessionId, {}, 0, id.error()});
  std::string checked = std::move(*id).into_string();
  // At least 19 bytes must be there: 3 random ones and 16 sealed ones, the length of a full GCM
  // tag, so an answer with an empty plaintext still passes. The copies below rely on the first 3.
  if (env->content.size() <= 18) return Err(EnvelopeError{EnvelopeErrorKind::kContentFormat});
  StlResponseEnvelope out;
  out.kid = SecretString(checked);
  secure_wipe(checked.data(), checked.capacity());
  std::memcpy(out.random.data(), env->content.data(), 3);
  out.sealed.assign(env->content.begin() + 3, env->content.end());
  return out;
}

Result<SecretBuffer, StlError> stl_open_response(const StlKeys& keys, const StlResponseContext& ctx,
                                                 ByteView body) {
  auto env = stl_read_response_envelope(body);
  if (!env) return Err(StlError::envelope(std::move(env).error()));
  // Checked before decrypting, so an answer for another session gets its own error instead of a
  // decryption failure.
  if (!crypto::constant_time_eq(env->kid.bytes(), crypto::as_bytes(keys.session_id()))) {
    return Err(StlError(StlError::Kind::kIncorrectSessionUuid));
  }
  const auto aad = stl_aad("RESPONSE_", ctx.tag);
  // The random part comes from the envelope, but the request id comes from our own context, so an
  // answer sealed for another id fails to decrypt.
  auto plain = keys.body_key().aes_gcm_decrypt_with_aad(
      crypto::GcmNonce::of12(nonce(0x42, env->random, ctx.request_id)), aad, env->sealed);
  if (!plain) return Err(StlError::crypto(std::move(plain).error()));
  return std::move(*plain);
}

}  // namespace qv::crypto_stl
