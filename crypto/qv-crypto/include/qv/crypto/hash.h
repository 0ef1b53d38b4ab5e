// File: qv/crypto/hash.h
//
// SHA-1 and SHA-2 digests and HMAC, for every component that needs a digest
// or a MAC without a key record around it (one-time passwords, key
// fingerprints, request MACs).
//
//   auto digest = sha256(as_bytes("text"));              // std::array<uint8_t, 32>
//   PreparedHmac mac(Hash::kSha512, secret.bytes());
//   std::array<std::uint8_t, kMaxHashSize> tag;
//   mac.sign(message, tag);                                // hash_size(kSha512) bytes
//
// Every function is reentrant; a prepared HMAC may be used from several
// threads at once (each call works on its own copy of the prepared state).
// The key schedule is wiped when the HMAC is destroyed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

typedef struct evp_mac_ctx_st EVP_MAC_CTX;

namespace qv::crypto {

enum class Hash { kSha1, kSha256, kSha384, kSha512 };
// 20, 32, 48 or 64.
std::size_t hash_size(Hash hash) noexcept;
inline constexpr std::size_t kMaxHashSize = 64;

// SHA-256 / SHA-384 / SHA-512 of `data` (or of the parts one after another).
std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) noexcept;
std::array<std::uint8_t, 32> sha256(
    std::initializer_list<std::span<const std::uint8_t>> parts) noexcept;
std::array<std::uint8_t, 48> sha384(std::span<const std::uint8_t> data) noexcept;
std::array<std::uint8_t, 64> sha512(std::span<const std::uint8_t> data) noexcept;

// An HMAC key (of any length, empty too) whose schedule is prepared once.
class PreparedHmac {
 public:
  PreparedHmac(Hash hash, std::span<const std::uint8_t> key);
  PreparedHmac(PreparedHmac&&) noexcept;
  PreparedHmac& operator=(PreparedHmac&&) noexcept;
  ~PreparedHmac();
  Hash hash() const noexcept { return hash_; }
  // Writes hash_size() bytes to `out` (at least that long).
  void sign(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) const;
  void sign(std::initializer_list<std::span<const std::uint8_t>> parts,
            std::span<std::uint8_t> out) const;

 private:
  Hash hash_;
  EVP_MAC_CTX* ctx_ = nullptr;
};

}  // namespace qv::crypto
