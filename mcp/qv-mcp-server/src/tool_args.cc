#include "qv/mcp/tool_args.h"

#include "mcp_json.h"
#include "qv/json/reader.h"
#include "qv/secret.h"

namespace qv::mcp {
namespace {

using json::Value;

// The arguments as a generic object: absent and null read as empty, repeated
// keys keep their last value.
json::Result<Value> generic_object(std::optional<Value> arguments) {
  if (!arguments || arguments->is_null()) return Value::object();
  if (!arguments->is_object()) return Err(json::invalid_type(json::describe(*arguments), "a map"));
  arguments->merge_repeated_keys();
  return std::move(*arguments);
}

// A record read in part may hold a variable's value, a secret: it is wiped
// before the record is dropped.
void wipe_values(AppendVariablesArgs& a) {
  for (VariableInput& v : a.variables) secure_wipe(v.value.data(), v.value.size());
}
template <class Args>
void wipe_values(Args&) {}

template <class Args>
json::Result<Args> read_with(std::optional<std::string_view> arguments) {
  // Straight from the text where that reads: a long list of arguments the
  // tool does not take is skipped, never built. Any failure (a repeated key
  // among them) is read again from the generic object, whose verdict and
  // message are the rule.
  if (arguments) {
    Args direct{};
    json::Reader r(*arguments, json::Reader::Utf8::kTrusted);
    if (json::Codec<Args>::read(r, direct) && r.finish()) return direct;
    wipe_values(direct);
  }
  std::optional<Value> tree;
  if (arguments) {
    auto v = json::Reader(*arguments, json::Reader::Utf8::kTrusted).read_document();
    if (v) tree = std::move(*v);
  }
  QV_ASSIGN_OR_RETURN(Value obj, generic_object(std::move(tree)));
  return json::from_value<Args>(std::move(obj));
}

}  // namespace

template <>
json::Result<ListVariablesArgs> read_tool_arguments(std::optional<std::string_view> arguments) {
  return read_with<ListVariablesArgs>(arguments);
}
template <>
json::Result<AppendVariablesArgs> read_tool_arguments(std::optional<std::string_view> arguments) {
  return read_with<AppendVariablesArgs>(arguments);
}
template <>
json::Result<ListEnvironmentsArgs> read_tool_arguments(std::optional<std::string_view> arguments) {
  return read_with<ListEnvironmentsArgs>(arguments);
}
template <>
json::Result<CreateEnvironmentArgs> read_tool_arguments(std::optional<std::string_view> arguments) {
  return read_with<CreateEnvironmentArgs>(arguments);
}
template <>
json::Result<RenameEnvironmentArgs> read_tool_arguments(std::optional<std::string_view> arguments) {
  return read_with<RenameEnvironmentArgs>(arguments);
}

// The schemas as they are sent: keys first in the order $schema, title,
// description, type, properties, then the others as added, $defs last.
#define QV_SCHEMA_ID R"j("$schema":"https://json-schema.org/draft/2020-12/schema")j"

ToolDefinition list_variables_definition() {
  return {
      "list_variables",
      "Retrieve a list of environment variable names stored in a Quorvane Environment.",
      "{" QV_SCHEMA_ID R"j(,"title":"ListVariablesArgs",)j"
      R"j("description":"Arguments for the list_variables tool.","type":"object",)j"
      R"j("properties":{"accountId":{"description":"The ID of the account the Environment belongs to","type":"string"},)j"
      R"j("environmentId":{"description":"The ID of the Environment to list variables for","type":"string"}},)j"
      R"j("required":["accountId","environmentId"]})j",
      true};
}

ToolDefinition append_variables_definition() {
  return {
      "append_variables", "Add environment variables to a Quorvane Environment.",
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
  return {
      "list_environments", "List all Quorvane Environments in a specified account.",
      "{" QV_SCHEMA_ID R"j(,"title":"ListEnvironmentsArgs",)j"
      R"j("description":"Arguments for the list_environments tool.","type":"object",)j"
      R"j("properties":{"accountId":{"description":"The ID of the account to list Environments for","type":"string"}},)j"
      R"j("required":["accountId"]})j",
      true};
}

ToolDefinition create_environment_definition() {
  return {
      "create_environment", "Create a new Quorvane Environment in a specified account.",
      "{" QV_SCHEMA_ID R"j(,"title":"CreateEnvironmentArgs",)j"
      R"j("description":"Arguments for the create_environment tool.","type":"object",)j"
      R"j("properties":{"accountId":{"description":"The ID of the account to create the Environment in","type":"string"},)j"
      R"j("environmentName":{"description":"The name for the new Environment","type":"string"}},)j"
      R"j("required":["accountId","environmentName"]})j",
      false};
}

ToolDefinition rename_environment_definition() {
  return {
      "rename_environment", "Rename a Quorvane Environment in a specified account.",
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
