// File: qv/nm/native_autofill.h
//
// `NmNativeAutofillRequest`: the request of the invocation `NmNativeAutofill`
// (11 variants, adjacently tagged under "type" and "content"), with the
// records that exist only as its contents. Descriptions in qv/nm/json.h.
//
//   NmNativeAutofillRequest r = std::string("favicon");   // getResource
//   qv::json::to_json(r);   // {"type":"getResource","content":"favicon"}
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "qv/nm/autofill.h"
#include "qv/nm/identity.h"
#include "qv/nm/page.h"
#include "qv/nm/telemetry.h"
#include "qv/result.h"

namespace qv::nm {

struct NativeAutofillItemCredentialsRequest {
  ItemSpecifier item_specifier;
  std::optional<std::string> service_identifier;
  bool is_one_time_code_request = false;
  friend bool operator==(const NativeAutofillItemCredentialsRequest&,
                         const NativeAutofillItemCredentialsRequest&) = default;
};

struct NativeAutofillConfirmFillRequest {
  ItemSpecifier item_specifier;
  std::optional<std::string> service_identifier;
  bool is_one_time_code_request = false;
  bool always_fill = false;
  friend bool operator==(const NativeAutofillConfirmFillRequest&,
                         const NativeAutofillConfirmFillRequest&) = default;
};

struct GetFeatureFlagStatusAnyAccountRequest {
  std::string flag_name;
  friend bool operator==(const GetFeatureFlagStatusAnyAccountRequest&,
                         const GetFeatureFlagStatusAnyAccountRequest&) = default;
};

struct NativeAutofillPasskeyRegisterRequest {
  PasskeyRawData raw_data;
  friend bool operator==(const NativeAutofillPasskeyRegisterRequest&,
                         const NativeAutofillPasskeyRegisterRequest&) = default;
};

// Where a passkey is saved: a new item in a vault, or an existing item.
using NativeAutofillPasskeySaveType = std::variant<VaultSpecifier, ItemSpecifier>;

struct NativeAutofillPasskeySaveRequest {
  PasskeyRawData raw_data;
  NativeAutofillPasskeySaveType save_type;
  friend bool operator==(const NativeAutofillPasskeySaveRequest&,
                         const NativeAutofillPasskeySaveRequest&) = default;
};

struct AppleAuthenticatePasskeyRequest {
  ItemSpecifier serialized_id;
  std::string relying_party_identifier;
  ByteString client_data_hash;
  UserVerificationPreference user_verification = UserVerificationPreference::kRequired;
  AppleAuthenticatePasskeyExtensionInput extension_input;
  bool did_unlock = false;
  friend bool operator==(const AppleAuthenticatePasskeyRequest&,
                         const AppleAuthenticatePasskeyRequest&) = default;
};

// The requests without content.
struct NativeAutofillInlineUnlockRequest : Unit {};
struct NativeAutofillGeneratedPasswordRequest : Unit {};
struct NativeAutofillUsernameSuggestionsRequest : Unit {};

// Alternatives in declaration order.
using NmNativeAutofillRequest =
    std::variant<NativeAutofillInlineUnlockRequest,         //  0 inlineUnlock
                 NativeAutofillItemCredentialsRequest,      //  1 itemCredentials
                 GetFeatureFlagStatusAnyAccountRequest,     //  2 getFeatureFlagStatusAnyAccount
                 std::string,                               //  3 getResource
                 NativeAutofillPasskeyRegisterRequest,      //  4 passkeyRegister
                 NativeAutofillPasskeySaveRequest,          //  5 passkeySave
                 NativeAutofillGeneratedPasswordRequest,    //  6 generatedPassword
                 NativeAutofillUsernameSuggestionsRequest,  //  7 usernameSuggestions
                 AppleAuthenticatePasskeyRequest,           //  8 passkeyAuthenticate
                 NativeAutofillConfirmFillRequest,          //  9 confirmFill
                 TelemetryEventRequest>;                    // 10 telemetryEvent

}  // namespace qv::nm
