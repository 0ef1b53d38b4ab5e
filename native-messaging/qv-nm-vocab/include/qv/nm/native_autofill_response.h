// File: qv/nm/native_autofill_response.h
//
// `NmNativeAutofillResponse`: the desktop application's answer to a native-
// autofill request (14 variants, adjacently tagged under "type" and
// "content"), with the nested answers and records that occur only there.
// Credentials, one-time codes and generated passwords are relayed unchanged:
// each is kept as its JSON text (json::StringText, wiped when released).
// Descriptions in qv/nm/json.h.
//
//   NmNativeAutofillResponse r = GetFeatureFlagStatusAnyAccountResponse{true};
//   qv::json::to_json(r);
//   // {"type":"getFeatureFlagStatusAnyAccount","content":{"isEnabled":true}}
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qv/json/string_text.h"
#include "qv/nm/autofill.h"
#include "qv/nm/icon.h"
#include "qv/nm/identity.h"
#include "qv/result.h"

namespace qv::nm {

struct GetFeatureFlagStatusAnyAccountResponse {
  bool is_enabled = false;
  friend bool operator==(const GetFeatureFlagStatusAnyAccountResponse&,
                         const GetFeatureFlagStatusAnyAccountResponse&) = default;
};

struct NativeAutofillInlineUnlockResponse {
  bool is_unlocked = false;
  friend bool operator==(const NativeAutofillInlineUnlockResponse&,
                         const NativeAutofillInlineUnlockResponse&) = default;
};

struct NativeAutofillUsernameSuggestionsResponse {
  std::vector<std::string> suggestions;
  bool should_prefill = false;
  friend bool operator==(const NativeAutofillUsernameSuggestionsResponse&,
                         const NativeAutofillUsernameSuggestionsResponse&) = default;
};

struct ResourceBytes {
  ByteString bytes;
  friend bool operator==(const ResourceBytes&, const ResourceBytes&) = default;
};
// Alternatives: success, notFound.
struct ResourceNotFound : Unit {};
using GetResourceResponse = std::variant<ResourceBytes, ResourceNotFound>;

struct FillCredentials {
  json::StringText username;
  json::StringText password;
  friend bool operator==(const FillCredentials&, const FillCredentials&) = default;
};
struct FillOneTimeCode {
  json::StringText code;
  friend bool operator==(const FillOneTimeCode&, const FillOneTimeCode&) = default;
};
// One type per answer, so that each has its own name in messages.
struct ItemCredentials : FillCredentials {};
struct ItemOneTimeCode : FillOneTimeCode {};
struct ConfirmFillCredentials : FillCredentials {};
struct ConfirmFillOneTimeCode : FillOneTimeCode {};

enum class NativeAutofillItemCredentialsError : std::uint8_t { kFailedToFetchFillResponse };

// Alternatives: credentials, needsConfirmation, oneTimeCode, error, qvhIsLocked.
struct ItemCredentialsNeedConfirmation : Unit {};
struct ItemCredentialsQvhLocked : Unit {};
using NativeAutofillItemCredentialsResponse =
    std::variant<ItemCredentials, ItemCredentialsNeedConfirmation, ItemOneTimeCode,
                 NativeAutofillItemCredentialsError, ItemCredentialsQvhLocked>;
// Alternatives: credentials, oneTimeCode, qvhIsLocked.
struct ConfirmFillQvhLocked : Unit {};
using NativeAutofillConfirmFillResponse =
    std::variant<ConfirmFillCredentials, ConfirmFillOneTimeCode, ConfirmFillQvhLocked>;

struct NativeAutofillCollection {
  SharedStr id;
  NativeAutofillCollectionType collection_type = NativeAutofillCollectionType::kAccount;
  std::string title;
  Icon icon;
  friend bool operator==(const NativeAutofillCollection&,
                         const NativeAutofillCollection&) = default;
};

struct NativeAutofillItemListSection {
  std::uint32_t id = 0;
  std::string name;
  std::optional<Icon> icon;
  std::vector<NativeAutofillItemOverview> items;
  friend bool operator==(const NativeAutofillItemListSection&,
                         const NativeAutofillItemListSection&) = default;
};

struct NativeAutofillItems {
  std::vector<NativeAutofillCollection> collections;
  std::vector<NativeAutofillItemListSection> sections;
  SharedStr resolved_collection;
  friend bool operator==(const NativeAutofillItems&, const NativeAutofillItems&) = default;
};
// Alternatives: aborted, error, items, qvhIsLocked.
struct ItemListAborted : Unit {};
struct ItemListError : Unit {};
struct ItemListQvhLocked : Unit {};
using NativeAutofillItemListResponse =
    std::variant<ItemListAborted, ItemListError, NativeAutofillItems, ItemListQvhLocked>;

struct NativeAutofillPasskeyRegisterResponse {
  std::vector<ItemSavingLocation> item_saving_locations;
  std::vector<NativeAutofillExistingPasskeyVault> existing_items;
  std::optional<ItemSpecifier> default_existing_item;
  friend bool operator==(const NativeAutofillPasskeyRegisterResponse&,
                         const NativeAutofillPasskeyRegisterResponse&) = default;
};

struct SavedPasskeyCredential {
  ByteString client_data_hash;
  ByteString credential_id;
  std::optional<std::string> relying_party_identifier;
  ByteString attestation_object;
  AppleRegisterPasskeyExtensionOutput extension_output;
  friend bool operator==(const SavedPasskeyCredential&, const SavedPasskeyCredential&) = default;
};
// Alternatives: item, error.
using NativeAutofillPasskeySaveResponse = std::variant<SavedPasskeyCredential, std::string>;

struct AppleAuthenticatePasskeyPrfOutput {
  ByteString first;
  std::optional<ByteString> second;
  friend bool operator==(const AppleAuthenticatePasskeyPrfOutput&,
                         const AppleAuthenticatePasskeyPrfOutput&) = default;
};
struct AppleAuthenticatePasskeyExtensionOutput {
  std::optional<AppleAuthenticatePasskeyPrfOutput> prf;
  friend bool operator==(const AppleAuthenticatePasskeyExtensionOutput&,
                         const AppleAuthenticatePasskeyExtensionOutput&) = default;
};
struct AuthenticatedCredential {
  ByteString user_handle;
  std::string relying_party_identifier;
  ByteString signature;
  ByteString client_data_hash;
  ByteString authenticator_data;
  ByteString credential_id;
  AppleAuthenticatePasskeyExtensionOutput extension_output;
  friend bool operator==(const AuthenticatedCredential&, const AuthenticatedCredential&) = default;
};
// Alternatives: authenticatedCredential, error, qvhIsLocked.
struct PasskeyAuthenticateQvhLocked : Unit {};
using NativeAutofillPasskeyAuthenticateResponse =
    std::variant<AuthenticatedCredential, std::string, PasskeyAuthenticateQvhLocked>;

// The answers without content.
struct NativeAutofillTelemetryAcknowledged : Unit {};
struct NativeAutofillQvhLocked : Unit {};
struct NativeAutofillUnsupportedClient : Unit {};

// Alternatives in declaration order.
using NmNativeAutofillResponse =
    std::variant<NativeAutofillTelemetryAcknowledged,        //  0 acknowledgeTelemetryEventRequest
                 GetFeatureFlagStatusAnyAccountResponse,     //  1 getFeatureFlagStatusAnyAccount
                 GetResourceResponse,                        //  2 getResource
                 NativeAutofillInlineUnlockResponse,         //  3 inlineUnlock
                 NativeAutofillItemCredentialsResponse,      //  4 itemCredentials
                 NativeAutofillItemListResponse,             //  5 itemList
                 NativeAutofillQvhLocked,                    //  6 qvhIsLocked
                 NativeAutofillPasskeyRegisterResponse,      //  7 passkeyRegister
                 NativeAutofillPasskeySaveResponse,          //  8 passkeySave
                 json::StringText,                           //  9 generatedPassword
                 NativeAutofillUnsupportedClient,            // 10 unsupportedClient
                 NativeAutofillUsernameSuggestionsResponse,  // 11 usernameSuggestions
                 NativeAutofillPasskeyAuthenticateResponse,  // 12 passkeyAuthenticate
                 NativeAutofillConfirmFillResponse>;         // 13 confirmFill

}  // namespace qv::nm
