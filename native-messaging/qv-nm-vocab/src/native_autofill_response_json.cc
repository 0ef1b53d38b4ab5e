// The descriptions of the native-autofill answer and its nested answers.
#include "qv/nm/json.h"

namespace {

using namespace qv::nm;  // NOLINT: the descriptions name every record
using qv::json::Adjacent;
using qv::json::Record;

template <class T>
Record<T> struct_variant(std::string_view type, std::string_view variant) {
  std::string name = std::string(type) + "::" + std::string(variant);
  return Record<T>(name).expecting("struct variant " + name).object_only();
}

template <class T>
Record<T> credentials(std::string_view type) {
  return struct_variant<T>(type, "Credentials")
      .field("username", &FillCredentials::username)
      .field("password", &FillCredentials::password);
}

template <class T>
Record<T> one_time_code(std::string_view type) {
  return struct_variant<T>(type, "OneTimeCode").field("code", &FillOneTimeCode::code);
}

// Nested answers name their unit variants capitalised ("QvhIsLocked").
template <class V, size_t N>
Adjacent<V> answer(std::string_view name, const std::string_view (&names)[N]) {
  return Adjacent<V>(name, names).capitalize_message_names();
}

}  // namespace

QV_JSON_DEFINE(GetFeatureFlagStatusAnyAccountResponse) {
  using R = GetFeatureFlagStatusAnyAccountResponse;
  return Record<R>("GetFeatureFlagStatusAnyAccountResponse").field("isEnabled", &R::is_enabled);
}
QV_JSON_DEFINE(NativeAutofillInlineUnlockResponse) {
  using R = NativeAutofillInlineUnlockResponse;
  return Record<R>("NativeAutofillInlineUnlockResponse").field("is_unlocked", &R::is_unlocked);
}
QV_JSON_DEFINE(NativeAutofillUsernameSuggestionsResponse) {
  using R = NativeAutofillUsernameSuggestionsResponse;
  return Record<R>("NativeAutofillUsernameSuggestionsResponse")
      .field("suggestions", &R::suggestions)
      .field("shouldPrefill", &R::should_prefill);
}
QV_JSON_DEFINE(ResourceBytes) {
  return struct_variant<ResourceBytes>("GetResourceResponse", "Success")
      .field("bytes", &ResourceBytes::bytes);
}
QV_JSON_DEFINE(GetResourceResponse) {
  static constexpr std::string_view kNames[] = {"success", "notFound"};
  return answer<GetResourceResponse>("GetResourceResponse", kNames);
}

QV_JSON_DEFINE(ItemCredentials) {
  return credentials<ItemCredentials>("NativeAutofillItemCredentialsResponse");
}
QV_JSON_DEFINE(ItemOneTimeCode) {
  return one_time_code<ItemOneTimeCode>("NativeAutofillItemCredentialsResponse");
}
QV_JSON_DEFINE(ConfirmFillCredentials) {
  return credentials<ConfirmFillCredentials>("NativeAutofillConfirmFillResponse");
}
QV_JSON_DEFINE(ConfirmFillOneTimeCode) {
  return one_time_code<ConfirmFillOneTimeCode>("NativeAutofillConfirmFillResponse");
}
QV_JSON_DEFINE(NativeAutofillItemCredentialsError) {
  return qv::json::UnitEnum<NativeAutofillItemCredentialsError>(
      "NativeAutofillItemCredentialsError", {"failedToFetchFillResponse"});
}
QV_JSON_DEFINE(NativeAutofillItemCredentialsResponse) {
  static constexpr std::string_view kNames[] = {"credentials", "needsConfirmation", "oneTimeCode",
                                                "error", "qvhIsLocked"};
  return answer<NativeAutofillItemCredentialsResponse>("NativeAutofillItemCredentialsResponse",
                                                       kNames);
}
QV_JSON_DEFINE(NativeAutofillConfirmFillResponse) {
  static constexpr std::string_view kNames[] = {"credentials", "oneTimeCode", "qvhIsLocked"};
  return answer<NativeAutofillConfirmFillResponse>("NativeAutofillConfirmFillResponse", kNames);
}

