#include "qv/mcp/tool_args.h"

#include <array>
#include <bitset>
#include <span>

#include "qv/json/writer.h"

namespace qv::mcp {
namespace {

using json::Error;
using json::Kind;
using json::Value;

json::Result<std::string> read_text(const Value& v) {
  if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "a string"));
  return std::string(v.as_string());
}

json::Result<SharedString> read_shared(const Value& v) {
  if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "a string"));
  return SharedString::copy_of(v.as_string());
}

json::Result<bool> read_bool(const Value& v) {
  if (!v.is_bool()) return Err(json::invalid_type(json::describe(v), "a boolean"));
  return v.as_bool();
}

// Walks the members of `obj`, hands each one whose key is in `keys` to
// `read(index, value)`, then reports the first key that never came.
template <size_t N, class ReadField>
json::Status read_fields(const Value& obj, const std::array<std::string_view, N>& keys,
                         ReadField&& read) {
  std::bitset<N> seen;
  for (const json::Member& m : obj.members()) {
    for (size_t i = 0; i < N; ++i) {
      if (m.key() == keys[i]) {
        QV_TRY(read(i, m.value));
        seen.set(i);
        break;
      }
    }
  }
  for (size_t i = 0; i < N; ++i)
    if (!seen.test(i)) return Err(json::missing_field(keys[i]));
  return {};
}

json::Result<VariableInput> read_variable(const Value& v) {
  VariableInput out;
  auto read = [&out](size_t i, const Value& f) -> json::Status {
    switch (i) {
      case 0: { QV_ASSIGN_OR_RETURN(out.name, read_text(f)); return {}; }
      case 1: { QV_ASSIGN_OR_RETURN(out.value, read_text(f)); return {}; }
      default: { QV_ASSIGN_OR_RETURN(out.concealed, read_bool(f)); return {}; }
    }
  };
  if (v.is_object()) {
    static constexpr std::array<std::string_view, 3> kKeys = {"name", "value", "concealed"};
    QV_TRY(read_fields(v, kKeys, read));
    return out;
  }
  if (v.is_array()) {
    auto elements = v.elements();
    for (size_t i = 0; i < 3; ++i) {
      if (i >= elements.size())
        return Err(json::invalid_length(elements.size(), "struct VariableInput with 3 elements"));
      QV_TRY(read(i, elements[i]));
    }
    if (elements.size() > 3) return Err(json::invalid_length(elements.size(), "fewer elements in array"));
    return out;
  }
  return Err(json::invalid_type(json::describe(v), "struct VariableInput"));
}

json::Result<std::vector<VariableInput>> read_variables(const Value& v) {
  if (!v.is_array()) return Err(json::invalid_type(json::describe(v), "a sequence"));
  std::vector<VariableInput> out;
  out.reserve(v.size());
  for (const Value& e : v.elements()) {
    QV_ASSIGN_OR_RETURN(VariableInput var, read_variable(e));
    out.push_back(std::move(var));
  }
  return out;
}

// The arguments as a generic object: absent and null read as empty, repeated
// keys keep their last value.
json::Result<Value> generic_object(const Value* arguments) {
  if (arguments == nullptr || arguments->is_null()) return Value::object();
  if (!arguments->is_object())
    return Err(json::invalid_type(json::describe(*arguments), "a map"));
  Value copy = *arguments;
  copy.merge_repeated_keys();
  return copy;
}

}  // namespace

template <>
json::Result<ListVariablesArgs> read_tool_arguments(const Value* arguments) {
  QV_ASSIGN_OR_RETURN(Value obj, generic_object(arguments));
  ListVariablesArgs out;
  static constexpr std::array<std::string_view, 2> kKeys = {"accountId", "environmentId"};
  QV_TRY(read_fields(obj, kKeys, [&](size_t i, const Value& f) -> json::Status {
    QV_ASSIGN_OR_RETURN((i == 0 ? out.account_id : out.environment_id), read_shared(f));
    return {};
  }));
  return out;
}

template <>
json::Result<AppendVariablesArgs> read_tool_arguments(const Value* arguments) {
  QV_ASSIGN_OR_RETURN(Value obj, generic_object(arguments));
  AppendVariablesArgs out;
  static constexpr std::array<std::string_view, 3> kKeys = {"accountId", "environmentId",
                                                            "variables"};
  QV_TRY(read_fields(obj, kKeys, [&](size_t i, const Value& f) -> json::Status {
    switch (i) {
      case 0: { QV_ASSIGN_OR_RETURN(out.account_id, read_shared(f)); return {}; }
      case 1: { QV_ASSIGN_OR_RETURN(out.environment_id, read_shared(f)); return {}; }
      default: { QV_ASSIGN_OR_RETURN(out.variables, read_variables(f)); return {}; }
    }
  }));
  return out;
}

template <>
json::Result<ListEnvironmentsArgs> read_tool_arguments(const Value* arguments) {
  QV_ASSIGN_OR_RETURN(Value obj, generic_object(arguments));
  ListEnvironmentsArgs out;
  static constexpr std::array<std::string_view, 1> kKeys = {"accountId"};
  QV_TRY(read_fields(obj, kKeys, [&](size_t, const Value& f) -> json::Status {
    QV_ASSIGN_OR_RETURN(out.account_id, read_shared(f));
    return {};
  }));
  return out;
}

