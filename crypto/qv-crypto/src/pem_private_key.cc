/*
 * Reads an unencrypted PEM private key and returns its numbers: six for RSA, seed and public key
 * for Ed25519. read_pem_private_key lets OpenSSL decode the text, then numbers_of copies the parts
 * out by key type and refuses other types. Their failures go through fail, which empties OpenSSL's
 * error queue. ed25519_public_key_of_seed stands apart and derives a public key from a raw seed.
 */
#include "qv/crypto/pem_private_key.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <climits>
#include <memory>

#include "qv/crypto/internal/primitives.h"

namespace qv::crypto {

namespace {

struct BioFree {
  void operator()(BIO* b) const noexcept { BIO_free(b); }
};
// The library's failures leave entries in its per-thread queue; they must not
// surface in a later, unrelated call.
auto fail(PemKeyError error) {
  ERR_clear_error();
  return Err(error);
}

Result<PemPrivateKey, PemKeyError> numbers_of(EVP_PKEY* pkey) {
  switch (EVP_PKEY_get_base_id(pkey)) {
    case EVP_PKEY_RSA: {
      auto n = internal::key_number(pkey, OSSL_PKEY_PARAM_RSA_N);
      auto e = internal::key_number(pkey, OSSL_PKEY_PARAM_RSA_E);
      auto d = internal::key_number(pkey, OSSL_PKEY_PARAM_RSA_D);
      auto p = internal::key_number(pkey, OSSL_PKEY_PARAM_RSA_FACTOR1);
      auto q = internal::key_number(pkey, OSSL_PKEY_PARAM_RSA_FACTOR2);
      auto iqmp = internal::key_number(pkey, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
      // One missing number fails the whole key, so callers never get a partly filled RSA result.
      if (!n || !e || !d || !p || !q || !iqmp || n->empty())
        return fail(PemKeyError::kLibraryFailure);
      return RsaPrivateNumbers{std::move(*n), std::move(*e), std::move(*d),
                               std::move(*p), std::move(*q), std::move(*iqmp)};
    }
    case EVP_PKEY_ED25519: {
      Ed25519PrivateKey key{SecretBuffer(32), {}};
      std::size_t seed_len = key.seed.size();
      std::size_t pub_len = key.public_key.size();
      // The lengths go in as capacity and come back as bytes written, hence the check for 32 after
      // both calls.
      if (EVP_PKEY_get_raw_private_key(pkey, key.seed.data(), &seed_len) != 1 ||
          EVP_PKEY_get_raw_public_key(pkey, key.public_key.data(), &pub_len) != 1 ||
          seed_len != 32 || pub_len != 32)
        return fail(PemKeyError::kLibraryFailure);
      return key;
    }
    default:
      return fail(PemKeyError::kUnsupportedType);
  }
}

}  // namespace

Result<PemPrivateKey, PemKeyError> read_pem_private_key(std::string_view pem) {
  // BIO_new_mem_buf takes an int length and reads a negative one as a request to use strlen, so
  // the size is checked before the cast.
  if (pem.size() > INT_MAX) return fail(PemKeyError::kNotAKey);
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return fail(PemKeyError::kLibraryFailure);
  // No passphrase: a callback that gives none makes encrypted keys fail.
  auto no_passphrase = [](char*, int, int, void*) -> int { return 0; };
  // A null callback would let OpenSSL fall back to its own passphrase prompt. An encrypted key
  // therefore ends as kNotAKey, the same as malformed text.
  internal::Pkey pkey(PEM_read_bio_PrivateKey(bio.get(), nullptr, no_passphrase, nullptr));
  if (!pkey) return fail(PemKeyError::kNotAKey);
  return numbers_of(pkey.get());
}

// Gives nullopt when no key can be formed from the seed, after clearing the error queue as fail
// does.
std::optional<std::array<std::uint8_t, 32>> ed25519_public_key_of_seed(
    std::span<const std::uint8_t> seed) {
  const internal::Pkey key = internal::ed25519_from_seed(seed);
  if (!key) {
    ERR_clear_error();
    return std::nullopt;
  }
  return internal::ed25519_public_bytes(key.get());
}

}  // namespace qv::crypto
