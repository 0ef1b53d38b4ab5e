// The account server's side of the session protocols, on OpenSSL alone:
// SRP-6a over the RFC 5054 4096-bit group (the verifier, B = kv + g^b,
// S = (A v^u)^b, the proofs), the version-1 and version-2 request MACs, the
// version-1 JweB bodies, the version-2 envelopes and the check of PASETO
// v4.public throttle tokens. Private to the stand-in account server. It never
// calls the client's code for the same step, so the two check each other.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::stand_in_account::server_crypto {

using Bytes = std::vector<std::uint8_t>;
using Digest = std::array<std::uint8_t, 32>;

Bytes bytes_of(std::string_view s);
std::string text_of(const Bytes& b);
Digest sha256(const Bytes& data);
Bytes random_bytes(std::size_t n);
bool constant_time_equal(const Bytes& a, const Bytes& b);

// base64url without padding; the decoder takes padded text too.
std::string b64url(const Bytes& b);
std::optional<Bytes> b64url_decode(std::string_view text);
std::optional<Bytes> hex_decode(std::string_view text);
std::string hex_lower(const Bytes& b);

// ---- SRP-6a, server side ----

// v = g^x mod N, as padded 512 bytes; nothing when x is not in 0 < x < N.
std::optional<Bytes> srp_verifier(const Bytes& x_big_endian);

struct SrpServerStart {
  Bytes b;      // secret, 512 bytes
  Bytes big_b;  // B = (k v + g^b) mod N, padded 512 bytes
};
SrpServerStart srp_server_start(const Bytes& verifier);

struct SrpServerProof {
  Bytes m1;   // what the client must send
  Bytes m2;   // what the server answers
  Bytes key;  // K = H(HEX(S)), 32 bytes
};
// Whether A is one the server takes: A mod N is not zero.
bool srp_acceptable_a(const Bytes& big_a);
// Nothing when A mod N = 0 (the server refuses such an A).
std::optional<SrpServerProof> srp_server_proof(const SrpServerStart& start, const Bytes& verifier,
                                               const Bytes& big_a, std::string_view email,
                                               std::string_view skid, const Bytes& salt);
// Lower-case hexadecimal without leading zeros ("0" for zero).
std::string srp_hex(const Bytes& number);

// ---- version 1 ----

// HMAC-SHA256(K, the request MAC key text).
Bytes v1_mac_key(const Bytes& session_key, std::string_view mac_key_text);
// "v1|<id>|" + base64url(first 12 bytes of HMAC-SHA256(mac key, message)).
std::string v1_mac_header(const Bytes& mac_key, std::string_view session_id,
                          std::string_view method, std::string_view host, std::string_view path,
                          std::string_view query, std::uint64_t request_id);

// AES-256-GCM under the session key, empty associated data.
struct JwebOpen {
  Bytes plain;
  std::string error;  // empty on success
};
JwebOpen open_jweb(const Bytes& key, std::string_view expected_kid, std::string_view json);
std::string seal_jweb(const Bytes& key, std::string_view kid, const Bytes& plain);

// A JweB wrapped to an RSA key ("alg" "RSA-OAEP" with SHA-1 or
// "RSA-OAEP-256" with SHA-256, "data" the ciphertext) opened with the private
// key of a JWK text (n, e, d, p, q, dp, dq, qi); `expected_kid` must be the
// JweB's kid.
JwebOpen open_rsa_jweb(std::string_view private_jwk_json, std::string_view expected_kid,
                       std::string_view json);

// ---- version 2 ----

struct StlServerKeys {
  Bytes mac_key;   // HMAC-SHA384
  Bytes body_key;  // AES-256-GCM
};
StlServerKeys stl_keys(const Bytes& session_key, std::uint16_t process_id);

struct StlMacHeader {
  std::uint16_t process_id = 0;
  std::uint64_t request_id = 0;
  Bytes tag;  // 48 bytes
};
std::optional<StlMacHeader> parse_v2_header(std::string_view header);
Bytes stl_context(std::string_view session_id, std::uint64_t request_id, std::string_view method,
                  std::string_view host, std::string_view path_and_query, bool has_body);
Bytes hmac_sha384(const Bytes& key, const Bytes& data);
// HKDF-SHA256 with an empty salt (the item-share secret's derivations).
Bytes hkdf_sha256(const Bytes& ikm, const Bytes& info, std::size_t length);

// Opens a request envelope: purpose, version 2, kid = the session id, AES-GCM
// with nonce 'A' || random || request id and associated data "REQUEST_" || tag.
struct StlOpen {
  Bytes plain;
  std::string error;  // empty on success
};
StlOpen stl_open_request(const StlServerKeys& keys, std::string_view session_id,
                         const StlMacHeader& mac, const Bytes& envelope);
// The answer envelope: purpose "QV_SESSION_RESPONSE_BODY", version 2, nonce
// 'B' || random || request id, associated data "RESPONSE_" || tag.
Bytes stl_seal_response(const StlServerKeys& keys, std::string_view session_id,
                        const StlMacHeader& mac, const Bytes& plain);

// Envelope bytes: format 1, kid and purpose with 2-byte lengths, 2-byte
// purpose version, content; all little-endian.
Bytes envelope_write(std::string_view kid, std::string_view purpose, std::uint16_t version,
                     const Bytes& content);
struct Envelope {
  std::string kid;
  std::string purpose;
  std::uint16_t version = 0;
  Bytes content;
};
std::optional<Envelope> envelope_read(const Bytes& data);

// ---- throttle tokens ----

// The Ed25519 public key of a 32-byte seed.
std::optional<Bytes> ed25519_public_key(const Bytes& seed);
struct PasetoPublic {
  std::string payload;
  std::string footer;
};
// Checks a "v4.public." token's signature with the public key and the
// implicit assertion; nothing when it does not verify.
std::optional<PasetoPublic> paseto_v4_verify(std::string_view token, const Bytes& public_key,
                                             std::string_view implicit_assertion);
// Test helper for the stand-in's own tests: a token signed with a seed.
std::string paseto_v4_sign(const Bytes& seed, std::string_view payload, std::string_view footer,
                           std::string_view implicit_assertion);

}  // namespace qv::stand_in_account::server_crypto
