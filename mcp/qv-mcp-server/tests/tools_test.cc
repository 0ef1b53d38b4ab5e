/*
 * Drives the tool service from a tool call to its outcome, with a fake desktop application at the
 * far end. A test sets answers by request kind on FakeDesktop, then uses the fixture's call(),
 * which runs the coroutine on its own io_context and returns the outcome as text. Requests pass
 * from the service through McpPipeClient to FakeDesktop::exchange, which records them and looks up
 * the answer. Expected outcomes come from text() and error(), in the same readable form. Answers
 * and unreachable counts must be set before the call that meets them. The last test covers service
 * information and documents, which need no desktop.
 */
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "qv/json/reader.h"
#include "qv/json/writer.h"
#include "qv/mcp/service.h"
#include "qv/testing/matchers.h"

namespace qv::mcp {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string as_text(const SecretBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.bytes().data()), b.bytes().size());
}
SecretBuffer as_bytes(std::string_view s) {
  return SecretBuffer(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

// The desktop application as the tools see it: answers by request kind (the
// tag that every request starts with), records every request.
// Outcomes as comparable, readable text.
std::string show(const rpc::Outcome& o) {
  // Success and failure get different prefixes, so a result cannot pass for an error with the same
  // words. A failure reads, for example, "error -32602: tool not found".
  if (o) return "ok:" + *o;
  return "error " + std::to_string(o.error().code) + ": " + o.error().message;
}
// Expected results go through text_tool_result as well, so the form of that wrapper is compared
// with a literal once, in SuccessAnswersArePrettyJsonOrFixedTexts.
std::string text(std::string_view t) { return "ok:" + text_tool_result(t); }
std::string error(int code, std::string_view m) {
  return show(Err(rpc::RpcError{code, std::string(m)}));
}

// mu_ guards requests_, and exchange() also holds it while it searches answers_. answer() takes no
// lock, so set the answers while no call is running. The two counters are atomic and are used
// outside the lock.
class FakeDesktop {
 public:
  // A second answer for a kind replaces the first, which lets one test walk a tool through many
  // answers.
  void answer(std::string_view kind, std::string answer) {
    answers_[std::string(kind)] = std::move(answer);
  }
  // Counts down: the next n exchanges fail as if nobody were listening, and those after them get
  // through.
  void set_unreachable_attempts(int n) { unreachable_ = n; }
  std::vector<std::string> requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }
  // Counts unreachable attempts too, whereas requests() holds just those that got through.
  int attempts() const { return attempts_; }

  std::optional<SecretBuffer> exchange(std::string_view pipe, SecretBuffer request) {
    EXPECT_EQ(pipe, kMcpPipeName);
    ++attempts_;
    if (unreachable_ > 0) {
      --unreachable_;
      return std::nullopt;
    }
    const std::string text = as_text(request);
    std::lock_guard lock(mu_);
    requests_.push_back(text);
    // The closing quote belongs to the match. Without it authenticate, which the map sorts first,
    // would also match a request of kind authenticateEnvironment and give it the wrong answer.
    for (const auto& [kind, answer] : answers_)
      if (text.starts_with(R"({"type":")" + kind + "\"")) return as_bytes(answer);
    // A kind with no answer set looks the same to the client as an unreachable desktop.
    return std::nullopt;
  }

 private:
  std::mutex mu_;
  std::map<std::string, std::string> answers_;
  std::vector<std::string> requests_;
  std::atomic<int> unreachable_{0};
  std::atomic<int> attempts_{0};
};

class ToolsTest : public ::testing::Test {
 protected:
  ToolsTest() {
    // Both callbacks capture this and read the fixture when they run, so a test may still change
    // launch_ok_ after construction. The policy allows three retries with no wait between them, so
    // the tests of failing exchanges do not sleep.
    client_ = std::make_shared<McpPipeClient>(
        pool_,
        [this](std::string_view p, SecretBuffer r) { return desktop_.exchange(p, std::move(r)); },
        [this] {
          ++launches_;
          return launch_ok_;
        },
        RetryPolicy{3, std::chrono::milliseconds(0)});
    service_ = build_tool_router(client_);
  }

