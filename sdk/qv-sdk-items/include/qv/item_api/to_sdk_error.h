// File: qv/item_api/to_sdk_error.h
//
// The one conversion of the items' errors to the error the host sees: an
// item-API failure, a failed secret-reference resolution, a reference that
// does not parse.
//
//   auto e = qv::item_api::to_sdk_error(
//       qv::item_api::ItemApiError::of(qv::item_api::ItemApiErrorKind::kSessionExpired));
//   // {"name":"DesktopSessionExpired","message":"session expired"}
#pragma once

#include "qv/item_api/item_api_error.h"
#include "qv/sdk/sdk_error.h"
#include "qv/secret_reference/resolve_error.h"
#include "qv/secret_reference/secret_reference.h"

namespace qv::item_api {

// Rate limit to RateLimitExceeded, an expired desktop session to
// DesktopSessionExpired, everything else to ItemApi; the error's text is the
// message.
sdk::SdkError to_sdk_error(const ItemApiError& e);

}  // namespace qv::item_api

namespace qv::secret_reference {

// ResolvingSecretReference with the resolve error's text.
sdk::SdkError to_sdk_error(const SecretReferenceResolveError& e);
// ParsingSecretReference with the syntax error's text.
sdk::SdkError to_sdk_error(SecretReferenceSyntaxError e);

}  // namespace qv::secret_reference
