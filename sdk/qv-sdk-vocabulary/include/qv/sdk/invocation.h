// File: qv/sdk/invocation.h
//
// Reading of the request text of `invoke`: the envelope {"invocation": ...}
// (or a one-element array), the authenticated form (clientId + one of the 29
// operations with its parameter record, operations.h) and the
// unauthenticated form (ValidateSecretReference or GeneratePassword with
// their records). Every record is read before anything runs: a malformed
// parameter fails the whole request, whatever the client id.
//
//   auto inv = qv::sdk::read_invoke_parameters(text);
//   if (!inv) answer(inv.error().to_string());   // message " at line L column C"
//   else if (auto* u = std::get_if<qv::sdk::UnauthenticatedInvocation>(&inv->form)) ...
#pragma once

#include "qv/json/error.h"
#include "qv/json/value.h"
#include "qv/sdk/operations.h"
#include "qv/sdk/password_recipe.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace qv::sdk {

inline constexpr std::array<std::string_view, 2> kUnauthenticatedOperationNames = {
    "ValidateSecretReference", "GeneratePassword"};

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