  // Runs one tool call to its end and returns its outcome through show(). The io_context is local,
  // so no work queued on it carries over to the next call. A null arguments pointer leaves the
  // optional empty, as in a request without arguments.
  std::string call(std::string name, const char* arguments = nullptr, bool task = false) {
    rpc::CallToolParams params;
    params.name = std::move(name);
    params.task = task;
    // A literal, which outlives the call.
    if (arguments != nullptr) params.arguments = std::string_view(arguments);
    std::optional<rpc::Outcome> out;
    asio::io_context io;
    asio::co_spawn(io, service_->call_tool(std::move(params)),
                   [&out](std::exception_ptr e, rpc::Outcome o) {
                     ASSERT_FALSE(e);
                     out = std::move(o);
                   });
    // run() returns when the context has no work left, which is after the handler has filled out.
    io.run();
    return show(*out);
  }

  // Members are destroyed in reverse order, so service_ and client_ go before the launches_,
  // desktop_ and pool_ that the client and its callbacks refer to. Keep what they refer to above
  // them.
  executor::BlockingPool pool_;
  FakeDesktop desktop_;
  std::atomic<int> launches_{0};
  bool launch_ok_ = true;
  std::shared_ptr<McpPipeClient> client_;
  std::unique_ptr<DeveloperEnvironmentsMcpService> service_;
};

constexpr const char* kAccount = R"({"accountId":"acc-1"})";
constexpr const char* kCreate = R"({"accountId":"acc-1","environmentName":""})";
constexpr const char* kRename =
    R"({"accountId":"acc-1","environmentId":"env-1","environmentName":"New"})";
constexpr const char* kListVars = R"({"accountId":"acc-1","environmentId":"env-1"})";
constexpr const char* kAppend = R"({"accountId":"acc-1","environmentId":"env-1","variables":[]})";

TEST_F(ToolsTest, OperationAnswersMapByTheTable) {
  struct Tool {
    const char* name;
    const char* kind;
    const char* arguments;
  };
  // The position in this table is the column in Row: code[t] and message[t] belong to kTools[t].
  constexpr Tool kTools[] = {{"list_environments", "listEnvironments", kAccount},
                             {"create_environment", "createEnvironment", kCreate},
                             {"rename_environment", "renameEnvironment", kRename},
                             {"list_variables", "listVariables", kListVars},
                             {"append_variables", "appendVariables", kAppend}};
  constexpr const char* kUnexpected = "An unexpected error occurred";
  struct Row {
    const char* answer;
    int code[5];
    const char* message[5];
  };
  // accountNotFound names the account for list_environments and create_environment alone;
  // networkFailure has its own text for create_environment and rename_environment, and appError
  // for append_variables. disabledByPolicy gives the five tools one text, and error hands on the
  // desktop's own message, both with -32600. What is left, including a text that is not valid
  // JSON, ends as the general message with -32603.
  const Row kRows[] = {
      {R"({"type":"accountNotFound"})",
       {-32602, -32602, -32603, -32603, -32603},
       {"Account not found with ID: acc-1", "Account not found with ID: acc-1", kUnexpected,
        kUnexpected, kUnexpected}},
      {R"({"type":"disabledByPolicy"})",
       {-32600, -32600, -32600, -32600, -32600},
       {"Quorvane Environments are disabled for this account by policy",
        "Quorvane Environments are disabled for this account by policy",
        "Quorvane Environments are disabled for this account by policy",
        "Quorvane Environments are disabled for this account by policy",
        "Quorvane Environments are disabled for this account by policy"}},
      {R"({"type":"networkFailure"})",
       {-32603, -32603, -32603, -32603, -32603},
       {kUnexpected, "Unable to create Environment. Please check your network connection.",
        "Unable to rename Environment. Please check your network connection.", kUnexpected,
        kUnexpected}},
      {R"({"type":"appError"})",
       {-32603, -32603, -32603, -32603, -32603},
       {kUnexpected, kUnexpected, kUnexpected, kUnexpected,
        "An unexpected error occurred while updating variables"}},
      {R"({"type":"error","message":"no \"way\""})",
       {-32600, -32600, -32600, -32600, -32600},
       {"no \"way\"", "no \"way\"", "no \"way\"", "no \"way\"", "no \"way\""}},
      {R"({"type":"featureFlagDisabled"})",
       {-32603, -32603, -32603, -32603, -32603},
       {kUnexpected, kUnexpected, kUnexpected, kUnexpected, kUnexpected}},
      {R"({"type":"nothing"})",
       {-32603, -32603, -32603, -32603, -32603},
       {kUnexpected, kUnexpected, kUnexpected, kUnexpected, kUnexpected}},
      {R"({"type":"denied"})",
       {-32603, -32603, -32603, -32603, -32603},
       {kUnexpected, kUnexpected, kUnexpected, kUnexpected, kUnexpected}},
      {R"({"type":"not json)",
       {-32603, -32603, -32603, -32603, -32603},
       {kUnexpected, kUnexpected, kUnexpected, kUnexpected, kUnexpected}},
  };
  // The last three tools ask for approval before they send their own request. Without this answer
  // their rows would end there and never reach the answer under test.
  desktop_.answer("authenticateEnvironment",
                  R"({"type":"environmentAuthenticated","approved_scopes":[]})");
  for (const Row& row : kRows) {
    for (int t = 0; t < 5; ++t) {
      SCOPED_TRACE(std::string(kTools[t].name) + " answered " + row.answer);
      desktop_.answer(kTools[t].kind, row.answer);
      EXPECT_EQ(call(kTools[t].name, kTools[t].arguments), error(row.code[t], row.message[t]));
    }
  }
}