template <>
json::Result<CreateEnvironmentArgs> read_tool_arguments(const Value* arguments) {
  QV_ASSIGN_OR_RETURN(Value obj, generic_object(arguments));
  CreateEnvironmentArgs out;
  static constexpr std::array<std::string_view, 2> kKeys = {"accountId", "environmentName"};
  QV_TRY(read_fields(obj, kKeys, [&](size_t i, const Value& f) -> json::Status {
    if (i == 0) {
      QV_ASSIGN_OR_RETURN(out.account_id, read_shared(f));
    } else {
      QV_ASSIGN_OR_RETURN(out.environment_name, read_text(f));
    }
    return {};
  }));
  return out;
}

template <>
json::Result<RenameEnvironmentArgs> read_tool_arguments(const Value* arguments) {
  QV_ASSIGN_OR_RETURN(Value obj, generic_object(arguments));
  RenameEnvironmentArgs out;
  static constexpr std::array<std::string_view, 3> kKeys = {"accountId", "environmentId",
                                                            "environmentName"};
  QV_TRY(read_fields(obj, kKeys, [&](size_t i, const Value& f) -> json::Status {
    switch (i) {
      case 0: { QV_ASSIGN_OR_RETURN(out.account_id, read_shared(f)); return {}; }
      case 1: { QV_ASSIGN_OR_RETURN(out.environment_id, read_shared(f)); return {}; }
      default: { QV_ASSIGN_OR_RETURN(out.environment_name, read_text(f)); return {}; }
    }
  }));
  return out;
}

// The schemas as they are sent: keys first in the order $schema, title,
// description, type, properties, then the others as added, $defs last.
#define QV_SCHEMA_ID R"j("$schema":"https://json-schema.org/draft/2020-12/schema")j"

ToolDefinition list_variables_definition() {
  return {"list_variables",
          "Retrieve a list of environment variable names stored in a Quorvane Environment.",
          "{" QV_SCHEMA_ID R"j(,"title":"ListVariablesArgs",)j"
          R"j("description":"Arguments for the list_variables tool.","type":"object",)j"
          R"j("properties":{"accountId":{"description":"The ID of the account the Environment belongs to","type":"string"},)j"
          R"j("environmentId":{"description":"The ID of the Environment to list variables for","type":"string"}},)j"
          R"j("required":["accountId","environmentId"]})j",
          true};
}

ToolDefinition append_variables_definition() {
  return {"append_variables", "Add environment variables to a Quorvane Environment.",
          "{" QV_SCHEMA_ID R"j(,"title":"AppendVariablesArgs",)j"
          R"j("description":"Arguments for the append_variables tool.","type":"object",)j"
          R"j("properties":{"accountId":{"description":"The ID of the account the Environment belongs to","type":"string"},)j"
          R"j("environmentId":{"description":"The ID of the Environment to update variables in","type":"string"},)j"
          R"j("variables":{"description":"The variables to add to the Environment","type":"array","items":{"$ref":"#/$defs/VariableInput"}}},)j"
          R"j("required":["accountId","environmentId","variables"],)j"
          R"j("$defs":{"VariableInput":{"description":"A single environment variable to set.","type":"object",)j"
          R"j("properties":{"name":{"description":"The name of the environment variable (e.g. ACME_API_KEY)","type":"string"},)j"
          R"j("value":{"description":"The value of the environment variable","type":"string"},)j"
          R"j("concealed":{"description":"Whether the value should be concealed when displayed","type":"boolean"}},)j"
          R"j("required":["name","value","concealed"]}}})j",
          false};
}

ToolDefinition list_environments_definition() {
  return {"list_environments", "List all Quorvane Environments in a specified account.",
          "{" QV_SCHEMA_ID R"j(,"title":"ListEnvironmentsArgs",)j"
          R"j("description":"Arguments for the list_environments tool.","type":"object",)j"
          R"j("properties":{"accountId":{"description":"The ID of the account to list Environments for","type":"string"}},)j"
          R"j("required":["accountId"]})j",
          true};
}

ToolDefinition create_environment_definition() {
  return {"create_environment", "Create a new Quorvane Environment in a specified account.",
          "{" QV_SCHEMA_ID R"j(,"title":"CreateEnvironmentArgs",)j"
          R"j("description":"Arguments for the create_environment tool.","type":"object",)j"
          R"j("properties":{"accountId":{"description":"The ID of the account to create the Environment in","type":"string"},)j"
          R"j("environmentName":{"description":"The name for the new Environment","type":"string"}},)j"
          R"j("required":["accountId","environmentName"]})j",
          false};
}

ToolDefinition rename_environment_definition() {
  return {"rename_environment", "Rename a Quorvane Environment in a specified account.",
          "{" QV_SCHEMA_ID R"j(,"title":"RenameEnvironmentArgs",)j"
          R"j("description":"Arguments for the rename_environment tool.","type":"object",)j"
          R"j("properties":{"accountId":{"description":"The ID of the account the Environment belongs to","type":"string"},)j"
          R"j("environmentId":{"description":"The ID of the Environment to rename","type":"string"},)j"
          R"j("environmentName":{"description":"The new name for the Environment","type":"string"}},)j"
          R"j("required":["accountId","environmentId","environmentName"]})j",
          false};
}

#undef QV_SCHEMA_ID

void write_tool_definition(std::string& out, const ToolDefinition& def) {
  out += "{\"name\":";
  json::write_escaped(out, def.name);
  out += ",\"description\":";
  json::write_escaped(out, def.description);
  out += ",\"inputSchema\":";
  out += def.input_schema;
  if (def.read_only_hint) out += ",\"annotations\":{\"readOnlyHint\":true}";
  out += '}';
}

}  // namespace qv::mcp
