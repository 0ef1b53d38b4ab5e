// quorvane-mcp.exe as a client meets it on Windows (run under wine): JSON-RPC
// lines over its standard streams, answered in order; tool calls reach the
// signed stand-in desktop application, installed as the per-user
// installation, through the verified \\.\pipe\quorvane-mcp.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "qv/mcp/service.h"
#include "qv/testing/signed_install.h"
#include "qv/testing/win_child.h"
#include "qv/testing/temp_dir.h"

namespace {

// Runs the program with `input` as its whole standard input and gives back
// its whole standard output. With `answers`, the input is closed only once
// that many lines have come out (or after a minute): answers still owed when
// the input ends get a bounded grace only, which a loaded machine can outrun.
std::string run_program(const std::string& input, DWORD* exit_code, std::size_t answers = 0) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
  if (!CreatePipe(&in_read, &in_write, &inherit, 0) ||
      !CreatePipe(&out_read, &out_write, &inherit, 0)) {
    ADD_FAILURE() << "pipes: " << GetLastError();
    return {};
  }
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in_read;
  si.hStdOutput = out_write;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  std::string command = std::string("\"") + QV_MCP_PROGRAM + "\"";
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &si, &pi);
  CloseHandle(in_read);
  CloseHandle(out_write);
  if (!started) {
    ADD_FAILURE() << "start: " << GetLastError();
    CloseHandle(in_write);
    CloseHandle(out_read);
    return {};
  }
  std::mutex mu;
  std::condition_variable seen;
  std::size_t lines = 0;
  std::thread writer([&] {
    DWORD n = 0;
    WriteFile(in_write, input.data(), static_cast<DWORD>(input.size()), &n, nullptr);
    std::unique_lock lock(mu);
    seen.wait_for(lock, std::chrono::minutes(1), [&] { return lines >= answers; });
    CloseHandle(in_write);
  });
  std::string output;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(out_read, buf, sizeof buf, &n, nullptr) && n > 0) {
    output.append(buf, n);
    const std::lock_guard lock(mu);
    lines = static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
    seen.notify_one();
  }
  {
    // The output ended before the answers did: nothing more is waited for.
    const std::lock_guard lock(mu);
    lines = answers;
    seen.notify_one();
  }
  writer.join();
  CloseHandle(out_read);
  WaitForSingleObject(pi.hProcess, INFINITE);
  GetExitCodeProcess(pi.hProcess, exit_code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return output;
}

TEST(McpProgramWin, AnswersInitializeAndToolsList) {
  const std::string input =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
      R"("capabilities":{},"clientInfo":{"name":"wine-test","version":"1"}}})"
      "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\r\n"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"
      "\n";
  DWORD exit_code = 1;
  const std::string output = run_program(input, &exit_code);
  EXPECT_EQ(exit_code, 0u);
  // The answers of the program's own service, each line ending in a bare
  // line feed: no text-mode translation on the way out.
  qv::executor::BlockingPool pool;
  auto service = qv::mcp::build_tool_router(std::make_shared<qv::mcp::McpPipeClient>(
      pool, [](std::string_view, qv::SecretBuffer) { return std::nullopt; }, [] { return false; }));
  const auto tools = service->list_tools();
  ASSERT_TRUE(tools.has_value());
  EXPECT_EQ(output, R"({"jsonrpc":"2.0","id":1,"result":)" + service->get_info() +
                        "}\n"
                        R"({"jsonrpc":"2.0","id":2,"result":)" +
                        *tools + "}\n");
}

// The Linux suite runs the full table of tools through the MCP SDK's client
// (tests/node/mcp.test.mjs); this is the same exchange on the Windows pipe:
// answers and failures as the application gives them, each call answered by
// its id.
TEST(McpProgramWin, ToolCallsReachTheVerifiedApplicationThroughItsPipe) {
  namespace fs = std::filesystem;
  qv::testing::install_signed_application(QV_WINE_SIGNED_DIR);
  const qv::testing::TempDir temp;
  const fs::path& dir = temp.path();
  std::ofstream(dir / "script.json") << R"({"mcp":{"rules":[
    {"match":{"text":"{\"type\":\"listEnvironments\",\"request\":{\"accountId\":\"acc-1\"}}"},
     "answer":{"text":"{\"type\":\"listEnvironments\",\"environments\":[{\"environmentId\":\"env-1\",\"name\":\"Prod\"}]}"}},
    {"match":{"text":"{\"type\":\"listEnvironments\",\"request\":{\"accountId\":\"acc-missing\"}}"},
     "answer":{"text":"{\"type\":\"accountNotFound\"}"}},
    {"match":{"text":"{\"type\":\"createEnvironment\",\"request\":{\"accountId\":\"acc-1\",\"environmentName\":\"Dev\"}}"},
     "answer":{"text":"{\"type\":\"createEnvironment\",\"environmentId\":\"env-new\"}"}},
    {"answer":{"text":"{\"type\":\"error\",\"message\":\"unscripted request\"}"}}]}})";
  {
    auto app = qv::testing::WinChild::start(
        qv::testing::quoted_argument(
            (qv::testing::installed_application_dir() / "Quorvane.exe").wstring()) +
        L" --script " + qv::testing::quoted_argument((dir / "script.json").wstring()));
    ASSERT_TRUE(app);
    ASSERT_EQ(app->read_line(), "ready");
    const std::string input =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
        R"("capabilities":{},"clientInfo":{"name":"wine-test","version":"1"}}})"
        "\n"
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
        "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_environments","arguments":{"accountId":"acc-1"}}})"
        "\n"
        R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"list_environments","arguments":{"accountId":"acc-missing"}}})"
        "\n"
        R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"create_environment","arguments":{"accountId":"acc-1","environmentName":"Dev"}}})"
        "\n"
        R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"list_environments","arguments":{"accountId":"acc-other"}}})"
        "\n";
    DWORD exit_code = 1;
    const std::string output = run_program(input, &exit_code, 5);
    EXPECT_EQ(exit_code, 0u);
    // The calls may finish in any order; each line is its call's whole answer.
    std::map<std::string, std::string> by_id;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      const auto at = line.find(R"("id":)");
      if (at != std::string::npos) by_id[line.substr(at + 5, line.find(',', at) - at - 5)] = line;
    }
    EXPECT_EQ(
        by_id["2"],
        R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"{\n  \"environments\": [\n    {\n      \"environmentId\": \"env-1\",\n      \"name\": \"Prod\"\n    }\n  ]\n}"}],"isError":false}})");
    EXPECT_EQ(
        by_id["3"],
        R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Account not found with ID: acc-missing"}})");
    EXPECT_EQ(
        by_id["4"],
        R"({"jsonrpc":"2.0","id":4,"result":{"content":[{"type":"text","text":"{\n  \"environmentId\": \"env-new\"\n}"}],"isError":false}})");
    EXPECT_EQ(by_id["5"],
              R"({"jsonrpc":"2.0","id":5,"error":{"code":-32600,"message":"unscripted request"}})");
    EXPECT_EQ(by_id.size(), 5u) << output;
  }
  qv::testing::remove_signed_application();
}

}  // namespace
