// The JSON descriptions of the MCP server's records.
#include "mcp_json.h"

#include <string>

#include "qv/secret.h"

namespace {

using namespace qv::mcp;  // NOLINT: the descriptions name every record
using qv::Err;
using qv::json::Internal;
using qv::json::Mode;
using qv::json::Reader;
using qv::json::Record;
using qv::json::Status;
using qv::json::UnitEnum;
using qv::json::Value;
using qv::json::Writer;

// A variable's array form refuses extra elements with its own text, after
// the three members were read, so the list keeps a reader of its own; the
// object form and writing are the record's.
struct VariablesCodec {
  using Vars = std::vector<VariableInput>;
  // An object element goes straight to the record's codec; an array is taken by position as name,
  // value, concealed. The length is checked just before each member, not once up front, so a bad
  // member is reported before a missing one: ["A", 5] fails on the type of 5, while ["A", "x"]
  // fails with length 2.
  static qv::json::Status read_one(Value& v, Mode m, VariableInput& out) {
    if (!v.is_array()) return qv::json::Codec<VariableInput>::read(v, m, out);
    auto elements = v.elements();
    // Reports the real element count, so one lambda serves all three length checks.
    auto missing = [&] {
      return Err(qv::json::invalid_length(elements.size(), "struct VariableInput with 3 elements"));
    };
    if (elements.size() < 1) return missing();
    QV_TRY(qv::json::Codec<std::string>::read(elements[0], m, out.name));
    if (elements.size() < 2) return missing();
    QV_TRY(qv::json::Codec<std::string>::read(elements[1], m, out.value));
    if (elements.size() < 3) return missing();
    QV_TRY(qv::json::Codec<bool>::read(elements[2], m, out.concealed));
    // By now out is filled: ["A", "x", true, 1] stores all three members and then fails with
    // length 4. A caller must therefore treat out as holding a value even when an error comes
    // back.
    if (elements.size() > 3)
      return Err(qv::json::invalid_length(elements.size(), "fewer elements in array"));
    return {};
  }
  // Replaces what out held; an empty array gives an empty list. When an element fails, the ones
  // before it stay in out and the error goes up unchanged, so out is complete only on success.
  static qv::json::Status read(Value& v, Mode m, Vars& out) {
    if (!v.is_array()) return Err(qv::json::invalid_type(qv::json::describe(v), "a sequence"));
    out.clear();
    // With room for every element made first, push_back does not reallocate and move the strings
    // about during the loop.
    out.reserve(v.size());
    for (Value& e : v.elements()) {
      VariableInput var;
      // Each element is read into a local first, so a half-read one never enters the list.
      if (qv::json::Status s = read_one(e, m, var); !s) {
        // Its value, a secret, may be read already.
        qv::secure_wipe(var.value.data(), var.value.size());
        return s;
      }
      out.push_back(std::move(var));
    }
    return {};
  }
  // Buffers the value and passes it to the tree form above, so streamed and tree input meet the
  // same checks and the same error texts.
  static qv::json::Status read(qv::json::Reader& r, Vars& out) {
    return qv::json::read_buffered(r, Mode::kConsume,
                                   [&](Value& v, Mode m) { return read(v, m, out); });
  }
  // Hands over to the ordinary list codec, not to this struct, so there is no recursion and
  // elements are written by their record.
  static void write(qv::json::Writer& w, const Vars& v) { qv::json::Codec<Vars>::write(w, v); }
};

// The environment an authentication asks for: {"environment_uuid": ...}.
struct EnvironmentRef {
  // Exists so that the record has a member to point at; callers keep just the plain string.
  struct Ref {
    std::string environment_uuid;
  };
  // Built on the first call and shared by later reads; the language makes that initialization
  // thread-safe.
  static const Record<Ref>& record() {
    static const auto r =
        Record<Ref>("EnvironmentRef").field("environment_uuid", &Ref::environment_uuid);
    return r;
  }
  // out is assigned only after the whole object was read, so a failed read leaves it as it was.
  static Status read(Value& v, Mode m, std::string& out) {
    Ref ref;
    QV_TRY(record().read(v, m, ref));
    out = std::move(ref.environment_uuid);
    return {};
  }
  static Status read(Reader& r, std::string& out) {
    return qv::json::read_buffered(r, Mode::kInPlace,
                                   [&](Value& v, Mode m) { return read(v, m, out); });
  }
  // The key is spelled by hand and must stay equal to the one in record(), or the written form
  // could not be read back.
  static void write(Writer& w, const std::string& id) {
    w.begin_object();
    w.key("environment_uuid");
    w.string(id);
    w.end_object();
  }
};

// A payload record of an answer; its array form has exactly its fields.
template <class T>
Record<T> answer(std::string_view name) {
  // The one text is both the record's name and its expectation wording, so callers pass the full
  // phrase, such as "struct ListVariablesResponse", and then chain their fields.
  return Record<T>(name).expecting(name).exact_array();
}

}  // namespace

