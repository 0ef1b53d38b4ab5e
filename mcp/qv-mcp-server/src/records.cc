#include "qv/mcp/records.h"

#include <array>
#include <bitset>
#include <optional>
#include <span>

#include "qv/json/reader.h"
#include "qv/json/writer.h"

namespace qv::mcp {
namespace {

using json::Error;
using json::Value;

constexpr std::array<std::string_view, 7> kScopeNames = {
    "environments:list",          "environments:create", "environments:list_variable_names",
    "environments:rename",        "environments:update_secrets",
    "mounts:create",              "mounts:list",
};

constexpr std::array<std::string_view, 15> kResponseTags = {
    "accountNotFound",  "appError",          "authenticated",     "environmentAuthenticated",
    "denied",           "disabledByPolicy",  "featureFlagDisabled", "networkFailure",
    "nothing",          "error",             "listEnvironments",  "createEnvironment",
    "renameEnvironment", "listVariables",    "appendVariables",
};

// ---- writing ----

void write_scopes(json::Writer& w, const std::vector<McpScope>& scopes) {
  w.begin_array();
  for (McpScope s : scopes) w.string(scope_name(s));
  w.end_array();
}

struct RequestWriter {
  json::Writer& w;
  void tag(std::string_view t) {
    w.key("type");
    w.string(t);
  }
  void operator()(const AuthenticateRequest& r) {
    tag("authenticate");
    w.key("requested_scopes");
    write_scopes(w, r.requested_scopes);
  }
  void operator()(const AuthenticateEnvironmentRequest& r) {
    tag("authenticateEnvironment");
    w.key("account_uuid");
    w.string(r.account_uuid.view());
    w.key("environment");
    w.begin_object();
    w.key("environment_uuid");
    w.string(r.environment_uuid);
    w.end_object();
    w.key("requested_scopes");
    write_scopes(w, r.requested_scopes);
  }
  void operator()(const ListEnvironmentsRequest& r) {
    tag("listEnvironments");
    begin_request(r.request.account_id);
    w.end_object();
  }
  void operator()(const CreateEnvironmentRequest& r) {
    tag("createEnvironment");
    begin_request(r.request.account_id);
    w.key("environmentName");
    w.string(r.request.environment_name);
    w.end_object();
  }
  void operator()(const RenameEnvironmentRequest& r) {
    tag("renameEnvironment");
    begin_request(r.request.account_id);
    w.key("environmentId");
    w.string(r.request.environment_id.view());
    w.key("environmentName");
    w.string(r.request.environment_name);
    w.end_object();
  }
  void operator()(const ListVariablesRequest& r) {
    tag("listVariables");
    begin_request(r.request.account_id);
    w.key("environmentId");
    w.string(r.request.environment_id.view());
    w.end_object();
  }
  void operator()(const AppendVariablesRequest& r) {
    tag("appendVariables");
    begin_request(r.request.account_id);
    w.key("environmentId");
    w.string(r.request.environment_id.view());
    w.key("variables");
    w.begin_array();
    for (const VariableInput& v : r.request.variables) {
      w.begin_object();
      w.key("name");
      w.string(v.name);
      w.key("value");
      w.string(v.value);
      w.key("concealed");
      w.boolean(v.concealed);
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  void begin_request(const SharedString& account_id) {
    w.key("request");
    w.begin_object();
    w.key("accountId");
    w.string(account_id.view());
  }
};

// ---- reading ----

json::Result<std::string> read_string(const Value& v) {
  if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "a string"));
  return std::string(v.as_string());
}

std::optional<McpScope> scope_by_name(std::string_view name) {
  for (size_t i = 0; i < kScopeNames.size(); ++i)
    if (kScopeNames[i] == name) return static_cast<McpScope>(i);
  return std::nullopt;
}

json::Result<McpScope> read_scope(const Value& v) {
  std::string_view name;
  if (v.is_string()) {
    name = v.as_string();
  } else if (v.is_object() && v.size() == 1) {
    const json::Member& m = v.members()[0];
    const bool unit = m.value.is_null() || (m.value.is_object() && m.value.size() == 0);
    if (!unit) return Err(json::invalid_type(json::describe(m.value), "unit variant"));
    name = m.key();
  } else {
    return Err(json::invalid_type(json::describe(v), "enum McpScope"));
  }
  if (auto s = scope_by_name(name)) return *s;
  return Err(json::unknown_variant(name, kScopeNames.data(), kScopeNames.size()));
}

json::Result<std::vector<McpScope>> read_scopes(const Value& v) {
  if (!v.is_array()) return Err(json::invalid_type(json::describe(v), "a sequence"));
  std::vector<McpScope> out;
  out.reserve(v.size());
  for (const Value& e : v.elements()) {
    QV_ASSIGN_OR_RETURN(McpScope s, read_scope(e));
    out.push_back(s);
  }
  return out;
}

json::Result<std::vector<std::string>> read_strings(const Value& v) {
  if (!v.is_array()) return Err(json::invalid_type(json::describe(v), "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const Value& e : v.elements()) {
    QV_ASSIGN_OR_RETURN(std::string s, read_string(e));
    out.push_back(std::move(s));
  }
  return out;
}

// A record's members, from the members of an object (others ignored, a
// repeated one refused, the first absent one reported) or from the elements
// of an array (exactly as many as the record has).
template <size_t N, class ReadField>
json::Status read_members(std::span<const json::Member* const> members,
                          const std::array<std::string_view, N>& keys, ReadField&& read) {
  std::bitset<N> seen;
  for (const json::Member* m : members) {
    for (size_t i = 0; i < N; ++i) {
      if (m->key() != keys[i]) continue;
      if (seen.test(i)) return Err(json::duplicate_field(keys[i]));
      QV_TRY(read(i, m->value));
      seen.set(i);
      break;
    }
  }
  for (size_t i = 0; i < N; ++i)
    if (!seen.test(i)) return Err(json::missing_field(keys[i]));
  return {};
}

template <size_t N, class ReadField>
json::Status read_elements(std::span<const Value> elements, std::string_view what,
                           const std::array<std::string_view, N>& /*keys*/, ReadField&& read) {
  if (elements.size() != N)
    return Err(json::invalid_length(elements.size(), what));
  for (size_t i = 0; i < N; ++i) QV_TRY(read(i, elements[i]));
  return {};
}

// The kept parts of an answer: object members other than the tag, or the
// array elements after it.
struct Kept {
  bool array_form = false;
  std::vector<const json::Member*> members;
  std::span<const Value> elements;
};

template <size_t N, class ReadField>
json::Status read_kept(const Kept& kept, std::string_view what,
                       const std::array<std::string_view, N>& keys, ReadField&& read) {
  if (kept.array_form) return read_elements(kept.elements, what, keys, read);
  return read_members(kept.members, keys, read);
}

json::Result<EnvironmentSummary> read_summary(const Value& v) {
  EnvironmentSummary out;
  static constexpr std::array<std::string_view, 2> kKeys = {"environmentId", "name"};
  auto read = [&out](size_t i, const Value& f) -> json::Status {
    QV_ASSIGN_OR_RETURN((i == 0 ? out.environment_id : out.name), read_string(f));
    return {};
  };
  if (v.is_object()) {
    std::vector<const json::Member*> members;
    for (const json::Member& m : v.members()) members.push_back(&m);
    QV_TRY(read_members(members, kKeys, read));
    return out;
  }
  if (v.is_array()) {
    QV_TRY(read_elements(v.elements(), "struct EnvironmentSummary with 2 elements", kKeys, read));
    return out;
  }
  return Err(json::invalid_type(json::describe(v), "struct EnvironmentSummary"));
}

json::Result<McpResponseKind> tag_of(const Value& v) {
  if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "variant identifier"));
  for (size_t i = 0; i < kResponseTags.size(); ++i)
    if (kResponseTags[i] == v.as_string()) return static_cast<McpResponseKind>(i);
  return Err(json::unknown_variant(v.as_string(), kResponseTags.data(), kResponseTags.size()));
}

json::Status read_payload(const Kept& kept, McpResponse& out) {
  switch (out.kind) {
    case McpResponseKind::kAccountNotFound:
    case McpResponseKind::kAppError:
    case McpResponseKind::kDenied:
    case McpResponseKind::kDisabledByPolicy:
    case McpResponseKind::kFeatureFlagDisabled:
    case McpResponseKind::kNetworkFailure:
    case McpResponseKind::kNothing:
    case McpResponseKind::kRenameEnvironment:
    case McpResponseKind::kAppendVariables:
      if (kept.array_form && !kept.elements.empty())
        return Err(json::invalid_length(kept.elements.size() + 1, "1 element in sequence"));
      return {};
    case McpResponseKind::kAuthenticated: {
      static constexpr std::array<std::string_view, 2> kKeys = {"account_uuid", "approved_scopes"};
      return read_kept(kept, "struct variant McpResponse::Authenticated with 2 elements", kKeys,
                       [&](size_t i, const Value& f) -> json::Status {
                         if (i == 0) {
                           QV_ASSIGN_OR_RETURN(out.account_uuid, read_string(f));
                         } else {
                           QV_ASSIGN_OR_RETURN(out.approved_scopes, read_scopes(f));
                         }
                         return {};
                       });
    }
    case McpResponseKind::kEnvironmentAuthenticated: {
      static constexpr std::array<std::string_view, 1> kKeys = {"approved_scopes"};
      return read_kept(kept, "struct variant McpResponse::EnvironmentAuthenticated with 1 element",
                       kKeys, [&](size_t, const Value& f) -> json::Status {
                         QV_ASSIGN_OR_RETURN(out.approved_scopes, read_scopes(f));
                         return {};
                       });
    }
    case McpResponseKind::kError: {
      static constexpr std::array<std::string_view, 1> kKeys = {"message"};
      return read_kept(kept, "struct variant McpResponse::Error with 1 element", kKeys,
                       [&](size_t, const Value& f) -> json::Status {
                         QV_ASSIGN_OR_RETURN(out.message, read_string(f));
                         return {};
                       });
    }
    case McpResponseKind::kListEnvironments: {
      static constexpr std::array<std::string_view, 1> kKeys = {"environments"};
      return read_kept(kept, "struct ListEnvironmentsResponse with 1 element", kKeys,
                       [&](size_t, const Value& f) -> json::Status {
                         if (!f.is_array())
                           return Err(json::invalid_type(json::describe(f), "a sequence"));
                         out.environments.reserve(f.size());
                         for (const Value& e : f.elements()) {
                           QV_ASSIGN_OR_RETURN(EnvironmentSummary s, read_summary(e));
                           out.environments.push_back(std::move(s));
                         }
                         return {};
                       });
    }
    case McpResponseKind::kCreateEnvironment: {
      static constexpr std::array<std::string_view, 1> kKeys = {"environmentId"};
      return read_kept(kept, "struct CreateEnvironmentResponse with 1 element", kKeys,
                       [&](size_t, const Value& f) -> json::Status {
                         QV_ASSIGN_OR_RETURN(out.environment_id, read_string(f));
                         return {};
                       });
    }
    case McpResponseKind::kListVariables: {
      static constexpr std::array<std::string_view, 1> kKeys = {"variableNames"};
      return read_kept(kept, "struct ListVariablesResponse with 1 element", kKeys,
                       [&](size_t, const Value& f) -> json::Status {
                         QV_ASSIGN_OR_RETURN(out.variable_names, read_strings(f));
                         return {};
                       });
    }
  }
  return {};
}

}  // namespace