// Strings that need escapes are escaped in the text, and the text again as
// the result's string: quotes, backslashes, controls; other bytes as they are.
TEST_F(ToolsTest, ResultTextsEscapeTheirStrings) {
  desktop_.answer("authenticateEnvironment",
                  R"({"type":"environmentAuthenticated","approved_scopes":[]})");
  desktop_.answer("listEnvironments",
                  R"({"type":"listEnvironments","environments":[)"
                  R"({"environmentId":"e\"1","name":"a\\b\n\u0001\u00e9/"},["e2","\t"]]})");
  EXPECT_EQ(call("list_environments", kAccount),
            text("{\n  \"environments\": [\n    {\n      \"environmentId\": \"e\\\"1\",\n"
                 "      \"name\": \"a\\\\b\\n\\u0001\xc3\xa9/\"\n    },\n    {\n"
                 "      \"environmentId\": \"e2\",\n      \"name\": \"\\t\"\n    }\n  ]\n}"));
  desktop_.answer("createEnvironment", R"({"type":"createEnvironment","environmentId":"n\"w"})");
  EXPECT_EQ(call("create_environment", kCreate), text("{\n  \"environmentId\": \"n\\\"w\"\n}"));
  desktop_.answer("listVariables", R"({"type":"listVariables","variableNames":["A\\","\u001f"]})");
  EXPECT_EQ(call("list_variables", kListVars),
            text("{\n  \"variableNames\": [\n    \"A\\\\\",\n    \"\\u001f\"\n  ]\n}"));
}

