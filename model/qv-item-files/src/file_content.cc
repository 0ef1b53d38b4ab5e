#include "qv/item_files/file_content.h"

#include <array>
#include <string>
#include <utility>

#include "qv/crypto/k7_uuid.h"
#include "qv/random/random.h"
#include "src/gcm.h"

namespace qv::item_files {

using model_item::DocumentAttributes;
using model_item::EncryptionKey;
using model_item::SecretBytes;

namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;

FileCryptoError error(FileCryptoError::Kind kind) { return FileCryptoError{kind, 0}; }

}  // namespace

std::string to_text(const FileCryptoError& e) {
  switch (e.kind) {
    case FileCryptoError::Kind::kRngError:
      return "RngError";
    case FileCryptoError::Kind::kGcmBadNonceLen:
      return "GcmBadNonceLen(" + std::to_string(e.nonce_length) + ")";
    case FileCryptoError::Kind::kGcmFailedToEncrypt:
      return "GcmFailedToEncrypt";
    case FileCryptoError::Kind::kGcmFailedToDecrypt:
      return "GcmFailedToDecrypt";
    case FileCryptoError::Kind::kDecryptionHashMismatch:
      return "DecryptionHashMismatch";
  }
  return "GcmFailedToDecrypt";
}

Result<EncryptedFile, FileCryptoError> encrypt_file_for_upload(std::string_view file_name,
                                                               SecretBuffer content) {
  // A new key: a new identifier and 32 random bytes.
  Result<std::string, random::RandomError> kid = crypto::generate_k7_uuid();
  if (!kid) return Err(error(FileCryptoError::Kind::kRngError));
  SecretBuffer key(kKeyBytes);
  if (!random::random_bytes(key.bytes())) return Err(error(FileCryptoError::Kind::kRngError));
  std::array<std::uint8_t, kNonceBytes> nonce{};
  if (!random::random_bytes(nonce)) return Err(error(FileCryptoError::Kind::kRngError));

  EncryptedFile out;
  out.encrypted.reserve(content.size() + 16);
  if (!internal::aes256_gcm_seal(key.bytes(), nonce, content.bytes(), out.encrypted))
    return Err(error(FileCryptoError::Kind::kGcmFailedToEncrypt));
  const std::array<std::uint8_t, 32> digest = internal::sha256(out.encrypted);

  DocumentAttributes& a = out.attributes;
  a.file_name = std::string(file_name);
  a.unencrypted_size = content.size();
  a.encrypted_size = out.encrypted.size();
  a.integrity_hash = model_item::Bytes(digest.begin(), digest.end());
  a.nonce = model_item::Bytes(nonce.begin(), nonce.end());
  a.encryption_key = EncryptionKey{crypto::Kid::from(std::move(*kid)), SecretBytes(key.bytes())};
  return out;
}

Result<std::optional<SecretBuffer>, FileCryptoError> decrypt_file_content(
    const DocumentAttributes& attributes, std::vector<std::uint8_t> encrypted) {
  if (encrypted.empty()) return std::optional<SecretBuffer>();
  if (attributes.integrity_hash && !attributes.integrity_hash->empty()) {
    const std::array<std::uint8_t, 32> digest = internal::sha256(encrypted);
    if (!constant_time_equal(digest, *attributes.integrity_hash))
      return Err(error(FileCryptoError::Kind::kDecryptionHashMismatch));
  }
  if (!attributes.encryption_key) return std::optional<SecretBuffer>();
  const std::size_t nonce_length = attributes.nonce.size();
  if (nonce_length != 12 && nonce_length != 16)
    return Err(FileCryptoError{FileCryptoError::Kind::kGcmBadNonceLen, nonce_length});
  SecretBuffer content;
  if (!internal::aes256_gcm_open(attributes.encryption_key->key.bytes(), attributes.nonce, encrypted, content))
    return Err(error(FileCryptoError::Kind::kGcmFailedToDecrypt));
  return std::optional<SecretBuffer>(std::move(content));
}

}  // namespace qv::item_files