std::string_view scope_name(McpScope scope) { return kScopeNames[static_cast<size_t>(scope)]; }

std::string_view response_tag(McpResponseKind kind) {
  return kResponseTags[static_cast<size_t>(kind)];
}

std::string write_mcp_request(const McpRequest& request) {
  std::string out;
  out.reserve(128);
  json::Writer w(out);
  w.begin_object();
  std::visit(RequestWriter{w}, request);
  w.end_object();
  return out;
}

json::Result<McpResponse> read_mcp_response(std::string_view answer) {
  json::Reader reader(answer);
  QV_ASSIGN_OR_RETURN(Value doc, reader.read_document());
  Kept kept;
  const Value* tag = nullptr;
  if (doc.is_object()) {
    for (const json::Member& m : doc.members()) {
      if (m.key() == "type") {
        if (tag != nullptr) return Err(json::duplicate_field("type"));
        tag = &m.value;
        QV_TRY(tag_of(*tag));
      } else {
        kept.members.push_back(&m);
      }
    }
    if (tag == nullptr) return Err(json::missing_field("type"));
  } else if (doc.is_array()) {
    auto elements = doc.elements();
    if (elements.empty()) return Err(json::invalid_length(0, "tuple of 2 elements"));
    tag = &elements[0];
    kept.array_form = true;
    kept.elements = elements.subspan(1);
  } else {
    return Err(json::invalid_type(json::describe(doc), "internally tagged enum McpResponse"));
  }
  McpResponse out;
  QV_ASSIGN_OR_RETURN(out.kind, tag_of(*tag));
  QV_TRY(read_payload(kept, out));
  return out;
}

}  // namespace qv::mcp