// The list's text is the pretty JSON of the list the application sent,
// whatever its length and its strings (long ones, escapes, bytes above ASCII).
TEST_F(ToolsTest, ListTextIsThePrettyJsonOfTheList) {
  const std::string long_name(100, 'n');
  // No entries; an empty name; then an empty ID, strings of 100 and 101 characters, an escape at
  // the end and at the start of a long string, and bytes from 0x7f up.
  const std::vector<std::vector<std::pair<std::string, std::string>>> kLists = {
      {},
      {{"e1", ""}},
      {{"", long_name}, {long_name + "\"", "\\" + long_name}, {"\x7f\xc3\xa9", "a\nb"}},
  };
  for (const auto& list : kLists) {
    std::string answer = R"({"type":"listEnvironments","environments":[)";
    std::string expected;
    // Answer and expectation are built from the same list in one pass, the answer in compact form
    // and the expectation through a pretty Writer, so the layout is not spelled out again here.
    json::Writer pretty(expected, json::Style::kPretty);
    pretty.begin_object();
    pretty.key("environments");
    pretty.begin_array();
    for (size_t i = 0; i < list.size(); ++i) {
      if (i > 0) answer += ',';
      answer += R"({"environmentId":)";
      // write_escaped adds the quotes around the string too, so the pieces before and after it
      // have none.
      json::write_escaped(answer, list[i].first);
      answer += R"(,"name":)";
      json::write_escaped(answer, list[i].second);
      answer += '}';
      pretty.begin_object();
      pretty.key("environmentId");
      pretty.string(list[i].first);
      pretty.key("name");
      pretty.string(list[i].second);
      pretty.end_object();
    }
    pretty.end_array();
    pretty.end_object();
    answer += "]}";
    SCOPED_TRACE(answer);
    desktop_.answer("listEnvironments", answer);
    EXPECT_EQ(call("list_environments", kAccount), text(expected));
  }
}

TEST_F(ToolsTest, SuccessAnswersArePrettyJsonOrFixedTexts) {
  desktop_.answer("authenticateEnvironment",
                  R"({"type":"environmentAuthenticated","approved_scopes":[]})");
  desktop_.answer(
      "listEnvironments",
      R"({"type":"listEnvironments","environments":[{"environmentId":"e1","name":"Prod"}]})");
  EXPECT_EQ(call("list_environments", kAccount),
            text("{\n  \"environments\": [\n    {\n      \"environmentId\": \"e1\",\n"
                 "      \"name\": \"Prod\"\n    }\n  ]\n}"));
  desktop_.answer("listEnvironments", R"({"type":"listEnvironments","environments":[]})");
  EXPECT_EQ(call("list_environments", kAccount), text("{\n  \"environments\": []\n}"));
  desktop_.answer("createEnvironment", R"({"type":"createEnvironment","environmentId":"new"})");
  EXPECT_EQ(call("create_environment", kCreate), text("{\n  \"environmentId\": \"new\"\n}"));
  desktop_.answer("listVariables", R"({"type":"listVariables","variableNames":[]})");
  EXPECT_EQ(call("list_variables", kListVars), text("{\n  \"variableNames\": []\n}"));
  desktop_.answer("listVariables", R"({"type":"listVariables","variableNames":["A","B"]})");
  EXPECT_EQ(call("list_variables", kListVars),
            text("{\n  \"variableNames\": [\n    \"A\",\n    \"B\"\n  ]\n}"));
  desktop_.answer("renameEnvironment", R"({"type":"renameEnvironment"})");
  EXPECT_EQ(call("rename_environment", kRename), text("Environment successfully renamed."));
  desktop_.answer("appendVariables", R"({"type":"appendVariables"})");
  EXPECT_EQ(call("append_variables", kAppend), text("Environment variables successfully updated."));
  EXPECT_EQ(text_tool_result("x"), R"({"content":[{"type":"text","text":"x"}],"isError":false})");
}

