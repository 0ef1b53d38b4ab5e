#include "qv/item_api/item_api_error.h"

namespace qv::item_api {

std::string to_text(const ItemApiError& e) {
  switch (e.kind) {
    case ItemApiErrorKind::kRateLimited:
      return e.detail + ": rate limit exceeded";
    case ItemApiErrorKind::kItemUpdateFailed:
      return "item update failed: " + e.detail;
    case ItemApiErrorKind::kItemNotActive:
      return "item is not in an active state";
    case ItemApiErrorKind::kItemNotFound:
      return "item couldn't be found";
    case ItemApiErrorKind::kEnvironmentNotFound:
      return "environment couldn't be found";
    case ItemApiErrorKind::kVaultNotFound:
      return "vault couldn't be found";
    case ItemApiErrorKind::kFileNotFound:
      return "file couldn't be found";
    case ItemApiErrorKind::kFileTooLarge:
      return "cannot upload or download files larger than 50MB";
    case ItemApiErrorKind::kFileWithoutName:
      return "cannot upload files without a name";
    case ItemApiErrorKind::kBadInput:
      return "bad input passed by the user: " + e.detail;
    case ItemApiErrorKind::kConflict:
      return "data conflict occurred on the server: " + e.detail;
    case ItemApiErrorKind::kForbidden:
      return "you do not have the right permissions to perform this action: " + e.detail;
    case ItemApiErrorKind::kBadCredentials:
      return "bad credentials, please retry: " + e.detail;
    case ItemApiErrorKind::kSessionExpired:
      return "session expired";
    case ItemApiErrorKind::kTimeout:
      return "request timeout";
    case ItemApiErrorKind::kDeviceSpecific:
      return "the encountered problem is specific to your current device: " + e.detail;
    case ItemApiErrorKind::kMessage:
      return e.detail;
    case ItemApiErrorKind::kGettingGroup:
      return "error getting group: " + k7::to_text(e.k7);
    case ItemApiErrorKind::kAccountNotFound:
      return "account couldn't be found";
  }
  return e.detail;
}

std::string_view to_text(ShareFileReferenceError e) {
  switch (e) {
    case ShareFileReferenceError::kMissingDocumentId:
      return "MissingDocumentId";
    case ShareFileReferenceError::kMissingSigningKey:
      return "MissingSigningKey";
    case ShareFileReferenceError::kFileTooLarge:
      return "FileTooLarge";
  }
  return "FileTooLarge";
}

}  // namespace qv::item_api
