/*
 * Pins down the JSON messages exchanged with the desktop application, in both directions. The
 * writing half compares request records with the exact text expected for them, so a change in key
 * order, spacing or escaping fails a test. The reading half feeds literal answers to
 * read_mcp_response and checks which are accepted and as what kind, then what the decoded fields
 * hold, then how deeply an answer may nest. The tests share no mutable state and can run in any
 * order.
 */
#include "qv/mcp/records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "qv/testing/matchers.h"

namespace qv::mcp {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The order matters: write_mcp_request keeps it, and the expected texts below list the scopes in
// the same order.
constexpr McpScope kSessionScopes[] = {McpScope::kEnvironmentsList, McpScope::kEnvironmentsCreate};
constexpr McpScope kEnvironmentScopes[] = {
    McpScope::kEnvironmentsRename, McpScope::kEnvironmentsListVariableNames,
    McpScope::kEnvironmentsUpdateSecrets, McpScope::kMountsCreate, McpScope::kMountsList};

TEST(WriteMcpRequest, ExactBytesOfEveryVariant) {
  const std::string auth = write_mcp_request(
      AuthenticateRequest{{std::begin(kSessionScopes), std::end(kSessionScopes)}});
  EXPECT_EQ(
      auth,
      R"({"type":"authenticate","requested_scopes":["environments:list","environments:create"]})");
  // 43 bytes up to and including the opening bracket, 19 and 21 for the two quoted scopes, 1 for
  // the comma and 2 to close make 86.
  EXPECT_EQ(auth.size(), 86u);

  const std::string env = write_mcp_request(AuthenticateEnvironmentRequest{
      shared_str_from_str("acc"),
      "env",
      {std::begin(kEnvironmentScopes), std::end(kEnvironmentScopes)}});
  EXPECT_EQ(
      env,
      R"({"type":"authenticateEnvironment","account_uuid":"acc","environment":{"environment_uuid":"env"},)"
      R"("requested_scopes":["environments:rename","environments:list_variable_names",)"
      R"("environments:update_secrets","mounts:create","mounts:list"]})");
  // 228 bytes are keys, punctuation, tag and scopes; each identifier adds its own length, here 3
  // for acc and 3 for env.
  EXPECT_EQ(env.size(), 228u + 3 + 3);

  const std::string list = write_mcp_request(ListEnvironmentsRequest{{shared_str_from_str("")}});
  EXPECT_EQ(list, R"({"type":"listEnvironments","request":{"accountId":""}})");
  EXPECT_EQ(list.size(), 54u);

  EXPECT_EQ(write_mcp_request(CreateEnvironmentRequest{{shared_str_from_str("a"), ""}}),
            R"({"type":"createEnvironment","request":{"accountId":"a","environmentName":""}})");
  EXPECT_EQ(
      write_mcp_request(
          RenameEnvironmentRequest{{shared_str_from_str("a"), shared_str_from_str("e"), "n"}}),
      R"({"type":"renameEnvironment","request":{"accountId":"a","environmentId":"e","environmentName":"n"}})");
  EXPECT_EQ(
      write_mcp_request(ListVariablesRequest{{shared_str_from_str("a"), shared_str_from_str("e")}}),
      R"({"type":"listVariables","request":{"accountId":"a","environmentId":"e"}})");
  EXPECT_EQ(
      write_mcp_request(
          AppendVariablesRequest{{shared_str_from_str("a"), shared_str_from_str("e"), {}}}),
      R"({"type":"appendVariables","request":{"accountId":"a","environmentId":"e","variables":[]}})");
  EXPECT_EQ(write_mcp_request(AuthenticateRequest{}),
            R"({"type":"authenticate","requested_scopes":[]})");
}

TEST(WriteMcpRequest, EscapesOnlyWhatJsonRequires) {
  AppendVariablesArgs args{shared_str_from_str("a"),
                           shared_str_from_str("e"),
                           {{"K",
                             "q\"b\\n\nt\t\x1f"
                             "\xc3\xa9/\x7f",
                             true},
                            {"P", "v", false}}};
  EXPECT_EQ(
      write_mcp_request(AppendVariablesRequest{std::move(args)}),
      R"({"type":"appendVariables","request":{"accountId":"a","environmentId":"e","variables":[)"
      R"({"name":"K","value":"q\"b\\n\nt\t\u001f)"
      "\xc3\xa9/\x7f"
      R"(","concealed":true},)"
      R"({"name":"P","value":"v","concealed":false}]}})");
}

