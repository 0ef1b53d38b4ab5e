// The variables of an Environment for a signed-in client: an Environment is
// a vault of type "D" holding one item, each of whose fields is a variable.
#include "direct_routes.h"

#include "qv/item_api/item_crypto.h"
#include "qv/item_conversion/list_steps.h"
#include "qv/k7_routes/routes.h"
#include "qv/model_item/utilities.h"
#include "qv/secret.h"

#include <string>
#include <utility>

namespace qv::invocations {

namespace {

using item_api::ErrorContext;
using item_api::ItemApiError;
using item_api::ItemApiErrorKind;
using k7::K7ClientErrorKind;

constexpr std::string_view kUnexpected =
    "An unexpected error occurred while processing the request";

sdk::SdkError message(std::string text) {
  return item_api::to_sdk_error(ItemApiError::of(ItemApiErrorKind::kMessage, std::move(text)));
}

// Keeps the cause for the host, for rate limits and an expired desktop session; other request
// failures get a fixed text instead.
sdk::SdkError environment_error(const k7::K7ClientError& e) {
  return item_api::to_sdk_error(item_api::item_api_error_of(e, ErrorContext::kEnvironment));
}

}  // namespace

OperationResult run_operation(FullClient& client, sdk::EnvironmentsGetVariablesParams&& p) {
  return environment_variables(client.item_api(), std::move(p));
}

OperationResult environment_variables(item_ops::ItemApiClient& api,
                                      sdk::EnvironmentsGetVariablesParams&& p) {
  QV_ASSIGN_OR_RETURN(SharedString environment_id, parse_object_id(p.environment_id));
  k7_routes::AuthenticatedSender& sender = api.sender();

  // The combined access holds the encrypted vault key that the unlock step below needs.
  const k7_routes::VaultAttribute attrs[] = {k7_routes::VaultAttribute::kCombinedAccess};
  auto vault = k7_routes::k7_get_vault_access(sender, environment_id.view(), attrs);
  if (!vault) {
    if (vault.error().is(k7::HttpStatusKind::kNotFound))
      return Err(message("Environment was not found"));
    if (vault.error().is(k7::HttpStatusKind::kRateLimited))
      return Err(environment_error(vault.error()));
    return Err(message(std::string(kUnexpected)));
  }
  // Checked before the items are listed, so the id of an ordinary vault never gets its items read
  // through this operation.
  if (vault->type != item_api::VaultTypeCode::kD)
    return Err(message("provided ID does not correspond to an Environment"));

  auto overviews = k7_routes::k7_get_vault_items_overviews(sender, environment_id.view());
  if (!overviews) return Err(message(std::string(kUnexpected)));
  sdk::GetEnvironmentVariablesResponse answer;
  // A missing list and an empty one count alike: the answer has no variables, and no key is
  // unlocked for it.
  if (!overviews->items || overviews->items->empty())
    return sdk::finish(sdk::Answer::kVariables, answer);
  // With two items nothing tells which one holds the variables, so neither is read.
  if (overviews->items->size() > 1)
    return Err(message("An unexpected error occurred as the Environment appears to be corrupted"));
  const SharedString item_id = overviews->items->front().uuid;

  // Looked at only once there is an item to decrypt; an empty Environment is answered without it.
  if (!vault->combined_access) return Err(message("combined access field is missing"));
  auto chain =
      item_ops::item_api_unlock_vault(vault->combined_access->enc_vault_key, environment_id, api);
  if (!chain) return Err(message("unlocking Environment: " + item_api::to_text(chain.error())));

  auto details =
      k7_routes::k7_get_vault_item_details(sender, environment_id.view(), item_id.view());
  if (!details) {
    if (details.error().is(k7::HttpStatusKind::kRateLimited) ||
        details.error().kind == K7ClientErrorKind::kDesktopSessionExpired)
      return Err(environment_error(details.error()));
    // The host has always seen this text with its typo.
    return Err(message("An unexpected error occured while fetching the Environment"));
  }
  // Anything but an active item is refused before its contents are decrypted.
  if (item_conversion::item_state_of(details->item.trashed) != model_item::ItemState::kActive)
    return Err(item_api::to_sdk_error(ItemApiError::of(ItemApiErrorKind::kItemNotActive)));
  QV_ASSIGN_OR_RETURN(model_item::ModelItem item,
                      converted(item_api::decrypt_vault_item(chain->keychain, environment_id.view(),
                                                             details->item)));

  // Sections are flattened in stored order: two sections with 2 and 3 fields give 5 variables.
  // Section names are dropped, and fields that share a title stay separate entries.
  for (const model_item::Section& section : item.details.sections) {
    for (const model_item::SectionField& field : section.fields) {
      // A field whose value has no text form is still listed, with its value left as constructed.
      std::optional<std::string> text = model_item::item_field_value_to_text(field.value);
      sdk::EnvironmentVariable& variable = answer.variables.emplace_back();
      variable.name = field.title;
      if (text) {
        variable.value = SecretString(std::string_view(*text));
        // The plain text was a second copy of a possibly secret value; the wipe covers the whole
        // capacity, not just the length.
        secure_wipe(text->data(), text->capacity());
      }
      // Follows the field's kind alone, so a masked variable still carries its full value in the
      // answer.
      variable.masked = field.value.kind == model_item::FieldKind::kConcealed;
    }
  }
  return sdk::finish(sdk::Answer::kVariables, answer);
}

}  // namespace qv::invocations
