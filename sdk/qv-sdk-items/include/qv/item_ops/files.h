// File: qv/item_ops/files.h
//
// The files attached to items: new content encrypted under a fresh key of
// its own and uploaded, and a stored file downloaded, checked against its
// integrity hash and decrypted. Neither needs the vault's key: each file's
// key is kept in its item's DocumentAttributes.
//
//   QV_ASSIGN_OR_RETURN(model_item::DocumentAttributes attrs,
//                       item_api_upload_file(std::move(content), api, "scan.pdf"));
//   ... store attrs in the item ...
//   QV_ASSIGN_OR_RETURN(SecretBuffer back, item_api_download_file(api, attrs, vault_id, item_id));
//
// A file holds at most kMaxFileSize bytes ("cannot upload or download files
// larger than 50MB"); the download's body is bounded to that size plus the
// authentication tag while it arrives, whatever size the attributes claim.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qv/crypto/jwk.h"
#include "qv/item_api/item_api_error.h"
#include "qv/item_ops/item_api_client.h"
#include "qv/json/describe.h"
#include "qv/model_item/item.h"
#include "qv/result.h"
#include "qv/secret.h"
#include "qv/shared_string.h"

namespace qv::item_ops {

// Decimal megabytes: 50,000,000, not 50 MiB.
inline constexpr std::uint64_t kMaxFileSize = 50'000'000;
// The encrypted form of a file: its content and the 16-byte GCM tag.
inline constexpr std::size_t kMaxEncryptedFileSize = kMaxFileSize + 16;

// The upload's answer: the file's server id and the key that signs its
// references.
struct FileKeyResponse {
  SharedString file_id;
  crypto::Jwk signing_key;
  static const json::Record<FileKeyResponse>& json();
};

// POST api/v3/file with the encrypted bytes. The attributes with their
// document id and signing key set. Errors in the order checked: "file
// content size conversion failed", too large, "cannot upload files without a
// name", "encrypting file: " + the crypto error, the request or answer in the
// context "performing a file operation", "can't convert to signing key: " +
// the crypto error.
Result<model_item::DocumentAttributes, ItemApiError> item_api_upload_file(
    SecretBuffer content, ItemApiClient& api, std::string_view file_name);

// GET api/v2/file/{vault}/{item}/{document} when the attributes have a
// signing key, else api/v3/file/{document}. Errors: too large (by the
// attributes' size), "file uuid not found", the request in the context
// "performing a file operation" ("file couldn't be found"), "error
// decrypting file: " + the crypto error, "missing file encryption key"
// (an empty body, or no key in the attributes).
Result<SecretBuffer, ItemApiError> item_api_download_file(
    ItemApiClient& api, const model_item::DocumentAttributes& attrs, const SharedString& vault_id,
    const SharedString& item_id);

}  // namespace qv::item_ops
