// File: qv/sdk/invocation.h
//
// Reading of the request text of `invoke`: the envelope {"invocation": ...}
// (or a one-element array), the authenticated form (clientId + operation of
// 29) and the unauthenticated form (ValidateSecretReference or
// GeneratePassword with their records).
//
//   auto inv = qv::sdk::read_invoke_parameters(text);
//   if (!inv) answer(inv.error().to_string());   // message " at line L column C"
//   else if (auto* u = std::get_if<qv::sdk::UnauthenticatedInvocation>(&inv->form)) ...
//
// The tree of an authenticated operation's record borrows from `text`, which
// must outlive the result.
#pragma once

#include "qv/json/error.h"
#include "qv/json/value.h"
#include "qv/sdk/password_recipe.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace qv::sdk {

inline constexpr std::array<std::string_view, 29> kAuthenticatedOperationNames = {
    "SecretsResolve", "SecretsResolveAll", "ItemsGet", "ItemsGetAll", "ItemsCreate",
    "ItemsCreateAll", "ItemsPut", "ItemsDelete", "ItemsDeleteAll", "ItemsArchive",
    "ItemsList", "ItemsFilesAttach", "ItemsFilesRead", "ItemsFilesDelete",
    "ItemsFilesReplaceDocument", "ItemsSharesGetAccountPolicy", "ItemsSharesValidateRecipients",
    "ItemsSharesCreate", "VaultsList", "VaultsGetOverview", "VaultsGet",
    "VaultsGrantGroupPermissions", "VaultsUpdateGroupPermissions", "VaultsRevokeGroupPermissions",
    "GroupsGet", "VaultsCreate", "VaultsUpdate", "VaultsDelete", "EnvironmentsGetVariables"};

inline constexpr std::array<std::string_view, 2> kUnauthenticatedOperationNames = {
    "ValidateSecretReference", "GeneratePassword"};

// One of the 29 operations; its record is held as read (an object) for the
// dispatcher, which owns the per-operation readers.
struct AuthenticatedInvocation {
  uint8_t operation = 0;  // index into kAuthenticatedOperationNames
  json::Value parameters;
};

struct ValidateSecretReferenceInvocation {
  std::string secret_reference;
};
struct GeneratePasswordInvocation {
  PasswordRecipe recipe;
};
using UnauthenticatedInvocation =
    std::variant<ValidateSecretReferenceInvocation, GeneratePasswordInvocation>;

struct AuthenticatedCall {
  uint64_t client_id = 0;
  AuthenticatedInvocation invocation;
};

struct Invocation {
  std::variant<AuthenticatedCall, UnauthenticatedInvocation> form;
};

json::Result<Invocation> read_invoke_parameters(std::string_view text);

// Reads the buffered invocation value by trying both forms; the failure is the
// untagged-enum message without position.
json::Result<Invocation> read_invocation(const json::Value& value);

}  // namespace qv::sdk
