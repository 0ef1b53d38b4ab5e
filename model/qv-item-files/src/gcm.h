// Internal: the primitives file content needs, on the platform's
// cryptographic library. Shaped so that the crypto core's own AES-GCM and
// SHA-256 can stand in for them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qv/secret.h"

namespace qv::item_files::internal {

using ByteSpan = std::span<const std::uint8_t>;

std::array<std::uint8_t, 32> sha256(ByteSpan data);

// AES-256-GCM; `key` is 32 bytes, `nonce` 12 or 16 bytes. Seal appends the
// ciphertext and the 16-byte tag to `out`; open checks the tag before it
// gives any plaintext. Both return false on any failure.
bool aes256_gcm_seal(ByteSpan key, ByteSpan nonce, ByteSpan plaintext, std::vector<std::uint8_t>& out);
bool aes256_gcm_open(ByteSpan key, ByteSpan nonce, ByteSpan sealed, SecretBuffer& out);

}  // namespace qv::item_files::internal