// ---- tool arguments ----

QV_JSON_DEFINE(VariableInput) {
  // VariablesCodec::read_one reads these same members by position. A field added here needs a step
  // there too, along with the count of 3 in its checks and message.
  return Record<VariableInput>("VariableInput")
      .field("name", &VariableInput::name)
      .field("value", &VariableInput::value)
      .field("concealed", &VariableInput::concealed);
}

QV_JSON_DEFINE(ListVariablesArgs) {
  return Record<ListVariablesArgs>("ListVariablesArgs")
      .field("accountId", &ListVariablesArgs::account_id)
      .field("environmentId", &ListVariablesArgs::environment_id);
}

QV_JSON_DEFINE(AppendVariablesArgs) {
  // Naming VariablesCodec on `variables` replaces the default list codec for this field; without
  // it read_one would not run and the array form would lose its own errors.
  return Record<AppendVariablesArgs>("AppendVariablesArgs")
      .field("accountId", &AppendVariablesArgs::account_id)
      .field("environmentId", &AppendVariablesArgs::environment_id)
      .field<VariablesCodec>("variables", &AppendVariablesArgs::variables);
}

QV_JSON_DEFINE(ListEnvironmentsArgs) {
  return Record<ListEnvironmentsArgs>("ListEnvironmentsArgs")
      .field("accountId", &ListEnvironmentsArgs::account_id);
}

QV_JSON_DEFINE(CreateEnvironmentArgs) {
  return Record<CreateEnvironmentArgs>("CreateEnvironmentArgs")
      .field("accountId", &CreateEnvironmentArgs::account_id)
      .field("environmentName", &CreateEnvironmentArgs::environment_name);
}

QV_JSON_DEFINE(RenameEnvironmentArgs) {
  return Record<RenameEnvironmentArgs>("RenameEnvironmentArgs")
      .field("accountId", &RenameEnvironmentArgs::account_id)
      .field("environmentId", &RenameEnvironmentArgs::environment_id)
      .field("environmentName", &RenameEnvironmentArgs::environment_name);
}

// ---- requests ----

QV_JSON_DEFINE(McpScope) {
  // The list holds names alone, so they pair with McpScope's enumerators by position: a new scope
  // goes in at the same place in both. scope_name() reads from this list as well.
  return UnitEnum<McpScope>(
      "McpScope",
      {"environments:list", "environments:create", "environments:list_variable_names",
       "environments:rename", "environments:update_secrets", "mounts:create", "mounts:list"});
}

QV_JSON_DEFINE(AuthenticateRequest) {
  return Record<AuthenticateRequest>("AuthenticateRequest")
      .field("requested_scopes", &AuthenticateRequest::requested_scopes);
}

QV_JSON_DEFINE(AuthenticateEnvironmentRequest) {
  using R = AuthenticateEnvironmentRequest;
  // The struct keeps the environment as a flat string, but the JSON nests it: "e1" is written as
  // "environment":{"environment_uuid":"e1"}. Keys here are in snake case, unlike the camel case of
  // the tool arguments.
  return Record<R>("AuthenticateEnvironmentRequest")
      .field("account_uuid", &R::account_uuid)
      .field<EnvironmentRef>("environment", &R::environment_uuid)
      .field("requested_scopes", &R::requested_scopes);
}

