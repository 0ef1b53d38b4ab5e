/*
 * Checks how the JSON arguments of a tool call become typed records, and what the tool definitions
 * tell a client about them. The message tables go through failure(), which reduces a call of
 * read_tool_arguments to its error message or "ok", so they compare exact wording. parse() guards
 * the inputs: it fails the test when a text is not valid JSON, so that the errors compared concern
 * the shape of the arguments and not their syntax. The last test reads the schemas back and checks
 * their key order and required lists.
 */
#include "qv/mcp/tool_args.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "qv/json/reader.h"
#include "qv/testing/matchers.h"

namespace qv::mcp {
namespace {

using ::testing::ElementsAre;

// Uses EXPECT because ASSERT needs a function that returns void; a text that does not parse marks
// the test failed and yields a default Value, so the caller can go on.
json::Value parse(std::string_view text) {
  json::Reader r(text);
  auto v = r.read_document();
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}

template <class Args>
std::string failure(const char* text) {
  // A null text stands for a call with no arguments at all, which is passed on as nullopt and not
  // as an empty string.
  if (text == nullptr) {
    auto r = read_tool_arguments<Args>(std::nullopt);
    return r ? "ok" : std::string(r.error().message());
  }
  // Run for its check alone; the value is dropped.
  parse(text);
  auto r = read_tool_arguments<Args>(std::string_view(text));
  return r ? "ok" : std::string(r.error().message());
}

struct MessageCase {
  const char* arguments;  // nullptr = absent
  const char* message;
};

TEST(ReadToolArguments, ListEnvironmentsMessages) {
  // Absent arguments, {} and null all end as a missing accountId. Unknown keys are skipped
  // whatever they hold, so account_id does not stand in for accountId. In the last row the key is
  // repeated and the 5 is not reported, because a later string follows it. This is looser than
  // read_mcp_response, which refuses a repeated key.
  constexpr MessageCase kCases[] = {
      {nullptr, "missing field `accountId`"},
      {"{}", "missing field `accountId`"},
      {"null", "missing field `accountId`"},
      {R"({"account_id":"x"})", "missing field `accountId`"},
      {R"({"accountId":5})", "invalid type: integer `5`, expected a string"},
      {R"({"accountId":-5})", "invalid type: integer `-5`, expected a string"},
      {R"({"accountId":1.5})", "invalid type: floating point `1.5`, expected a string"},
      {R"({"accountId":null})", "invalid type: null, expected a string"},
      {R"({"accountId":true})", "invalid type: boolean `true`, expected a string"},
      {R"({"accountId":[]})", "invalid type: sequence, expected a string"},
      {R"({"accountId":{}})", "invalid type: map, expected a string"},
      {R"({"accountId":"a","extra":[1,2],"account_id":null})", "ok"},
      {R"({"accountId":5,"accountId":"later"})", "ok"},
  };
  for (const MessageCase& c : kCases) {
    SCOPED_TRACE(c.arguments ? c.arguments : "(absent)");
    EXPECT_EQ(failure<ListEnvironmentsArgs>(c.arguments), c.message);
  }
}

TEST(ReadToolArguments, RecordsReportFirstMissingKeyInDeclarationOrder) {
  EXPECT_EQ(failure<RenameEnvironmentArgs>(R"({"accountId":"a"})"),
            "missing field `environmentId`");
  // Missing keys are looked for in the record's order, accountId, environmentId, environmentName,
  // and not in the text's order: environmentName comes first here, yet environmentId is the key
  // reported.
  EXPECT_EQ(failure<RenameEnvironmentArgs>(R"({"environmentName":"n","accountId":"a"})"),
            "missing field `environmentId`");
  EXPECT_EQ(failure<RenameEnvironmentArgs>(R"({"accountId":"a","environmentId":"e"})"),
            "missing field `environmentName`");
  EXPECT_EQ(failure<CreateEnvironmentArgs>(R"({"environmentName":""})"),
            "missing field `accountId`");
  EXPECT_EQ(failure<ListVariablesArgs>(R"({"accountId":"a"})"), "missing field `environmentId`");
  // The first failing member in text order wins over a later missing key.
  EXPECT_EQ(failure<RenameEnvironmentArgs>(R"({"environmentId":3})"),
            "invalid type: integer `3`, expected a string");
}

TEST(ReadToolArguments, VariablesMessages) {
  // An entry may be an object or an array of name, value and concealed. Array elements are checked
  // as they are read and surplus ones last: ["n","v",1,4] is too long as well but reports the 1,
  // while ["n","v",true,4] gets through its three fields and then fails on length 4. Nothing is
  // converted, so 1 and "true" are both refused as booleans.
  constexpr MessageCase kCases[] = {
      {R"({"accountId":"a","environmentId":"e","variables":{}})",
       "invalid type: map, expected a sequence"},
      {R"({"accountId":"a","environmentId":"e","variables":"x"})",
       "invalid type: string \"x\", expected a sequence"},
      {R"({"accountId":"a","environmentId":"e","variables":[]})", "ok"},
      {R"({"accountId":"a","environmentId":"e","variables":[{"name":"n","value":"v"}]})",
       "missing field `concealed`"},
      {R"({"accountId":"a","environmentId":"e","variables":[{"value":"v"}]})",
       "missing field `name`"},
      {R"({"accountId":"a","environmentId":"e","variables":[{"name":"n","value":"v","concealed":1}]})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"accountId":"a","environmentId":"e","variables":[{"name":"n","value":"v","concealed":"true"}]})",
       "invalid type: string \"true\", expected a boolean"},
      {R"({"accountId":"a","environmentId":"e","variables":[["n","v"]]})",
       "invalid length 2, expected struct VariableInput with 3 elements"},
      {R"({"accountId":"a","environmentId":"e","variables":[[]]})",
       "invalid length 0, expected struct VariableInput with 3 elements"},
      {R"({"accountId":"a","environmentId":"e","variables":[["n","v",true,4]]})",
       "invalid length 4, expected fewer elements in array"},
      {R"({"accountId":"a","environmentId":"e","variables":[["n","v",1,4]]})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"accountId":"a","environmentId":"e","variables":["x"]})",
       "invalid type: string \"x\", expected struct VariableInput"},
      {R"({"accountId":"a","environmentId":"e","variables":[null]})",
       "invalid type: null, expected struct VariableInput"},
      {R"({"accountId":"a","environmentId":"e","variables":[{"name":"q\"\\","value":7,"concealed":true}]})",
       "invalid type: integer `7`, expected a string"},
  };
  for (const MessageCase& c : kCases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(failure<AppendVariablesArgs>(c.arguments), c.message);
  }
}