// kind is compared only when ok is true, so refused rows leave it at its default.
struct ReadCase {
  const char* text;
  bool ok;
  McpResponseKind kind = McpResponseKind::kNothing;
};

// A message is an object with a type key in any position, or an array with the tag first and the
// fields after it. In objects, unknown keys are skipped but a repeated known key is refused, even
// with the same value; an array must have the exact length, so ["error"] and ["error","m","n"]
// both fail. Whitespace may surround the document, while a byte order mark, trailing text or a
// byte that is not UTF-8 is refused. An unknown scope name fails the whole answer.
constexpr ReadCase kReadCases[] = {
    {R"({"type":"denied"})", true, McpResponseKind::kDenied},
    {R"({"type":"denied","extra":[1,{"x":null}],"message":5})", true, McpResponseKind::kDenied},
    {R"(["denied"])", true, McpResponseKind::kDenied},
    {R"(["denied",1])", false},
    {R"( 	
{"type":"nothing"} 
	)",
     true, McpResponseKind::kNothing},
    {R"({"type":"nothing"} x)", false},
    {"\xef\xbb\xbf{\"type\":\"nothing\"}", false},
    {"", false},
    {"  ", false},
    {R"("denied")", false},
    {R"([])", false},
    {R"({})", false},
    {R"({"type":"Denied"})", false},
    {R"({"type":"unknownKind"})", false},
    {R"({"type":"denied","type":"denied"})", false},
    {R"({"type":5})", false},
    {R"({"message":"boom","type":"error"})", true, McpResponseKind::kError},
    {R"({"type":"error","message":null})", false},
    {R"({"type":"error","message":"a","message":"b"})", false},
    {R"(["error","m"])", true, McpResponseKind::kError},
    {R"(["error"])", false},
    {R"(["error","m","n"])", false},
    {R"({"type":"environmentAuthenticated","environment_uuid":"e"})", false},
    {R"({"type":"environmentAuthenticated","approved_scopes":[],"environment_uuid":"e"})", true,
     McpResponseKind::kEnvironmentAuthenticated},
    {R"({"type":"authenticated","approved_scopes":[]})", false},
    {R"({"type":"authenticated","account_uuid":"u","approved_scopes":["mounts:delete"]})", false},
    {R"({"type":"authenticated","account_uuid":"u","approved_scopes":[{"mounts:list":null,"x":null}]})",
     false},
    {R"({"type":"authenticated","account_uuid":"u","approved_scopes":[{"mounts:list":1}]})", false},
    {R"({"type":"authenticated","account_uuid":"u","approved_scopes":[3]})", false},
    {R"({"type":"listEnvironments","environments":[]})", true, McpResponseKind::kListEnvironments},
    {R"({"type":"listEnvironments","environments":[{"environmentId":"e"}]})", false},
    {R"({"type":"listEnvironments","environments":[["e"]]})", false},
    {R"({"type":"listEnvironments","environments":[{"environmentId":"e","name":"n","name":"m"}]})",
     false},
    {R"({"type":"listEnvironments"})", false},
    {R"({"type":"listVariables","variableNames":["a",1]})", false},
    {R"({"type":"createEnvironment","environmentId":7})", false},
    {R"({"type":"renameEnvironment","whatever":{}})", true, McpResponseKind::kRenameEnvironment},
    {R"({"type":"appendVariables"})", true, McpResponseKind::kAppendVariables},
    {R"({"type":"accountNotFound"})", true, McpResponseKind::kAccountNotFound},
    {R"({"type":"appError"})", true, McpResponseKind::kAppError},
    {R"({"type":"disabledByPolicy"})", true, McpResponseKind::kDisabledByPolicy},
    {R"({"type":"featureFlagDisabled"})", true, McpResponseKind::kFeatureFlagDisabled},
    {R"({"type":"networkFailure"})", true, McpResponseKind::kNetworkFailure},
    {R"({"type":"denied",)", false},
    {"{\"type\":\"error\",\"message\":\"\xff\"}", false},
};

