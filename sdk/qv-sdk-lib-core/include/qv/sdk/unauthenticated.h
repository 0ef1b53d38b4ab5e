// File: qv/sdk/unauthenticated.h
//
// The two operations that need no client.
//
//   auto answer = qv::sdk::handle_unauthenticated_invocation(op);
//   // ValidateSecretReference: "" ; GeneratePassword: {"password":"..."}
//
// The password answer is secret: callers wipe it after handing it on.
#pragma once

#include "qv/result.h"
#include "qv/sdk/invocation.h"
#include "qv/sdk/sdk_error.h"

#include <string>

namespace qv::sdk {

Result<std::string, SdkError> handle_unauthenticated_invocation(
    const UnauthenticatedInvocation& op);

// The size check of a recipe: none, or its one message.
std::optional<std::string> check_password_recipe(const PasswordRecipe& recipe);

}  // namespace qv::sdk
