// File: qv/crypto/pem_private_key.h
//
// The numbers of an unencrypted RSA or Ed25519 private key read from a PEM
// block (PKCS #8 "PRIVATE KEY" or PKCS #1 "RSA PRIVATE KEY"), for the
// components that write keys in other formats (OpenSSH), and the public half
// of an Ed25519 seed.
//
//   QV_ASSIGN_OR_RETURN(PemPrivateKey key, read_pem_private_key(block), to_my_error);
//   if (auto* rsa = std::get_if<RsaPrivateNumbers>(&key)) write(rsa->n.bytes(), ...);
//
// Every buffer that holds private numbers wipes itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "qv/result.h"
#include "qv/secret.h"

namespace qv::crypto {

// Big-endian, without leading zero bytes.
struct RsaPrivateNumbers {
  SecretBuffer n, e, d, p, q, iqmp;
};
struct Ed25519PrivateKey {
  SecretBuffer seed;                          // 32 bytes
  std::array<std::uint8_t, 32> public_key{};  // the seed's
};
using PemPrivateKey = std::variant<RsaPrivateNumbers, Ed25519PrivateKey>;

enum class PemKeyError {
  kNotAKey,          // no private key the library reads (an encrypted one included)
  kUnsupportedType,  // a key of another algorithm
  kLibraryFailure,   // the library read the key but could not give its numbers
};

// The first PEM private key of `pem`; a passphrase is never asked for.
Result<PemPrivateKey, PemKeyError> read_pem_private_key(std::string_view pem);

// The Ed25519 public key of a 32-byte seed; nothing when the library fails.
std::optional<std::array<std::uint8_t, 32>> ed25519_public_key_of_seed(
    std::span<const std::uint8_t> seed);

}  // namespace qv::crypto
