// File: qv/paseto/paseto.h
//
// PASETO version 4, purpose public: tokens signed with Ed25519 over the
// pre-authentication encoding of the header, the message, the footer and an
// implicit assertion that is not carried in the token.
//
//   std::string token = qv::paseto::v4_public_sign(secret64, claims, footer, assertion).value();
//   // "v4.public.<base64url(message || signature)>.<base64url(footer)>"
//   auto claims = qv::paseto::v4_public_verify(token, public32, footer, assertion);
//
// The secret key is the 64-byte form: the 32-byte seed followed by the
// public key; a key whose second half is not the seed's public key is
// refused. The footer is written only when it is not empty.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "qv/result.h"
#include "qv/secret.h"

namespace qv::paseto {

enum class PasetoError {
  kInvalidKey,        // not 64 (secret) / 32 (public) bytes, or halves that disagree
  kInvalidToken,      // wrong header, bad base64url, too short
  kFooterMismatch,    // the token's footer is not the expected one
  kInvalidSignature,  // the signature does not verify
};
std::string_view to_text(PasetoError e);

using ByteView = std::span<const std::uint8_t>;

// The public key of a 32-byte Ed25519 seed.
Result<std::array<std::uint8_t, 32>, PasetoError> ed25519_public_from_seed(ByteView seed);

// PAE(pieces): the count, then each piece's length and bytes, as 64-bit
// little-endian numbers with the top bit clear.
std::string pre_auth_encode(std::initializer_list<std::string_view> pieces);

Result<std::string, PasetoError> v4_public_sign(ByteView secret_key, std::string_view message,
                                                std::string_view footer,
                                                std::string_view implicit_assertion);

// The signed message, once the header, footer and signature check out.
Result<std::string, PasetoError> v4_public_verify(std::string_view token, ByteView public_key,
                                                  std::string_view footer,
                                                  std::string_view implicit_assertion);

}  // namespace qv::paseto