TEST(ReadToolArguments, ReadsValuesUnchanged) {
  constexpr std::string_view kAppend =
      R"({"variables":[{"name":"","value":"","concealed":false,"x":1},["N","V",true]],)"
      R"("environmentId":"e","accountId":"a"})";
  parse(kAppend);
  auto args = read_tool_arguments<AppendVariablesArgs>(kAppend);
  ASSERT_THAT(args, qv::testing::IsOk());
  EXPECT_EQ(args->account_id, "a");
  EXPECT_EQ(args->environment_id, "e");
  // Empty strings are kept as values and not taken for missing keys; the extra x in the first
  // entry is skipped.
  EXPECT_THAT(args->variables,
              ElementsAre(VariableInput{"", "", false}, VariableInput{"N", "V", true}));

  constexpr std::string_view kRename =
      R"({"accountId":"a","environmentId":"e","environmentName":""})";
  parse(kRename);
  auto rename = read_tool_arguments<RenameEnvironmentArgs>(kRename);
  ASSERT_THAT(rename, qv::testing::IsOk());
  // An empty name counts as present, so no missing field is reported.
  EXPECT_EQ(rename->environment_name, "");
}

TEST(ToolDefinitions, SchemasAreValidJsonWithExactKeyOrder) {
  const ToolDefinition defs[] = {list_variables_definition(), append_variables_definition(),
                                 list_environments_definition(), create_environment_definition(),
                                 rename_environment_definition()};
  for (const ToolDefinition& d : defs) {
    SCOPED_TRACE(d.name);
    json::Value schema = parse(d.input_schema);
    ASSERT_TRUE(schema.is_object());
    std::vector<std::string_view> keys;
    for (const auto& m : schema.members()) keys.push_back(m.key());
    // Of the five definitions, append_variables is the one whose schema carries $defs.
    if (d.name == "append_variables") {
      EXPECT_THAT(keys, ElementsAre("$schema", "title", "description", "type", "properties",
                                    "required", "$defs"));
    } else {
      EXPECT_THAT(keys,
                  ElementsAre("$schema", "title", "description", "type", "properties", "required"));
    }
    // Every property lists description before type, and is required.
    const json::Value* props = schema.find("properties");
    const json::Value* required = schema.find("required");
    // Both lists are indexed together below, so unequal sizes must stop the test here.
    ASSERT_EQ(props->size(), required->size());
    for (size_t i = 0; i < props->size(); ++i) {
      // Comparing by index demands the same order in both lists, not just the same names.
      EXPECT_EQ(props->members()[i].key(), required->elements()[i].as_string());
      EXPECT_EQ(props->members()[i].value.members()[0].key(), "description");
      EXPECT_EQ(props->members()[i].value.members()[1].key(), "type");
    }
  }
  std::string entry;
  // The definition is written into a string that the caller owns; it starts empty so that the
  // comparison sees this entry alone.
  write_tool_definition(entry, list_environments_definition());
  EXPECT_EQ(
      entry,
      R"({"name":"list_environments","description":"List all Quorvane Environments in a specified account.",)"
      R"("inputSchema":{"$schema":"https://json-schema.org/draft/2020-12/schema","title":"ListEnvironmentsArgs",)"
      R"("description":"Arguments for the list_environments tool.","type":"object","properties":{"accountId":)"
      R"({"description":"The ID of the account to list Environments for","type":"string"}},"required":["accountId"]},)"
      R"("annotations":{"readOnlyHint":true}})");
}

}  // namespace
}  // namespace qv::mcp