// This and the next four descriptions share one shape: the payload sits whole under `request`,
// beside the tag that McpRequest adds, as in {"type":"listEnvironments","request":{...}}.
QV_JSON_DEFINE(ListEnvironmentsRequest) {
  return Record<ListEnvironmentsRequest>("ListEnvironmentsRequest")
      .field("request", &ListEnvironmentsRequest::request);
}
QV_JSON_DEFINE(CreateEnvironmentRequest) {
  return Record<CreateEnvironmentRequest>("CreateEnvironmentRequest")
      .field("request", &CreateEnvironmentRequest::request);
}
QV_JSON_DEFINE(RenameEnvironmentRequest) {
  return Record<RenameEnvironmentRequest>("RenameEnvironmentRequest")
      .field("request", &RenameEnvironmentRequest::request);
}
QV_JSON_DEFINE(ListVariablesRequest) {
  return Record<ListVariablesRequest>("ListVariablesRequest")
      .field("request", &ListVariablesRequest::request);
}
QV_JSON_DEFINE(AppendVariablesRequest) {
  return Record<AppendVariablesRequest>("AppendVariablesRequest")
      .field("request", &AppendVariablesRequest::request);
}

QV_JSON_DEFINE(McpRequest) {
  // Position ties each name to its alternative of McpRequest, so the order must follow that type.
  // Static storage keeps the texts valid after this function returns.
  static constexpr std::string_view kNames[] = {
      "authenticate",      "authenticateEnvironment", "listEnvironments", "createEnvironment",
      "renameEnvironment", "listVariables",           "appendVariables"};
  return Internal<McpRequest>("McpRequest", "type", kNames);
}

// ---- answers ----

QV_JSON_DEFINE(EnvironmentSummary) {
  // Its array form is exact like that of the answer() records, but it sets no expectation text of
  // its own.
  return Record<EnvironmentSummary>("EnvironmentSummary")
      .exact_array()
      .field("environmentId", &EnvironmentSummary::environment_id)
      .field("name", &EnvironmentSummary::name);
}

QV_JSON_DEFINE(wire::Authenticated) {
  return answer<wire::Authenticated>("struct variant McpResponse::Authenticated")
      .field("account_uuid", &wire::Authenticated::account_uuid)
      .field("approved_scopes", &wire::Authenticated::approved_scopes);
}
QV_JSON_DEFINE(wire::EnvironmentAuthenticated) {
  return answer<wire::EnvironmentAuthenticated>(
             "struct variant McpResponse::EnvironmentAuthenticated")
      .field("approved_scopes", &wire::EnvironmentAuthenticated::approved_scopes);
}
QV_JSON_DEFINE(wire::ErrorAnswer) {
  return answer<wire::ErrorAnswer>("struct variant McpResponse::Error")
      .field("message", &wire::ErrorAnswer::message);
}
// From here on the payloads are worded as structs in their own right, no longer as variants of
// McpResponse.
QV_JSON_DEFINE(wire::ListEnvironments) {
  return answer<wire::ListEnvironments>("struct ListEnvironmentsResponse")
      .field("environments", &wire::ListEnvironments::environments);
}
QV_JSON_DEFINE(wire::CreateEnvironment) {
  return answer<wire::CreateEnvironment>("struct CreateEnvironmentResponse")
      .field("environmentId", &wire::CreateEnvironment::environment_id);
}
// Carries names only; there is no field through which a variable's value could come back.
QV_JSON_DEFINE(wire::ListVariables) {
  return answer<wire::ListVariables>("struct ListVariablesResponse")
      .field("variableNames", &wire::ListVariables::variable_names);
}

QV_JSON_DEFINE(wire::Answer) {
  // Must keep the order of wire::Answer's alternatives and of McpResponseKind: index 2,
  // "authenticated", is read as Authenticated, and index 9, "error", as ErrorAnswer. A name moved
  // alone would pair a tag with the wrong payload.
  static constexpr std::string_view kNames[] = {"accountNotFound",
                                                "appError",
                                                "authenticated",
                                                "environmentAuthenticated",
                                                "denied",
                                                "disabledByPolicy",
                                                "featureFlagDisabled",
                                                "networkFailure",
                                                "nothing",
                                                "error",
                                                "listEnvironments",
                                                "createEnvironment",
                                                "renameEnvironment",
                                                "listVariables",
                                                "appendVariables"};
  return Internal<wire::Answer>("McpResponse", "type", kNames).array_form().names_only();
}

namespace qv::mcp {

// Takes the text from the JSON description, so the name shown and the name on the wire cannot
// drift apart.
std::string_view scope_name(McpScope scope) {
  return json::Description<McpScope>::get().name(scope);
}

// Uses the enumerator's number as an index into the answer names, which holds only while
// McpResponseKind counts up from 0 in their order. The range is not checked here.
std::string_view response_tag(McpResponseKind kind) {
  return json::Description<wire::Answer>::get().name(static_cast<size_t>(kind));
}

}  // namespace qv::mcp
