/*
 * Encrypts and uploads a file, or downloads and decrypts one, through the API client's sender. An
 * upload returns the attributes that a later download needs: those made by the encryption, plus
 * the document id and signing key from the server's answer. Both directions check the size before
 * a request is sent. Client failures are mapped with the file context, so a not-found status
 * becomes kFileNotFound.
 */
#include "qv/item_ops/files.h"

#include <limits>
#include <string>
#include <utility>

#include "qv/crypto/symmetric_key.h"
#include "qv/item_files/file_content.h"
#include "qv/k7_routes/sender.h"

namespace qv::item_ops {

namespace {

using item_api::ItemApiErrorKind;

ItemApiError message(std::string text) {
  return ItemApiError::of(ItemApiErrorKind::kMessage, std::move(text));
}

ItemApiError file_error(const k7::K7ClientError& e) {
  return item_api::item_api_error_of(e, item_api::ErrorContext::kFile);
}

}  // namespace

const json::Record<FileKeyResponse>& FileKeyResponse::json() {
  static const auto r = json::Record<FileKeyResponse>("FileKeyResponse")
                            .field("fileId", &FileKeyResponse::file_id)
                            .field("signingKey", &FileKeyResponse::signing_key);
  return r;
}

Result<model_item::DocumentAttributes, ItemApiError> item_api_upload_file(
    SecretBuffer content, ItemApiClient& api, std::string_view file_name) {
  // Runs before the kMaxFileSize check, so a size of 4294967296 bytes gives the conversion message
  // and not kFileTooLarge.
  if (content.size() > std::numeric_limits<std::uint32_t>::max())
    return Err(message("file content size conversion failed"));
  if (content.size() > kMaxFileSize) return Err(ItemApiError::of(ItemApiErrorKind::kFileTooLarge));
  if (file_name.empty()) return Err(ItemApiError::of(ItemApiErrorKind::kFileWithoutName));
  auto sealed = item_files::encrypt_file_for_upload(file_name, std::move(content));
  if (!sealed) return Err(message("encrypting file: " + sealed.error().to_string()));

  // Counts the encrypted bytes, which are what is sent, and must be read before the body is moved
  // into the request.
  const std::string length = std::to_string(sealed->encrypted.size());
  auto request =
      k7::K7Request("POST", {"api", "v3", "file"})
          .with_headers({{"Content-Type", "application/octet-stream"}, {"Content-Length", length}})
          .with_body(std::move(sealed->encrypted));
  QV_ASSIGN_OR_RETURN_MAP(k7::Bytes body, api.sender().send(std::move(request)), file_error);
  QV_ASSIGN_OR_RETURN_MAP(FileKeyResponse answer, k7_routes::decode_answer<FileKeyResponse>(body),
                          file_error);
  auto signing = crypto::HmacKey::from_jwk(std::move(answer.signing_key));
  if (!signing) return Err(message("can't convert to signing key: " + signing.error().to_string()));

  model_item::DocumentAttributes attrs = std::move(sealed->attributes);
  attrs.document_id = std::move(answer.file_id);
  // The key id and the raw key bytes are stored side by side, as file_references_of needs both to
  // sign a reference to this file.
  attrs.signing_key =
      model_item::SigningKey{signing->kid(), model_item::SecretBytes(signing->raw())};
  return attrs;
}

Result<SecretBuffer, ItemApiError> item_api_download_file(
    ItemApiClient& api, const model_item::DocumentAttributes& attrs, const SharedString& vault_id,
    const SharedString& item_id) {
  // Goes by the recorded plain size, so an oversized file is refused without a request. The bytes
  // that really arrive have their own bound below.
  if (attrs.unencrypted_size > kMaxFileSize)
    return Err(ItemApiError::of(ItemApiErrorKind::kFileTooLarge));
  if (!attrs.document_id) return Err(message("file uuid not found"));
  // The signing key decides the route. With ids v1, i1 and f1, attributes that have a key lead to
  // api/v2/file/v1/i1/f1, and those without one to api/v3/file/f1, where vault and item play no
  // part.
  std::vector<std::string> path =
      attrs.signing_key
          ? std::vector<std::string>{"api",
                                     "v2",
                                     "file",
                                     std::string(vault_id.view()),
                                     std::string(item_id.view()),
                                     std::string(attrs.document_id->view())}
          : std::vector<std::string>{"api", "v3", "file", std::string(attrs.document_id->view())};
  auto request = k7::K7Request("GET", std::move(path))
                     .with_headers({{"Accept", "application/octet-stream, application/json"}});
  // Bounded while it arrives: a server that sends more than a file can hold
  // is cut off instead of filling memory.
  request.max_response_bytes = kMaxEncryptedFileSize;
  QV_ASSIGN_OR_RETURN_MAP(k7::Bytes body, api.sender().send(std::move(request)), file_error);
  auto content = item_files::decrypt_file_content(attrs, std::move(body));
  if (!content) return Err(message("error decrypting file: " + content.error().to_string()));
  // The result has two layers: the outer one reports a failed decryption, while an empty inner
  // value is reported as a missing key.
  if (!*content) return Err(message("missing file encryption key"));
  return std::move(**content);
}

}  // namespace qv::item_ops
