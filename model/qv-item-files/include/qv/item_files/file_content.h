// File: qv/item_files/file_content.h
//
// The encrypted content of files attached to items. Each file has a key of
// its own, kept with its description (DocumentAttributes) in the item.
//
//   auto sealed = qv::item_files::encrypt_file_for_upload("scan.pdf", std::move(content));
//   if (!sealed) return Err(...);
//   upload(sealed->encrypted);                 // and store sealed->attributes in the item
//   ...
//   auto content = qv::item_files::decrypt_file_content(attributes, std::move(downloaded));
//   // *content: none when there was nothing to decrypt
//
// Files are encrypted in one piece with AES-256-GCM under a fresh 12-byte
// nonce; the encrypted bytes carry the 16-byte tag at their end and their
// SHA-256 digest is the integrity hash, checked before anything is
// decrypted. Failures are the crypto core's errors; content buffers are
// wiped when released.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qv/crypto/error.h"
#include "qv/model_item/item.h"
#include "qv/result.h"
#include "qv/secret.h"

namespace qv::item_files {

struct EncryptedFile {
  model_item::DocumentAttributes attributes;
  std::vector<std::uint8_t> encrypted;
};

// A new key and nonce, the encrypted bytes and the attributes that describe
// them: the name, both sizes, the integrity hash, the nonce and the key (no
// document id and no signing key yet).
Result<EncryptedFile, crypto::CryptoError> encrypt_file_for_upload(std::string_view file_name,
                                                                   SecretBuffer content);

// In order: empty bytes give none; a non-empty integrity hash must match the
// bytes' digest (DecryptionHashMismatch); no encryption key gives none;
// otherwise the decrypted content or the key's failure (GcmBadNonceLen,
// GcmFailedToDecrypt).
Result<std::optional<SecretBuffer>, crypto::CryptoError> decrypt_file_content(
    const model_item::DocumentAttributes& attributes, std::vector<std::uint8_t> encrypted);

}  // namespace qv::item_files
