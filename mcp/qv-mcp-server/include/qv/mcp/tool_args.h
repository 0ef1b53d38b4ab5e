// File: qv/mcp/tool_args.h
//
// What the assistant sees of each tool (name, description, annotations,
// input schema) and the argument records read from a `tools/call`.
//
//   // params.arguments: the checked JSON text of `arguments`, or nothing.
//   auto rec = qv::mcp::read_tool_arguments<qv::mcp::ListEnvironmentsArgs>(params.arguments);
//   if (!rec) reply_error(-32602, "failed to deserialize parameters: " +
//                                 std::string(rec.error().message()));
//
// Reading rules: `arguments` absent (or null) reads as an empty object;
// members are walked in order, a known key read by its field's rule, every
// other key skipped unseen; repeated keys keep the last value (a generic JSON
// object); the first missing key in declaration order is reported. Messages
// carry no position.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/json/error.h"
#include "qv/json/value.h"
#include "qv/shared_string.h"

namespace qv::mcp {

struct VariableInput {
  std::string name;
  std::string value;
  bool concealed = false;
  friend bool operator==(const VariableInput&, const VariableInput&) = default;
};

struct ListVariablesArgs {
  SharedString account_id;
  SharedString environment_id;
};
struct AppendVariablesArgs {
  SharedString account_id;
  SharedString environment_id;
  std::vector<VariableInput> variables;
};
struct ListEnvironmentsArgs {
  SharedString account_id;
};
struct CreateEnvironmentArgs {
  SharedString account_id;
  std::string environment_name;
};
struct RenameEnvironmentArgs {
  SharedString account_id;
  SharedString environment_id;
  std::string environment_name;
};

// Defined for the five record types above. `arguments` is JSON text that was
// checked (as the request line is), or nothing when absent.
template <class Args>
json::Result<Args> read_tool_arguments(std::optional<std::string_view> arguments);

// One entry of the tool list. `input_schema` is compact JSON text whose key
// order is the one sent.
struct ToolDefinition {
  std::string_view name;
  std::string_view description;
  std::string_view input_schema;
  bool read_only_hint = false;  // annotations {"readOnlyHint":true} when set
};

ToolDefinition list_variables_definition();
ToolDefinition append_variables_definition();
ToolDefinition list_environments_definition();
ToolDefinition create_environment_definition();
ToolDefinition rename_environment_definition();
// authenticate takes no arguments; its schema is the empty object schema.
inline constexpr std::string_view kAuthenticateDescription =
    "Authenticate with the Quorvane desktop app to access Developer Environment tools.";
inline constexpr std::string_view kEmptyObjectSchema = R"({"type":"object","properties":{}})";

// Appends the definition as a tool-list entry: name, description,
// inputSchema, then annotations when present.
void write_tool_definition(std::string& out, const ToolDefinition& def);

}  // namespace qv::mcp
