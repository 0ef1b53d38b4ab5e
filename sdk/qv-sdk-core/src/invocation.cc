#include "qv/sdk/invocation.h"

#include "qv/json/reader.h"
#include "tree_readers.h"

namespace qv::sdk {

namespace {

constexpr std::string_view kNoVariant = "data did not match any variant of untagged enum Invocation";

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

json::Error at_offset(json::Error e, std::string_view input, size_t index) {
  uint32_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < index && i < input.size(); ++i) {
    if (input[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  e.set_position(line, static_cast<uint32_t>(index - line_start));
  return e;
}

// Where a failure found after a member's value is reported: past the
// whitespace that follows and the closing bracket if it comes next (in an
// array also past a comma and the whitespace after it).
size_t after_value(std::string_view input, size_t i, bool in_array) {
  while (i < input.size() && is_ws(input[i])) ++i;
  if (i < input.size() && input[i] == (in_array ? ']' : '}')) return i + 1;
  if (in_array && i < input.size() && input[i] == ',') {
    ++i;
    while (i < input.size() && is_ws(input[i])) ++i;
  }
  return i;
}

const internal::NameTag& authenticated_names() {
  static const internal::NameTag names("AuthenticatedInvocation", kAuthenticatedOperationNames);
  return names;
}

const internal::NameTag& unauthenticated_names() {
  static const internal::NameTag names("UnauthenticatedInvocation", kUnauthenticatedOperationNames);
  return names;
}

json::Result<AuthenticatedInvocation> read_authenticated_operation(const json::Value& v) {
  QV_ASSIGN_OR_RETURN(auto tagged, internal::read_tagged(v, "name", authenticated_names()));
  // The per-operation records are the dispatcher's; every record is an object.
  if (!tagged.content->is_object())
    return tl::make_unexpected(json::invalid_type(json::describe(*tagged.content), "struct variant"));
  return AuthenticatedInvocation{static_cast<uint8_t>(tagged.index), *tagged.content};
}

using RecipeCodec = internal::TreeCodec<PasswordRecipe, &read_password_recipe>;

json::Result<UnauthenticatedInvocation> read_unauthenticated_operation(const json::Value& v) {
  QV_ASSIGN_OR_RETURN(auto tagged, internal::read_tagged(v, "name", unauthenticated_names()));
  if (tagged.index == 0) {
    static const auto record =
        json::Record<ValidateSecretReferenceInvocation>("ValidateSecretReference")
            .field("secret_reference", &ValidateSecretReferenceInvocation::secret_reference)
            .object_only();
    QV_ASSIGN_OR_RETURN(auto out, internal::read_record(record, *tagged.content));
    return UnauthenticatedInvocation(std::move(out));
  }
  static const auto record = json::Record<GeneratePasswordInvocation>("GeneratePassword")
                                 .field<RecipeCodec>("recipe", &GeneratePasswordInvocation::recipe)
                                 .object_only();
  QV_ASSIGN_OR_RETURN(auto out, internal::read_record(record, *tagged.content));
  return UnauthenticatedInvocation(std::move(out));
}

using AuthenticatedOperationCodec =
    internal::TreeCodec<AuthenticatedInvocation, &read_authenticated_operation>;
using UnauthenticatedOperationCodec =
    internal::TreeCodec<UnauthenticatedInvocation, &read_unauthenticated_operation>;

struct UnauthenticatedForm {
  UnauthenticatedInvocation operation;
};

json::Result<Invocation> read_authenticated_form(const json::Value& v) {
  static const auto record = json::Record<AuthenticatedCall>("Authenticated")
                                 .field("clientId", &AuthenticatedCall::client_id)
                                 .field<AuthenticatedOperationCodec>("parameters",
                                                                     &AuthenticatedCall::invocation)
                                 .object_only();
  QV_ASSIGN_OR_RETURN(auto call, internal::read_record(record, v));
  return Invocation{std::move(call)};
}

json::Result<Invocation> read_unauthenticated_form(const json::Value& v) {
  static const auto record =
      json::Record<UnauthenticatedForm>("Unauthenticated")
          .field<UnauthenticatedOperationCodec>("parameters", &UnauthenticatedForm::operation)
          .object_only();
  QV_ASSIGN_OR_RETURN(auto form, internal::read_record(record, v));
  return Invocation{std::move(form.operation)};
}

}  // namespace

json::Result<Invocation> read_invocation(const json::Value& value) {
  // Without a clientId member the authenticated form cannot read; skipping
  // the attempt saves building its failure.
  if (!value.is_object() || value.find("clientId") != nullptr) {
    if (auto a = read_authenticated_form(value)) return a;
  }
  if (auto u = read_unauthenticated_form(value)) return u;
  return tl::make_unexpected(json::Error::data(std::string(kNoVariant)));
}

// Kept on the stepwise reader: the failures of an invocation are placed by
// hand (past the member's value and what follows), not where a record from
// text would put them.
json::Result<Invocation> read_invoke_parameters(std::string_view text) {
  // The boundary has checked UTF-8 already.
  json::Reader r(text, json::Reader::Utf8::kTrusted);
  QV_ASSIGN_OR_RETURN(char c, r.peek_value());
  std::optional<Invocation> result;
  if (c == '{') {
    QV_TRY(r.begin_object());
    for (;;) {
      QV_ASSIGN_OR_RETURN(auto key, r.next_key());
      if (!key) break;
      if (*key != "invocation") {
        QV_TRY(r.skip_value());
        continue;
      }
      if (result)
        return tl::make_unexpected(
            at_offset(json::duplicate_field("invocation"), text, after_value(text, r.offset(), false)));
      QV_ASSIGN_OR_RETURN(json::Value v, r.read_value());
      auto inv = read_invocation(v);
      if (!inv)
        return tl::make_unexpected(at_offset(inv.error(), text, after_value(text, r.offset(), false)));
      result = std::move(*inv);
    }
    QV_TRY(r.end_object());
    if (!result) return tl::make_unexpected(r.with_position(json::missing_field("invocation")));
  } else if (c == '[') {
    QV_TRY(r.begin_array());
    QV_ASSIGN_OR_RETURN(bool more, r.next_element());
    if (!more) {
      QV_TRY(r.end_array());
      return tl::make_unexpected(
          r.with_position(json::invalid_length(0, "struct InvokeParameters with 1 element")));
    }
    QV_ASSIGN_OR_RETURN(json::Value v, r.read_value());
    auto inv = read_invocation(v);
    if (!inv) return tl::make_unexpected(at_offset(inv.error(), text, after_value(text, r.offset(), true)));
    result = std::move(*inv);
    QV_TRY(r.end_array());
  } else {
    return tl::make_unexpected(r.invalid_type_here("struct InvokeParameters"));
  }
  QV_TRY(r.finish());
  return std::move(*result);
}

}  // namespace qv::sdk
