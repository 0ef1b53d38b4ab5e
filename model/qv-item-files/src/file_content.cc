/*
 * Seals a file's content under a key made for that file alone, and opens it again from the stored
 * attributes. Encryption records in the attributes what decryption later needs: the hash, the
 * nonce and the key. Cipher failures on both paths are turned into CryptoError.
 */
#include "qv/item_files/file_content.h"

#include <array>
#include <string>
#include <utility>

#include "qv/crypto/symmetric_key.h"

namespace qv::item_files {

using crypto::CryptoError;
using model_item::DocumentAttributes;

Result<EncryptedFile, CryptoError> encrypt_file_for_upload(std::string_view file_name,
                                                           SecretBuffer content) {
  QV_ASSIGN_OR_RETURN(crypto::SymmetricKey key, crypto::SymmetricKey::generate_mapped());
  auto sealed = key.aes_gcm_encrypt(content.bytes());
  if (!sealed) return Err(crypto::to_crypto_error(std::move(sealed).error()));

  EncryptedFile out;
  out.encrypted = std::move(sealed->ciphertext);
  // Taken over the ciphertext with its tag, not the plaintext, so a download can be checked
  // without the key.
  const std::array<std::uint8_t, 32> digest = crypto::sha256_digest(out.encrypted);
  // A view into `sealed`, which has to outlive the copy into the attributes below.
  const crypto::ByteView nonce = sealed->nonce.bytes();
  DocumentAttributes& a = out.attributes;
  a.file_name = std::string(file_name);
  a.unencrypted_size = content.size();
  a.encrypted_size = out.encrypted.size();
  a.integrity_hash = model_item::Bytes(digest.begin(), digest.end());
  a.nonce = model_item::Bytes(nonce.begin(), nonce.end());
  a.encryption_key = model_item::EncryptionKey{key.kid(), model_item::SecretBytes(key.raw())};
  return out;
}

Result<std::optional<SecretBuffer>, CryptoError> decrypt_file_content(
    const DocumentAttributes& attributes, std::vector<std::uint8_t> encrypted) {
  // Comes before the hash check: empty bytes would otherwise fail against a recorded hash instead
  // of giving none.
  if (encrypted.empty()) return std::optional<SecretBuffer>();
  if (attributes.integrity_hash && !attributes.integrity_hash->empty()) {
    const std::array<std::uint8_t, 32> digest = crypto::sha256_digest(encrypted);
    if (!constant_time_equal(digest, *attributes.integrity_hash))
      return Err(CryptoError(CryptoError::Kind::kDecryptionHashMismatch));
  }
  // Checked after the hash, so altered bytes are reported even when there is no key.
  if (!attributes.encryption_key) return std::optional<SecretBuffer>();
  QV_ASSIGN_OR_RETURN(crypto::SymmetricKey key,
                      crypto::SymmetricKey::from_raw_mapped(
                          crypto::JwkAlg::kA256Gcm, attributes.encryption_key->kid,
                          attributes.encryption_key->key.bytes()));
  auto nonce = crypto::nonce_from_slice(attributes.nonce);
  // A nonce of unsupported length stops here, before the cipher runs.
  if (!nonce) return Err(crypto::to_crypto_error(crypto::SymmetricKeyError::nonce(nonce.error())));
  auto content = key.aes_gcm_decrypt(*nonce, encrypted);
  if (!content) return Err(crypto::to_crypto_error(std::move(content).error()));
  return std::optional<SecretBuffer>(std::move(*content));
}

}  // namespace qv::item_files
