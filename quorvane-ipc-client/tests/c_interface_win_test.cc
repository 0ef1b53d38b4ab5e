// qv_sdk_ipc_client.dll as a host loads it on Windows (run under wine): its
// exports, and the refusal of a pipe server that is not the signed desktop
// application in its install folder (the stand-in desktop, unsigned).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "qv/ipc_client/qv_sdk_ipc_client.h"
#include "qv/testing/temp_dir.h"

namespace {

using Send = int32_t (*)(const uint8_t*, size_t, uint8_t**, size_t*, size_t*);
using Free = void (*)(uint8_t*, size_t, size_t);
using ApiVersion = int32_t (*)();

class Library {
 public:
  Library() : module_(LoadLibraryA(QV_SDK_IPC_DLL)) {}
  ~Library() {
    if (module_) FreeLibrary(module_);
  }
  template <class Fn>
  Fn get(const char* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  explicit operator bool() const { return module_ != nullptr; }

 private:
  HMODULE module_;
};

// The stand-in desktop serving the SDK pipe until its input closes.
class StandIn {
 public:
  explicit StandIn(const std::filesystem::path& script, const std::filesystem::path& record) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in_read = nullptr, out_write = nullptr;
    CreatePipe(&in_read, &in_write_, &inherit, 0);
    CreatePipe(&out_read_, &out_write, &inherit, 0);
    SetHandleInformation(in_write_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_read;
    si.hStdOutput = out_write;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string command = std::string("\"") + QV_STAND_IN_DESKTOP + "\" --script \"" +
                          script.string() + "\" --record \"" + record.string() + "\"";
    started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &si, &process_);
    CloseHandle(in_read);
    CloseHandle(out_write);
  }
  ~StandIn() {
    CloseHandle(in_write_);
    if (started_) {
      WaitForSingleObject(process_.hProcess, INFINITE);
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
    CloseHandle(out_read_);
  }
  // Waits for its "ready" line.
  bool ready() {
    std::string seen;
    char c = 0;
    DWORD n = 0;
    while (started_ && ReadFile(out_read_, &c, 1, &n, nullptr) && n == 1) {
      if (c == '\n') return seen == "ready" || seen == "ready\r";
      seen.push_back(c);
    }
    return false;
  }

 private:
  HANDLE in_write_ = nullptr;
  HANDLE out_read_ = nullptr;
  PROCESS_INFORMATION process_{};
  BOOL started_ = FALSE;
};

TEST(CInterfaceWin, ExportsTheCInterfaceAndTheAddOnEntry) {
  Library lib;
  ASSERT_TRUE(lib) << GetLastError();
  auto send = lib.get<Send>("qv_sdk_ipc_send_message");
  auto free_response = lib.get<Free>("qv_sdk_ipc_free_response");
  ASSERT_NE(send, nullptr);
  ASSERT_NE(free_response, nullptr);
  EXPECT_NE(lib.get<void*>("napi_register_module_v1"), nullptr);
  auto api_version = lib.get<ApiVersion>("node_api_module_get_api_version_v1");
  ASSERT_NE(api_version, nullptr);
  EXPECT_GE(api_version(), 8);

  uint8_t* answer = nullptr;
  size_t len = 0, cap = 0;
  EXPECT_EQ(send(nullptr, 0, &answer, &len, &cap), QV_SDK_IPC_INVALID_ARGUMENT);
  free_response(nullptr, 0, 0);
  // Nobody serves the pipe.
  const uint8_t message[] = {'h', 'i'};
  EXPECT_EQ(send(message, sizeof message, &answer, &len, &cap), QV_SDK_IPC_CONNECT);
  EXPECT_EQ(answer, nullptr);
}

TEST(CInterfaceWin, RefusesAServerThatIsNotTheSignedApplication) {
  Library lib;
  ASSERT_TRUE(lib);
  auto send = lib.get<Send>("qv_sdk_ipc_send_message");
  ASSERT_NE(send, nullptr);
  const qv::testing::TempDir temp;
  const auto& dir = temp.path();
  const auto script = dir / "script.json";
  const auto record = dir / "record.txt";
  std::ofstream(script) << R"({"sdk":{"rules":[{"answer":{"echo":true}}]}})";
  {
    StandIn app(script, record);
    ASSERT_TRUE(app.ready());
    const uint8_t message[] = {'s', 'e', 'c', 'r', 'e', 't'};
    uint8_t* answer = nullptr;
    size_t len = 0, cap = 0;
    EXPECT_EQ(send(message, sizeof message, &answer, &len, &cap), QV_SDK_IPC_CONNECT);
  }
  // The secret never reached the unverified server.
  std::ifstream in(record);
  std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(recorded.find("secret"), std::string::npos);
}

}  // namespace
