#include "qv/sdk/invocation.h"

#include "qv/json/describe.h"
#include "qv/json/reader.h"

namespace qv::sdk {

namespace {

// The unauthenticated form as read: `parameters` only.
struct UnauthenticatedCall {
  UnauthenticatedInvocation parameters;
};
using InvocationForm = std::variant<AuthenticatedCall, UnauthenticatedCall>;

struct InvokeParameters {
  InvocationForm invocation;
};

}  // namespace

}  // namespace qv::sdk

namespace qv::json {

template <>
struct Description<sdk::ValidateSecretReferenceInvocation> {
  static const Record<sdk::ValidateSecretReferenceInvocation>& get() {
    using V = sdk::ValidateSecretReferenceInvocation;
    static const auto r =
        Record<V>("ValidateSecretReference")
            .field("secret_reference", &V::secret_reference)
            .expecting("struct variant UnauthenticatedInvocation::ValidateSecretReference")
            .object_only();
    return r;
  }
};

template <>
struct Description<sdk::GeneratePasswordInvocation> {
  static const Record<sdk::GeneratePasswordInvocation>& get() {
    using G = sdk::GeneratePasswordInvocation;
    static const auto r =
        Record<G>("GeneratePassword")
            .field("recipe", &G::recipe)
            .expecting("struct variant UnauthenticatedInvocation::GeneratePassword")
            .object_only();
    return r;
  }
};

template <>
struct Description<sdk::UnauthenticatedInvocation> {
  static const Adjacent<sdk::UnauthenticatedInvocation>& get() {
    static const auto a =
        Adjacent<sdk::UnauthenticatedInvocation>("UnauthenticatedInvocation",
                                                 {"ValidateSecretReference", "GeneratePassword"})
            .keys("name", "parameters")
            .tag_needs_null();
    return a;
  }
};

template <>
struct Description<sdk::AuthenticatedCall> {
  static const Record<sdk::AuthenticatedCall>& get() {
    using A = sdk::AuthenticatedCall;
    static const auto r = Record<A>("Authenticated")
                              .field("clientId", &A::client_id)
                              .field("parameters", &A::invocation)
                              .object_only();
    return r;
  }
};

template <>
struct Description<sdk::UnauthenticatedCall> {
  static const Record<sdk::UnauthenticatedCall>& get() {
    static const auto r = Record<sdk::UnauthenticatedCall>("Unauthenticated")
                              .field("parameters", &sdk::UnauthenticatedCall::parameters)
                              .object_only();
    return r;
  }
};

template <>
struct Description<sdk::InvocationForm> {
  static const Untagged<sdk::InvocationForm>& get() {
    static const Untagged<sdk::InvocationForm> u("Invocation");
    return u;
  }
};

template <>
struct Description<sdk::InvokeParameters> {
  static const Record<sdk::InvokeParameters>& get() {
    static const auto r = Record<sdk::InvokeParameters>("InvokeParameters")
                              .field("invocation", &sdk::InvokeParameters::invocation);
    return r;
  }
};

}  // namespace qv::json

namespace qv::sdk {

namespace {

Invocation to_invocation(InvocationForm&& form) {
  if (auto* a = std::get_if<AuthenticatedCall>(&form)) return Invocation{std::move(*a)};
  return Invocation{std::move(std::get<UnauthenticatedCall>(form).parameters)};
}

}  // namespace

json::Result<Invocation> read_invocation(const json::Value& value) {
  QV_ASSIGN_OR_RETURN(auto form, json::from_value<InvocationForm>(value));
  return to_invocation(std::move(form));
}

json::Result<Invocation> read_invoke_parameters(std::string_view text) {
  // The boundary has checked UTF-8 already.
  QV_ASSIGN_OR_RETURN(auto request,
                      json::from_json<InvokeParameters>(text, json::Reader::Utf8::kTrusted));
  return to_invocation(std::move(request.invocation));
}

}  // namespace qv::sdk
