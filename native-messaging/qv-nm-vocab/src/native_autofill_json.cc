// The descriptions of the native-autofill request and its own records.
#include "qv/nm/json.h"

namespace {

using namespace qv::nm;  // NOLINT: the descriptions name every record
using qv::json::Adjacent;
using qv::json::Record;

}  // namespace

QV_JSON_DEFINE(NativeAutofillItemCredentialsRequest) {
  using R = NativeAutofillItemCredentialsRequest;
  return Record<R>("NativeAutofillItemCredentialsRequest")
      .field("itemSpecifier", &R::item_specifier)
      .field("serviceIdentifier", &R::service_identifier)
      .field("isOneTimeCodeRequest", &R::is_one_time_code_request);
}

QV_JSON_DEFINE(NativeAutofillConfirmFillRequest) {
  using R = NativeAutofillConfirmFillRequest;
  return Record<R>("NativeAutofillConfirmFillRequest")
      .field("itemSpecifier", &R::item_specifier)
      .field("serviceIdentifier", &R::service_identifier)
      .field("isOneTimeCodeRequest", &R::is_one_time_code_request)
      .field("alwaysFill", &R::always_fill);
}

QV_JSON_DEFINE(GetFeatureFlagStatusAnyAccountRequest) {
  using R = GetFeatureFlagStatusAnyAccountRequest;
  return Record<R>("GetFeatureFlagStatusAnyAccountRequest").field("flagName", &R::flag_name);
}

QV_JSON_DEFINE(NativeAutofillPasskeyRegisterRequest) {
  using R = NativeAutofillPasskeyRegisterRequest;
  return Record<R>("NativeAutofillPasskeyRegisterRequest").field("rawData", &R::raw_data);
}

QV_JSON_DEFINE(NativeAutofillPasskeySaveType) {
  static constexpr std::string_view kNames[] = {"newItem", "updateExistingItem"};
  return Adjacent<NativeAutofillPasskeySaveType>("NativeAutofillPasskeySaveType", kNames);
}

QV_JSON_DEFINE(NativeAutofillPasskeySaveRequest) {
  using R = NativeAutofillPasskeySaveRequest;
  return Record<R>("NativeAutofillPasskeySaveRequest")
      .field("rawData", &R::raw_data)
      .field("saveType", &R::save_type);
}

QV_JSON_DEFINE(AppleAuthenticatePasskeyRequest) {
  using R = AppleAuthenticatePasskeyRequest;
  return Record<R>("AppleAuthenticatePasskeyRequest")
      .field("serializedId", &R::serialized_id)
      .field("relyingPartyIdentifier", &R::relying_party_identifier)
      .field("clientDataHash", &R::client_data_hash)
      .field("userVerification", &R::user_verification)
      .field("extensionInput", &R::extension_input)
      .field("didUnlock", &R::did_unlock);
}

QV_JSON_DEFINE(NmNativeAutofillRequest) {
  static constexpr std::string_view kNames[] = {
      "inlineUnlock",      "itemCredentials",     "getFeatureFlagStatusAnyAccount",
      "getResource",       "passkeyRegister",     "passkeySave",
      "generatedPassword", "usernameSuggestions", "passkeyAuthenticate",
      "confirmFill",       "telemetryEvent"};
  // Unit-variant texts name the variant capitalised ("InlineUnlock").
  return Adjacent<NmNativeAutofillRequest>("NmNativeAutofillRequest", kNames)
      .capitalize_message_names();
}