QV_JSON_DEFINE(NativeAutofillCollection) {
  using R = NativeAutofillCollection;
  return Record<R>("NativeAutofillCollection")
      .field("id", &R::id)
      .field("collectionType", &R::collection_type)
      .field("title", &R::title)
      .field("icon", &R::icon);
}
QV_JSON_DEFINE(NativeAutofillItemListSection) {
  using R = NativeAutofillItemListSection;
  return Record<R>("NativeAutofillItemListSection")
      .field("id", &R::id)
      .field("name", &R::name)
      .field("icon", &R::icon)
      .field("items", &R::items);
}
QV_JSON_DEFINE(NativeAutofillItems) {
  using R = NativeAutofillItems;
  return struct_variant<R>("NativeAutofillItemListResponse", "Items")
      .field("collections", &R::collections)
      .field("sections", &R::sections)
      .field("resolvedCollection", &R::resolved_collection);
}
QV_JSON_DEFINE(NativeAutofillItemListResponse) {
  static constexpr std::string_view kNames[] = {"aborted", "error", "items", "qvhIsLocked"};
  return answer<NativeAutofillItemListResponse>("NativeAutofillItemListResponse", kNames);
}

QV_JSON_DEFINE(NativeAutofillPasskeyRegisterResponse) {
  using R = NativeAutofillPasskeyRegisterResponse;
  return Record<R>("NativeAutofillPasskeyRegisterResponse")
      .field("itemSavingLocations", &R::item_saving_locations)
      .field("existingItems", &R::existing_items)
      .field("defaultExistingItem", &R::default_existing_item);
}
QV_JSON_DEFINE(SavedPasskeyCredential) {
  using R = SavedPasskeyCredential;
  return Record<R>("SavedPasskeyCredential")
      .field("clientDataHash", &R::client_data_hash)
      .field("credentialId", &R::credential_id)
      .field("relyingPartyIdentifier", &R::relying_party_identifier)
      .field("attestationObject", &R::attestation_object)
      .field("extensionOutput", &R::extension_output);
}
QV_JSON_DEFINE(NativeAutofillPasskeySaveResponse) {
  static constexpr std::string_view kNames[] = {"item", "error"};
  return answer<NativeAutofillPasskeySaveResponse>("NativeAutofillPasskeySaveResponse", kNames);
}

QV_JSON_DEFINE(AppleAuthenticatePasskeyPrfOutput) {
  using R = AppleAuthenticatePasskeyPrfOutput;
  return Record<R>("AppleAuthenticatePasskeyPrfOutput")
      .field("first", &R::first)
      .field("second", &R::second);
}
QV_JSON_DEFINE(AppleAuthenticatePasskeyExtensionOutput) {
  return Record<AppleAuthenticatePasskeyExtensionOutput>("AppleAuthenticatePasskeyExtensionOutput")
      .field("prf", &AppleAuthenticatePasskeyExtensionOutput::prf);
}
QV_JSON_DEFINE(AuthenticatedCredential) {
  using R = AuthenticatedCredential;
  return struct_variant<R>("NativeAutofillPasskeyAuthenticateResponse", "AuthenticatedCredential")
      .field("userHandle", &R::user_handle)
      .field("relyingPartyIdentifier", &R::relying_party_identifier)
      .field("signature", &R::signature)
      .field("clientDataHash", &R::client_data_hash)
      .field("authenticatorData", &R::authenticator_data)
      .field("credentialId", &R::credential_id)
      .field("extensionOutput", &R::extension_output);
}
QV_JSON_DEFINE(NativeAutofillPasskeyAuthenticateResponse) {
  static constexpr std::string_view kNames[] = {"authenticatedCredential", "error", "qvhIsLocked"};
  return answer<NativeAutofillPasskeyAuthenticateResponse>(
      "NativeAutofillPasskeyAuthenticateResponse", kNames);
}

QV_JSON_DEFINE(NmNativeAutofillResponse) {
  static constexpr std::string_view kNames[] = {"acknowledgeTelemetryEventRequest",
                                                "getFeatureFlagStatusAnyAccount",
                                                "getResource",
                                                "inlineUnlock",
                                                "itemCredentials",
                                                "itemList",
                                                "qvhIsLocked",
                                                "passkeyRegister",
                                                "passkeySave",
                                                "generatedPassword",
                                                "unsupportedClient",
                                                "usernameSuggestions",
                                                "passkeyAuthenticate",
                                                "confirmFill"};
  return answer<NmNativeAutofillResponse>("NmNativeAutofillResponse", kNames);
}
