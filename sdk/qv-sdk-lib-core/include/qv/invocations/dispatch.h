// File: qv/invocations/dispatch.h
//
// Runs one authenticated invocation against a full, signed-in client: the
// operation named by the invocation gets its parameters and the client, runs
// to its end on the calling thread, and gives the answer text (empty for the
// operations that answer nothing) or the SdkError the host sees.
//
//   auto client = qv::invocations::make_full_client(std::move(signed_in));   // at init_client
//   auto answer = qv::invocations::invoke_authenticated(*client, std::move(call.invocation));
//   if (!answer) return write_error_json(answer.error());   // {"name":..,"message":..}
//   hand_to_host(answer->view());                           // may be ""
//
// Every identifier the host supplies is checked before anything is sent;
// a failure of the decrypted-item services becomes RateLimitExceeded,
// DesktopSessionExpired or ItemApi. What an operation already did on the
// account server (uploads, writes) stays done when a later step fails.
//
// Threading: no lock of its own; several threads may run invocations on one
// client at once (the client and its caches guard their own state).
#pragma once

#include "qv/item_ops/item_api_client.h"
#include "qv/result.h"
#include "qv/sdk/clients.h"
#include "qv/sdk/operations.h"
#include "qv/sdk/sdk_error.h"
#include "qv/secret.h"
#include "qv/shared_string.h"

#include <memory>
#include <string_view>

namespace qv::invocations {

// A full client as the operations use it: the signed-in client and the
// state that its operations share for its whole life. Made once, when the
// host creates the client; the registry holds it.
class FullClient final {
 public:
  // The item API state takes the client's account unlock key source.
  explicit FullClient(std::shared_ptr<sdk::SignedInClient> signed_in)
      : signed_in_(signed_in), item_api_(item_ops::make_item_api_client(std::move(signed_in))) {}

  sdk::SignedInClient& signed_in() const noexcept { return *signed_in_; }
  // The account's keysets, the vault access cache and the account-server
  // sender that every item, vault and file operation of the client shares.
  item_ops::ItemApiClient& item_api() const noexcept { return *item_api_; }

 private:
  std::shared_ptr<sdk::SignedInClient> signed_in_;
  std::shared_ptr<item_ops::ItemApiClient> item_api_;
};

std::shared_ptr<FullClient> make_full_client(std::shared_ptr<sdk::SignedInClient> signed_in);

// An answer may carry secrets (a resolved secret, an item's fields): it is
// kept in a wiping buffer.
using OperationResult = Result<SecretString, sdk::SdkError>;

OperationResult invoke_authenticated(FullClient& client, sdk::AuthenticatedInvocation&& invocation);

// The identifier as a shared text, or InvalidConfiguration "the provided ID
// is not in a valid format" (26 characters, each a-z or 0-9).
Result<SharedString, sdk::SdkError> parse_object_id(std::string_view text);

}  // namespace qv::invocations