TEST(ReadMcpResponse, AcceptanceRules) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.text);
    auto r = read_mcp_response(c.text);
    // ASSERT ends the test at the first row that disagrees, which also keeps r->kind from being
    // read when there is no value; the trace names the row.
    ASSERT_EQ(r.has_value(), c.ok) << (r ? "" : r.error().to_string());
    if (c.ok) {
      EXPECT_EQ(r->kind, c.kind);
    }
  }
}

TEST(ReadMcpResponse, Payloads) {
  // A scope may arrive as a plain string or as an object whose single key is the scope and whose
  // value is null or {}. The three forms decode to the same enum type, in the order sent. The type
  // comes last here, so the fields are met before the kind is known.
  auto auth = read_mcp_response(
      R"({"approved_scopes":["environments:list",{"environments:create":null},{"mounts:list":{}}],)"
      R"("account_uuid":"u-1","type":"authenticated"})");
  ASSERT_THAT(auth, qv::testing::IsOk());
  EXPECT_EQ(auth->account_uuid, "u-1");
  EXPECT_THAT(auth->approved_scopes,
              ElementsAre(McpScope::kEnvironmentsList, McpScope::kEnvironmentsCreate,
                          McpScope::kMountsList));

  auto empty =
      read_mcp_response(R"({"type":"authenticated","account_uuid":"","approved_scopes":[]})");
  ASSERT_THAT(empty, qv::testing::IsOk());
  EXPECT_THAT(empty->approved_scopes, IsEmpty());

  auto summary = [](std::string_view id, std::string_view name) {
    return EnvironmentSummary{qv::json::Text::owned(id), qv::json::Text::owned(name)};
  };
  // The texts outlive the reading and the moves of the response: plain ones
  // point into the answer it keeps, escaped ones are decoded copies.
  auto list = read_mcp_response(
      R"({"type":"listEnvironments","environments":[{"name":"N","environmentId":"E","x":1},)"
      R"(["E2","N2"],{"environmentId":"E\"3","name":"caf\u00e9 \ud83d\ude00"}]})");
  ASSERT_THAT(list, qv::testing::IsOk());
  McpResponse moved = std::move(*list);
  EXPECT_THAT(moved.environments, ElementsAre(summary("E", "N"), summary("E2", "N2"),
                                              summary("E\"3", "caf\xc3\xa9 \xf0\x9f\x98\x80")));
  auto tree = read_mcp_response(
      R"({"environments":[{"environmentId":"T","name":"\tN"}],"type":"listEnvironments"})");
  ASSERT_THAT(tree, qv::testing::IsOk());
  EXPECT_THAT(tree->environments, ElementsAre(summary("T", "\tN")));

  auto arr = read_mcp_response(R"(["authenticated","u",["mounts:create"]])");
  ASSERT_THAT(arr, qv::testing::IsOk());
  EXPECT_EQ(arr->account_uuid, "u");
  EXPECT_THAT(arr->approved_scopes, ElementsAre(McpScope::kMountsCreate));

  auto vars = read_mcp_response(R"({"type":"listVariables","variableNames":["A","B"]})");
  ASSERT_THAT(vars, qv::testing::IsOk());
  EXPECT_THAT(vars->variable_names, ElementsAre("A", "B"));

  auto created = read_mcp_response(R"({"type":"createEnvironment","environmentId":"new"})");
  ASSERT_THAT(created, qv::testing::IsOk());
  EXPECT_EQ(created->environment_id, "new");

  auto err = read_mcp_response(R"({"type":"error","message":"it \"broke\""})");
  ASSERT_THAT(err, qv::testing::IsOk());
  EXPECT_EQ(err->message, "it \"broke\"");
}

TEST(ReadMcpResponse, NestingLimit) {
  auto nested = [](int depth) {
    // The outer object counts as the first level.
    std::string s = R"({"type":"denied","x":)";
    // Both loops start at 1 because the object is already one level: depth 127 puts 126 arrays
    // inside it, and depth 128 puts 127.
    for (int i = 1; i < depth; ++i) s += '[';
    for (int i = 1; i < depth; ++i) s += ']';
    return s + "}";
  };
  // 127 levels is the deepest answer accepted. x is an unknown key, so the limit also holds for
  // values that are skipped.
  EXPECT_THAT(read_mcp_response(nested(127)), qv::testing::IsOk());
  EXPECT_FALSE(read_mcp_response(nested(128)).has_value());
}

}  // namespace
}  // namespace qv::mcp