TEST_F(ToolsTest, AuthenticateAnswers) {
  struct Case {
    const char* answer;
    std::string outcome;
  };
  // The approved scopes do not show in the result, and an empty account_uuid is passed on like any
  // other. A refusal is reported with -32600, the other failures with -32603. An answer that can
  // be read but has the wrong kind, listVariables here, gets the same text as one with missing
  // fields.
  const Case kCases[] = {
      {R"({"type":"authenticated","account_uuid":"u-1","approved_scopes":["mounts:list"]})",
       text(R"({"account_id":"u-1"})")},
      {R"({"type":"authenticated","account_uuid":"","approved_scopes":[]})",
       text(R"({"account_id":""})")},
      {R"({"type":"denied"})", error(-32600, "Authorization denied by user.")},
      {R"({"type":"error","message":"locked"})", error(-32603, "desktop app error: locked")},
      {R"({"type":"listVariables","variableNames":[]})",
       error(-32603, "invalid response from desktop app")},
      {R"({"type":"authenticated"})", error(-32603, "invalid response from desktop app")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    desktop_.answer("authenticate", c.answer);
    // Arguments of authenticate are ignored, whatever they are.
    EXPECT_EQ(call("authenticate", R"({"accountId":5})"), c.outcome);
  }
  EXPECT_THAT(
      desktop_.requests().front(),
      R"({"type":"authenticate","requested_scopes":["environments:list","environments:create"]})");
}

TEST_F(ToolsTest, EnvironmentApprovalComesFirstAndStopsARefusedCall) {
  // With this answer in place, list_variables would succeed if it went on after a refusal, so its
  // refusals below show that the approval was respected.
  desktop_.answer("listVariables", R"({"type":"listVariables","variableNames":["A"]})");
  struct Case {
    const char* approval;
    std::string outcome;
  };
  const Case kCases[] = {
      {R"({"type":"denied"})", error(-32600, "Environment authorization denied by user.")},
      {R"({"type":"error","message":"m"})", error(-32603, "desktop app error: m")},
      {R"({"type":"authenticated","account_uuid":"u","approved_scopes":[]})",
       error(-32603, "invalid response from desktop app")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.approval);
    desktop_.answer("authenticateEnvironment", c.approval);
    for (const char* tool : {"rename_environment", "list_variables", "append_variables"}) {
      SCOPED_TRACE(tool);
      const size_t before = desktop_.requests().size();
      // The tools' first letters differ, so one character picks the matching arguments. Arguments
      // short of a required key would stop the call before it asks for approval.
      EXPECT_EQ(call(tool, tool[0] == 'r'   ? kRename
                           : tool[0] == 'l' ? kListVars
                                            : kAppend),
                c.outcome);
      EXPECT_EQ(desktop_.requests().size(), before + 1);  // the approval only
    }
  }
  // Approval for another Environment still counts; each call asks again.
  desktop_.answer(
      "authenticateEnvironment",
      R"({"type":"environmentAuthenticated","approved_scopes":[],"environment_uuid":"other"})");
  const size_t before = desktop_.requests().size();
  const std::string listed = text("{\n  \"variableNames\": [\n    \"A\"\n  ]\n}");
  EXPECT_EQ(call("list_variables", kListVars), listed);
  EXPECT_EQ(call("list_variables", kListVars), listed);
  auto requests = desktop_.requests();
  // Two calls make two requests each, the approval and then listVariables; an approval remembered
  // from the first call would give 3.
  ASSERT_EQ(requests.size(), before + 4);
  EXPECT_EQ(
      requests[before],
      R"({"type":"authenticateEnvironment","account_uuid":"acc-1","environment":{"environment_uuid":"env-1"},)"
      R"("requested_scopes":["environments:rename","environments:list_variable_names",)"
      R"("environments:update_secrets","mounts:create","mounts:list"]})");
  EXPECT_EQ(requests[before + 1],
            R"({"type":"listVariables","request":{"accountId":"acc-1","environmentId":"env-1"}})");
}

TEST_F(ToolsTest, RouterRefusesBeforeReachingTheDesktop) {
  struct Case {
    const char* name;
    const char* arguments;
    bool task;
    std::string outcome;
  };
  // Names are matched exactly: a capital letter or a trailing space makes an unknown tool. The
  // task flag is judged before an unknown name is reported, so nope gets the task error and not
  // "tool not found", while authenticate, a known tool, answers that it does not support tasks.
  // Faulty arguments give the reader's own message behind a fixed prefix.
  const Case kCases[] = {
      {"List_environments", kAccount, false, error(-32602, "tool not found")},
      {"list_environments ", kAccount, false, error(-32602, "tool not found")},
      {"create_local_env_file", kAccount, false, error(-32602, "tool not found")},
      {"nope", nullptr, true, error(-32603, "Task processing not implemented")},
      {"authenticate", nullptr, true, error(-32602, "Tool does not support task-based invocation")},
      {"list_environments", nullptr, false,
       error(-32602, "failed to deserialize parameters: missing field `accountId`")},
      {"append_variables", R"({"accountId":"a","environmentId":"e","variables":[["n","v"]]})",
       false,
       error(-32602,
             "failed to deserialize parameters: invalid length 2, expected struct VariableInput "
             "with 3 elements")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(call(c.name, c.arguments, c.task), c.outcome);
  }
  // Not even an approval was requested: these refusals are made before the pipe is touched.
  EXPECT_EQ(desktop_.attempts(), 0);
}

TEST_F(ToolsTest, ListsSixToolsSortedByName) {
  auto listed = service_->list_tools();
  ASSERT_THAT(listed, qv::testing::IsOk());
  json::Reader r(*listed);
  auto v = r.read_document();
  ASSERT_TRUE(v.has_value());
  std::vector<std::string> names;
  for (const json::Value& t : v->find("tools")->elements())
    names.emplace_back(t.find("name")->as_string());
  EXPECT_THAT(names, ElementsAre("append_variables", "authenticate", "create_environment",
                                 "list_environments", "list_variables", "rename_environment"));
  // The closing braces are part of the match: this entry ends right after inputSchema, with no
  // annotations.
  EXPECT_THAT(
      *listed,
      HasSubstr(
          R"({"name":"authenticate","description":"Authenticate with the Quorvane desktop app to access Developer Environment tools.","inputSchema":{"type":"object","properties":{}}})"));
  EXPECT_EQ(show(service_->list_tools()), show(listed));
}

TEST_F(ToolsTest, LaunchesOnceThenRetries) {
  desktop_.answer("listEnvironments", R"({"type":"listEnvironments","environments":[]})");
  desktop_.answer("authenticate", R"({"type":"denied"})");
  // Unreachable for the first attempt and two retries: the third retry gets through.
  desktop_.set_unreachable_attempts(3);
  EXPECT_EQ(call("list_environments", kAccount), text("{\n  \"environments\": []\n}"));
  EXPECT_EQ(launches_, 1);
  // One first attempt and three retries. list_environments asks for no approval, which would have
  // been a fifth exchange.
  EXPECT_EQ(desktop_.attempts(), 4);
  EXPECT_TRUE(client_->launch_attempted());

  // After a launch was tried, a failed exchange ends at once.
  desktop_.set_unreachable_attempts(1);
  // A retry would get through, since the single failure is used up, and would return the denial
  // set above. The IPC error shows that there was no retry.
  EXPECT_EQ(call("authenticate"), error(-32603, "IPC request failed"));
  desktop_.set_unreachable_attempts(1);
  // The same failure is worded differently here: authenticate reports it as such,
  // list_environments gives the general message.
  EXPECT_EQ(call("list_environments", kAccount), error(-32603, "An unexpected error occurred"));
  EXPECT_EQ(launches_, 1);
}

TEST_F(ToolsTest, GivesUpAfterTheRetriesEvenWhenTheLaunchFailed) {
  launch_ok_ = false;
  desktop_.set_unreachable_attempts(100);
  EXPECT_EQ(
      call("authenticate"),
      error(-32603, "Quorvane desktop app is not running. Please open Quorvane and try again."));
  // The launcher reported failure, yet the three retries still followed the first attempt. The
  // count of 100 set above is far more than these four use up, so none of them gets through.
  EXPECT_EQ(desktop_.attempts(), 1 + 3);
  EXPECT_EQ(launches_, 1);
}

TEST_F(ToolsTest, ConcurrentFailuresLaunchOnce) {
  desktop_.set_unreachable_attempts(1000);
  asio::io_context io;
  std::vector<std::string> outcomes;
  for (int i = 0; i < 2; ++i) {
    rpc::CallToolParams params;
    params.name = "authenticate";
    // Both calls share one context, and their handlers run inside run() on this thread, so
    // outcomes needs no lock.
    asio::co_spawn(io, service_->call_tool(std::move(params)),
                   [&](std::exception_ptr, rpc::Outcome o) { outcomes.push_back(show(o)); });
  }
  io.run();
  EXPECT_EQ(launches_, 1);
  // One call launches the application and goes through its retries; the other finds the launch
  // already tried and ends at once. The test does not depend on which call takes which part or
  // finishes first, hence the match without order.
  EXPECT_THAT(
      outcomes,
      ::testing::UnorderedElementsAre(
          error(-32603, "IPC request failed"),
          error(-32603,
                "Quorvane desktop app is not running. Please open Quorvane and try again.")));
}

TEST(ServiceInfo, InformationAndResources) {
  executor::BlockingPool pool;
  // The exchange never answers and the launch fails, so what passes below does so without a
  // desktop.
  auto service = build_tool_router(std::make_shared<McpPipeClient>(
      pool, [](std::string_view, SecretBuffer) { return std::nullopt; }, [] { return false; }));
  const std::string info = service->get_info();
  // The last lines are ordinary literals because the dashes are given as the bytes e2 80 94, and a
  // raw literal would keep such escapes as plain characters.
  EXPECT_EQ(
      info,
      R"({"protocolVersion":"2025-06-18","capabilities":{"resources":{},"tools":{}},)"
      R"("serverInfo":{"name":"qv-mcp-rpc","version":"0.1.0"},)"
      R"("instructions":"This MCP server exposes tools for managing Quorvane Environments. )"
      R"(You can list, create, and rename Environments, and read and update environment )"
      R"(variables (secrets). Note: Features like local .env file destinations (locally )"
      R"(mounted .env files) are only supported on macOS and Linux. Read the getting-started )"
      R"(and environments-guide resources first.)"
      " Documentation: Environments \xe2\x80\x94 https://docs.quorvane.com/environments"
      " Local .env files \xe2\x80\x94 https://docs.quorvane.com/environments/local-env-files"
      R"("})");

  const struct {
    std::string_view uri, document, heading;
  } kDocuments[] = {
      {kGettingStartedUri, getting_started_document(),
       "# Getting Started with Quorvane Environments MCP Server\n"},
      {kEnvironmentsGuideUri, environments_guide_document(), "# Quorvane Environments Guide\n"},
  };
  for (const auto& d : kDocuments) {
    SCOPED_TRACE(d.uri);
    // The document itself, not an empty stand-in: its whole first line is the heading.
    EXPECT_EQ(d.document.substr(0, d.document.find('\n') + 1), d.heading);
    std::string expected;
    json::Writer w(expected);
    w.begin_object();
    w.key("contents");
    w.begin_array();
    w.begin_object();
    w.key("uri");
    w.string(d.uri);
    w.key("mimeType");
    w.string("text");
    w.key("text");
    w.string(d.document);
    w.end_object();
    w.end_array();
    w.end_object();
    EXPECT_EQ(show(service->read_resource(d.uri)), "ok:" + expected);
  }
  // URIs are matched as whole strings: a trailing slash, capitals in the scheme or a missing last
  // part makes the resource unknown. The message repeats the URI as it was given.
  for (const char* uri : {"quorvane://docs/getting-started/", "QUORVANE://docs/getting-started",
                          "quorvane://docs", "quorvane://docs/"}) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(show(service->read_resource(uri)),
              error(-32602, std::string("Unknown resource: ") + uri));
  }
  auto listed = service->list_resources();
  ASSERT_THAT(listed, qv::testing::IsOk());
  EXPECT_EQ(
      *listed,
      R"({"resources":[{"uri":"quorvane://docs/getting-started","name":"getting-started","title":"Getting Started",)"
      R"("description":"How to authenticate and use the Quorvane Environments MCP tools","mimeType":"text/markdown"},)"
      R"({"uri":"quorvane://docs/environments-guide","name":"environments-guide","title":"Environments Guide",)"
      R"("description":"Working with Quorvane Environments: variables, local .env files, and tool parameters",)"
      R"("mimeType":"text/markdown"}]})");
}

}  // namespace
}  // namespace qv::mcp
