/*
 * Converts internal errors to the public SdkError, keeping their text and giving rate limits and
 * expired sessions a category of their own.
 */
#include "qv/item_api/to_sdk_error.h"

namespace qv::item_api {

sdk::SdkError to_sdk_error(const ItemApiError& e) {
  switch (e.kind) {
    case ItemApiErrorKind::kRateLimited:
      return sdk::SdkError::rate_limit_exceeded(to_text(e));
    case ItemApiErrorKind::kSessionExpired:
      return sdk::SdkError::desktop_session_expired(to_text(e));
    // A newly added kind lands here and reaches callers as a general item error until it gets a
    // case.
    default:
      return sdk::SdkError::item_api(to_text(e));
  }
}

}  // namespace qv::item_api

namespace qv::secret_reference {

sdk::SdkError to_sdk_error(const SecretReferenceResolveError& e) {
  return sdk::SdkError::resolving_secret_reference(to_text(e));
}

sdk::SdkError to_sdk_error(SecretReferenceSyntaxError e) {
  return sdk::SdkError::parsing_secret_reference(to_text(e));
}

}  // namespace qv::secret_reference
