#include "qv/mcp/tool_args.h"

#include <array>
#include <bitset>
#include <span>

#include "qv/json/describe.h"
#include "qv/json/writer.h"

namespace qv::json {
template <>
struct Description<mcp::VariableInput> {
  static const Record<mcp::VariableInput>& get() {
    static const auto r = Record<mcp::VariableInput>("VariableInput")
                              .field("name", &mcp::VariableInput::name)
                              .field("value", &mcp::VariableInput::value)
                              .field("concealed", &mcp::VariableInput::concealed);
    return r;
  }
};
}  // namespace qv::json

namespace qv::mcp {
namespace {

using json::Error;
using json::Kind;
using json::Mode;
using json::Value;

// A variable's array form refuses extra elements with its own text, after
// the three members were read, so the list keeps a reader of its own; the
// object form and writing are the record's.
struct VariablesCodec {
  using Vars = std::vector<VariableInput>;
  static json::Status read_one(Value& v, Mode m, VariableInput& out) {
    if (!v.is_array()) return json::Codec<VariableInput>::read(v, m, out);
    auto elements = v.elements();
    auto missing = [&] {
      return Err(json::invalid_length(elements.size(), "struct VariableInput with 3 elements"));
    };
    if (elements.size() < 1) return missing();
    QV_TRY(json::Codec<std::string>::read(elements[0], m, out.name));
    if (elements.size() < 2) return missing();
    QV_TRY(json::Codec<std::string>::read(elements[1], m, out.value));
    if (elements.size() < 3) return missing();
    QV_TRY(json::Codec<bool>::read(elements[2], m, out.concealed));
    if (elements.size() > 3)
      return Err(json::invalid_length(elements.size(), "fewer elements in array"));
    return {};
  }
  static json::Status read(Value& v, Mode m, Vars& out) {
    if (!v.is_array()) return Err(json::invalid_type(json::describe(v), "a sequence"));
    out.clear();
    out.reserve(v.size());
    for (Value& e : v.elements()) {
      VariableInput var;
      QV_TRY(read_one(e, m, var));
      out.push_back(std::move(var));
    }
    return {};
  }
  static json::Status read(json::Reader& r, Vars& out) {
    return json::read_buffered(r, Mode::kConsume, [&](Value& v, Mode m) { return read(v, m, out); });
  }
  static void write(json::Writer& w, const Vars& v) { json::Codec<Vars>::write(w, v); }
};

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

const json::Record<ListVariablesArgs>& list_variables_record() {
  static const auto r = json::Record<ListVariablesArgs>("ListVariablesArgs")
                            .field("accountId", &ListVariablesArgs::account_id)
                            .field("environmentId", &ListVariablesArgs::environment_id);
  return r;
}

const json::Record<AppendVariablesArgs>& append_variables_record() {
  static const auto r = json::Record<AppendVariablesArgs>("AppendVariablesArgs")
                            .field("accountId", &AppendVariablesArgs::account_id)
                            .field("environmentId", &AppendVariablesArgs::environment_id)
                            .field<VariablesCodec>("variables", &AppendVariablesArgs::variables);
  return r;
}

const json::Record<ListEnvironmentsArgs>& list_environments_record() {
  static const auto r = json::Record<ListEnvironmentsArgs>("ListEnvironmentsArgs")
                            .field("accountId", &ListEnvironmentsArgs::account_id);
  return r;
}

const json::Record<CreateEnvironmentArgs>& create_environment_record() {
  static const auto r = json::Record<CreateEnvironmentArgs>("CreateEnvironmentArgs")
                            .field("accountId", &CreateEnvironmentArgs::account_id)
                            .field("environmentName", &CreateEnvironmentArgs::environment_name);
  return r;
}

const json::Record<RenameEnvironmentArgs>& rename_environment_record() {
  static const auto r = json::Record<RenameEnvironmentArgs>("RenameEnvironmentArgs")
                            .field("accountId", &RenameEnvironmentArgs::account_id)
                            .field("environmentId", &RenameEnvironmentArgs::environment_id)
                            .field("environmentName", &RenameEnvironmentArgs::environment_name);
  return r;
}

template <class Args>
json::Result<Args> read_with(const json::Record<Args>& record, const Value* arguments) {
  QV_ASSIGN_OR_RETURN(Value obj, generic_object(arguments));
  Args out;
  QV_TRY(record.read(obj, json::Mode::kConsume, out));
  return out;
}

}  // namespace

template <>
json::Result<ListVariablesArgs> read_tool_arguments(const Value* arguments) {
  return read_with(list_variables_record(), arguments);
}
template <>
json::Result<AppendVariablesArgs> read_tool_arguments(const Value* arguments) {
  return read_with(append_variables_record(), arguments);
}
template <>
json::Result<ListEnvironmentsArgs> read_tool_arguments(const Value* arguments) {
  return read_with(list_environments_record(), arguments);
}
template <>
json::Result<CreateEnvironmentArgs> read_tool_arguments(const Value* arguments) {
  return read_with(create_environment_record(), arguments);
}
template <>
json::Result<RenameEnvironmentArgs> read_tool_arguments(const Value* arguments) {
  return read_with(rename_environment_record(), arguments);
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
