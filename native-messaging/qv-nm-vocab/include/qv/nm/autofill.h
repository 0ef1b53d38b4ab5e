// File: qv/nm/autofill.h
//
// Records of the native-autofill and passkey messages: where a passkey or
// item can be saved, item list entries, and the WebAuthn registration data
// with its `prf` extension. Byte strings travel as arrays of 0..255.
// Descriptions in qv/nm/json.h.
//
//   auto raw = qv::json::from_value<qv::nm::PasskeyRawData>(tree);
//   raw->uv_preference == qv::nm::UserVerificationPreference::kPreferred;
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qv/nm/icon.h"
#include "qv/nm/identity.h"

namespace qv::nm {

using ByteString = std::vector<std::uint8_t>;

struct ItemSavingLocation {
  SharedStr account_uuid;
  std::string account_display_name;
  Icon account_icon;
  SharedStr vault_uuid;
  std::string vault_display_name;
  Icon vault_icon;
  friend bool operator==(const ItemSavingLocation&, const ItemSavingLocation&) = default;
};

struct NativeAutofillItemOverview {
  std::string id;
  ItemSpecifier item_specifier;
  std::string title;
  std::string subtitle;
  Icon icon;
  bool has_passkey = false;
  bool has_one_time_code = false;
  friend bool operator==(const NativeAutofillItemOverview&,
                         const NativeAutofillItemOverview&) = default;
};

struct NativeAutofillExistingPasskeyVault {
  ItemSavingLocation location;
  std::vector<NativeAutofillItemOverview> items;
  friend bool operator==(const NativeAutofillExistingPasskeyVault&,
                         const NativeAutofillExistingPasskeyVault&) = default;
};

enum class NativeAutofillCollectionType : std::uint8_t {
  kAccount,
  kLockedAccount,
  kVaultCollection
};

enum class UserVerificationPreference : std::uint8_t { kRequired, kPreferred, kDiscouraged };

struct PasskeyExtensionPrfInputValues {
  ByteString first;
  std::optional<ByteString> second;
  friend bool operator==(const PasskeyExtensionPrfInputValues&,
                         const PasskeyExtensionPrfInputValues&) = default;
};

// Inputs by credential id, in the order first received; a repeated id keeps
// its first place and its last value, so a frame written back is the same
// for the same input.
using PrfInputsByCredential = std::vector<std::pair<std::string, PasskeyExtensionPrfInputValues>>;

struct AppleRegisterPasskeyExtensionPrfInput {
  std::optional<PasskeyExtensionPrfInputValues> input_values;
  bool should_check_for_support = false;
  friend bool operator==(const AppleRegisterPasskeyExtensionPrfInput&,
                         const AppleRegisterPasskeyExtensionPrfInput&) = default;
};
struct AppleAuthenticatePasskeyExtensionPrfInput {
  std::optional<PasskeyExtensionPrfInputValues> input_values;
  std::optional<PrfInputsByCredential> per_credential_input_values;
  friend bool operator==(const AppleAuthenticatePasskeyExtensionPrfInput&,
                         const AppleAuthenticatePasskeyExtensionPrfInput&) = default;
};
struct AppleRegisterPasskeyExtensionPrfOutput {
  bool is_supported = false;
  std::optional<ByteString> first;
  std::optional<ByteString> second;
  friend bool operator==(const AppleRegisterPasskeyExtensionPrfOutput&,
                         const AppleRegisterPasskeyExtensionPrfOutput&) = default;
};

struct AppleRegisterPasskeyExtensionInput {
  std::optional<AppleRegisterPasskeyExtensionPrfInput> prf;
  friend bool operator==(const AppleRegisterPasskeyExtensionInput&,
                         const AppleRegisterPasskeyExtensionInput&) = default;
};
struct AppleAuthenticatePasskeyExtensionInput {
  std::optional<AppleAuthenticatePasskeyExtensionPrfInput> prf;
  friend bool operator==(const AppleAuthenticatePasskeyExtensionInput&,
                         const AppleAuthenticatePasskeyExtensionInput&) = default;
};
struct AppleRegisterPasskeyExtensionOutput {
  std::optional<AppleRegisterPasskeyExtensionPrfOutput> prf;
  friend bool operator==(const AppleRegisterPasskeyExtensionOutput&,
                         const AppleRegisterPasskeyExtensionOutput&) = default;
};

// WebAuthn registration parameters.
struct PasskeyRawData {
  std::string relying_party_identifier;
  ByteString client_data_hash;
  ByteString user_handle;
  std::string user_name;
  std::vector<std::int64_t> algorithms;  // COSE algorithm identifiers
  UserVerificationPreference uv_preference = UserVerificationPreference::kRequired;
  AppleRegisterPasskeyExtensionInput extension_input;
  friend bool operator==(const PasskeyRawData&, const PasskeyRawData&) = default;
};

}  // namespace qv::nm
