// File: qv/srp/srp.h
//
// The client side of SRP-6a over the 4096-bit group of RFC 5054 (g = 5,
// SHA-256): the client's values, the text forms that travel in the sign-in
// requests, the client proof, the check of the server's proof and the
// hand-over of the shared key to the session key.
//
//   QV_ASSIGN_OR_RETURN(auto x, srp_x_from_text(credentials.srp_x));
//   QV_ASSIGN_OR_RETURN(SrpClient c, srp_client_new(x, email, skid, params));
//   send({"userA": srp_number_to_hex(c.public_a())});
//   auto b = srp_number_from_hex(answer.user_b);         // nothing: bad B
//   QV_ASSIGN_OR_RETURN(SrpProof p, srp_client_proof(std::move(c), *b));
//   send({"clientVerifyHash": base64url(p.m1())});
//   QV_ASSIGN_OR_RETURN(SecretBuffer k, srp_verify_server_proof(std::move(p), m2));
//   QV_ASSIGN_OR_RETURN(SessionKey sk, srp_session_key_from_bytes(session_id, std::move(k)));
//
// Numbers are 512-byte big-endian values. Secret operands (x, a, the
// exponent a + u*x, which is kept at its full width) go through constant-time
// arithmetic: fixed-width limb arithmetic and the platform library's
// constant-time exponentiation (qv/crypto/modular.h). Every buffer that held
// x, a or K is wiped.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qv/crypto/error.h"
#include "qv/crypto/session_key.h"
#include "qv/result.h"
#include "qv/secret.h"

namespace qv::srp {

inline constexpr std::size_t kNumberBytes = 512;
using Number = std::array<std::uint8_t, kNumberBytes>;

// The group's prime as RFC 5054 writes it (1024 hexadecimal digits).
std::string_view group_prime_hex();
// N and g = 5 in the padded form.
const Number& group_prime();
const Number& group_generator();

enum class SrpError {
  kUnsupportedMethod,    // "SRP authentication method unsupported"
  kBadServerB,           // "Incorrect user B received from the server"
  kServerProofMismatch,  // "Server hash was invalid, shared key mismatch"
  kZeroScrambler,        // "SRP scrambler was zero"
  kRandomSource,         // "the random source failed"
  kComputation,          // "SRP computation failed" (the platform library refused)
};
std::string_view to_text(SrpError e);

// Hexadecimal digits of an unsigned integer (SrpBadDecoding otherwise),
// strictly below N (SrpBadX otherwise), as 512 padded bytes.
Result<SecretBuffer, crypto::CryptoError> srp_x_from_text(std::string_view text);

struct UserAuth {
  std::string method;  // "SRPg-4096" or "SRP-4096"
  std::string alg;
  std::vector<std::uint8_t> salt;  // decoded
  std::uint32_t iterations = 0;
};

// base64url(SHA-256(SHA-256(skid) || SHA-256(email))): 43 characters.
std::string srp_hash_inputs_b64(std::string_view email, std::string_view skid);

class SrpProof;

class SrpClient {
 public:
  const Number& public_a() const noexcept { return public_a_; }
  const std::string& identity() const noexcept { return identity_; }

 private:
  friend Result<SrpClient, SrpError> srp_client_init(const SecretBuffer& x, std::string identity,
                                                     std::vector<std::uint8_t> salt);
  friend Result<SrpProof, SrpError> srp_client_proof(SrpClient client, const Number& b);
  SrpClient() = default;
  std::vector<std::uint8_t> salt_;
  std::string identity_;
  SecretBuffer x_;  // 512 bytes
  SecretBuffer a_;  // 512 bytes
  Number public_a_{};
};

// Refuses every method but "SRPg-4096" and "SRP-4096" (kUnsupportedMethod);
// a failing random source is kRandomSource.
Result<SrpClient, SrpError> srp_client_new(const SecretBuffer& x, std::string_view email,
                                           std::string_view skid, UserAuth params);
// Draws a (511 random bytes, never 0 or 1) and computes A = g^a mod N.
Result<SrpClient, SrpError> srp_client_init(const SecretBuffer& x, std::string identity,
                                            std::vector<std::uint8_t> salt);

// Lower-case hexadecimal without leading zeros ("0" for zero).
std::string srp_number_to_hex(const Number& n);
// Hexadecimal of at most 512 bytes, left-padded; nothing otherwise.
std::optional<Number> srp_number_from_hex(std::string_view text);
// The big-endian form without leading zero bytes; all zeros stay whole.
std::span<const std::uint8_t> trim_leading_zero_bytes(std::span<const std::uint8_t> bytes);

class SrpProof {
 public:
  const std::array<std::uint8_t, 32>& m1() const noexcept { return m1_; }
  // The "clientVerifyHash" text: base64url of M1 without padding.
  std::string client_verify_hash() const;

 private:
  friend Result<SrpProof, SrpError> srp_client_proof(SrpClient client, const Number& b);
  friend Result<SecretBuffer, SrpError> srp_verify_server_proof(SrpProof proof,
                                                                std::span<const std::uint8_t> m2);
  SrpProof() = default;
  SecretBuffer k_;  // 32 bytes
  std::array<std::uint8_t, 32> m1_{};
  Number public_a_{};
};

// B mod N = 0: kBadServerB; then u, k, S, K and M1.
Result<SrpProof, SrpError> srp_client_proof(SrpClient client, const Number& b);
// Exactly 32 bytes equal to SHA-256(A || M1 || K), compared in constant
// time; K is handed on, or wiped on a mismatch.
Result<SecretBuffer, SrpError> srp_verify_server_proof(SrpProof proof,
                                                       std::span<const std::uint8_t> m2);
// The session key from K (which is wiped in every case).
Result<crypto::SessionKey, crypto::CryptoError> srp_session_key_from_bytes(std::string session_id,
                                                                           SecretBuffer k);

}  // namespace qv::srp
