/*
 * Translates failures of the account-server client into item API errors and renders those as text.
 * item_api_error_of picks the error kind from the client's kind or, for an HTTP status, from the
 * status together with the operation's context. The context can thus decide what is reported as
 * not found, and it also supplies the wording that to_text joins to its messages.
 */
#include "qv/item_api/item_api_error.h"

namespace qv::item_api {

std::string to_text(const ItemApiError& e) {
  switch (e.kind) {
    case ItemApiErrorKind::kRateLimited:
      // The detail leads here instead of trailing: "performing an item operation: rate limit
      // exceeded".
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
      // Nothing is added, so whoever builds a kMessage error must supply the complete text.
      return e.detail;
    case ItemApiErrorKind::kGettingGroup:
      // Reads the stored client error, not the detail, so an error of this kind needs its k7
      // member filled.
      return "error getting group: " + k7::to_text(e.k7);
    case ItemApiErrorKind::kAccountNotFound:
      return "account couldn't be found";
  }
  // A kind without a case shows its bare detail. With no default label, compilers can warn when a
  // new kind is not handled above.
  return e.detail;
}

std::string_view to_text(ShareFileReferenceError e) {
  switch (e) {
    case ShareFileReferenceError::kMissingDocumentId:
      // These texts are plain identifiers, unlike the sentences made for ItemApiError.
      return "MissingDocumentId";
    case ShareFileReferenceError::kMissingSigningKey:
      return "MissingSigningKey";
    case ShareFileReferenceError::kFileTooLarge:
      return "FileTooLarge";
  }
  return "FileTooLarge";
}

// The phrases end up on either side of a colon, so a new one must read well in both places:
// "performing a file operation: rate limit exceeded" and "data conflict occurred on the server:
// performing a file operation".
std::string_view to_text(ErrorContext c) {
  switch (c) {
    case ErrorContext::kItem:
      return "performing an item operation";
    case ErrorContext::kEnvironment:
      return "performing an Environment operation";
    case ErrorContext::kVault:
      return "performing a vault operation";
    case ErrorContext::kFile:
      return "performing a file operation";
    case ErrorContext::kShare:
      return "sharing an item";
    case ErrorContext::kAccount:
      return "performing an account operation";
  }
  return "performing an item operation";
}

namespace {

ItemApiError status_error_of(k7::HttpStatusKind status, ErrorContext context) {
  using S = k7::HttpStatusKind;
  using I = ItemApiErrorKind;
  const std::string ctx(to_text(context));
  switch (status) {
    case S::kNotFound:
      // Not found is the one status whose error kind depends on the context: the same status gives
      // kVaultNotFound for kVault and kFileNotFound for kFile. Sharing counts as an item
      // operation.
      switch (context) {
        case ErrorContext::kItem:
        case ErrorContext::kShare:
          return ItemApiError::of(I::kItemNotFound);
        case ErrorContext::kEnvironment:
          return ItemApiError::of(I::kEnvironmentNotFound);
        case ErrorContext::kVault:
          return ItemApiError::of(I::kVaultNotFound);
        case ErrorContext::kFile:
          return ItemApiError::of(I::kFileNotFound);
        case ErrorContext::kAccount:
          return ItemApiError::of(I::kAccountNotFound);
      }
      return ItemApiError::of(I::kItemNotFound);
    case S::kConflict:
      return ItemApiError::of(I::kConflict, ctx);
    case S::kForbidden:
      return ItemApiError::of(I::kForbidden, ctx);
    case S::kUnauthenticated:
      // Uses a fixed detail in place of the context, which reads "bad credentials, please retry:
      // failed to authenticate".
      return ItemApiError::of(I::kBadCredentials, "failed to authenticate");
    case S::kTimeout:
      return ItemApiError::of(I::kTimeout, ctx);
    case S::kRateLimited:
      return ItemApiError::of(I::kRateLimited, ctx);
  }
  return ItemApiError::of(I::kItemNotFound);
}

}  // namespace

ItemApiError item_api_error_of(const k7::K7ClientError& e, ErrorContext context) {
  using K = k7::K7ClientErrorKind;
  using I = ItemApiErrorKind;
  const std::string ctx(to_text(context));
  switch (e.kind) {
    case K::kStatus:
      return status_error_of(e.status, context);
    case K::kBadServiceAccountToken:
      // The client's text becomes the detail, and to_text later puts the bad credentials wording
      // before it.
      return ItemApiError::of(I::kBadCredentials, k7::to_text(e));
    case K::kDeviceSpecific:
      // Takes the bare detail, since to_text adds its own lead-in for this kind.
      return ItemApiError::of(I::kDeviceSpecific, e.detail);
    case K::kDesktopSessionExpired:
      return ItemApiError::of(I::kSessionExpired);
    case K::kRequestLibrary:
    case K::kSessionTransportLayer:
    case K::kMessage:
      // Three client kinds merge into kMessage, so callers can no longer tell them apart by kind.
      // The context is not added to the text.
      return ItemApiError::of(I::kMessage, k7::to_text(e));
  }
  return ItemApiError::of(I::kMessage, k7::to_text(e));
}

}  // namespace qv::item_api
