// quorvane-mcp.exe as a client meets it on Windows (run under wine): JSON-RPC
// lines over its standard streams, answered in order.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

namespace {

using ::testing::HasSubstr;

// Runs the program with `input` as its whole standard input and gives back
// its whole standard output.
std::string run_program(const std::string& input, DWORD* exit_code) {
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
  std::thread writer([&] {
    DWORD n = 0;
    WriteFile(in_write, input.data(), static_cast<DWORD>(input.size()), &n, nullptr);
    CloseHandle(in_write);
  });
  std::string output;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(out_read, buf, sizeof buf, &n, nullptr) && n > 0) output.append(buf, n);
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
  const auto first_end = output.find('\n');
  ASSERT_NE(first_end, std::string::npos) << output;
  const std::string first = output.substr(0, first_end);
  const std::string rest = output.substr(first_end + 1);
  // Lines end in a bare line feed: no text-mode translation on the way out.
  EXPECT_EQ(first.find('\r'), std::string::npos);
  EXPECT_THAT(first, HasSubstr(R"("id":1,"result":{"protocolVersion":"2025-06-18")"));
  EXPECT_THAT(first, HasSubstr(R"("serverInfo":{"name":"qv-mcp-rpc")"));
  EXPECT_THAT(rest, HasSubstr(R"("id":2,"result":{"tools":[)"));
  EXPECT_THAT(rest, HasSubstr(R"("name":"append_variables")"));
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2);
}

}  // namespace
