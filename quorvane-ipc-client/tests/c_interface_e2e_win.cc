// The shared C interface cases (c_interface_e2e_test.cc) on Windows, run
// under wine: the library loaded as a host loads it, the stand-in desktop
// application signed by the maker and installed as the per-user
// installation (qv/testing/signed_install.h), or unsigned in the build tree.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "c_interface_e2e.h"
#include "qv/testing/signed_install.h"
#include "qv/testing/win_child.h"
#include "qv/testing/temp_dir.h"

namespace qv::ipc_e2e {
namespace {

namespace fs = std::filesystem;
using qv::testing::WinChild;

using Send = int32_t (*)(const uint8_t*, size_t, uint8_t**, size_t*, size_t*);
using Free = void (*)(uint8_t*, size_t, size_t);

// The library, loaded for the suite.
struct Library {
  Library() : module(LoadLibraryA(QV_SDK_IPC_DLL)) {
    if (module == nullptr) return;
    send = reinterpret_cast<Send>(
        reinterpret_cast<void*>(GetProcAddress(module, "qv_sdk_ipc_send_message")));
    free_response = reinterpret_cast<Free>(
        reinterpret_cast<void*>(GetProcAddress(module, "qv_sdk_ipc_free_response")));
  }
  ~Library() {
    if (module != nullptr) FreeLibrary(module);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  HMODULE module;
  Send send = nullptr;
  Free free_response = nullptr;
};

std::optional<Library>& loaded() {
  static std::optional<Library> lib;
  return lib;
}
const Library& library() { return *loaded(); }

std::wstring quoted(const fs::path& p) { return qv::testing::quoted_argument(p.wstring()); }

class WineEnds : public SdkEnds {
 public:
  WineEnds() : dir_(temp_.path()) {}
  ~WineEnds() override { app_.reset(); }

  ::testing::AssertionResult start(const std::string& rules, Install install) override {
    std::ofstream(dir_ / "script.json") << R"({"sdk":{"rules":[)" + rules + "]}}";
    const fs::path program = install == Install::kSigned
                                 ? qv::testing::installed_application_dir() / "Quorvane.exe"
                                 : fs::path(QV_STAND_IN_DESKTOP);
    auto app = WinChild::start(quoted(program) + L" --script " + quoted(dir_ / "script.json"));
    if (!app) return ::testing::AssertionFailure() << "the stand-in did not start";
    app_.emplace(std::move(*app));
    if (app_->read_line() != "ready") return ::testing::AssertionFailure() << "the stand-in ended";
    return ::testing::AssertionSuccess();
  }
  int32_t send_message(const uint8_t* message, size_t message_len, uint8_t** out_answer,
                       size_t* out_len, size_t* out_cap) override {
    return library().send(message, message_len, out_answer, out_len, out_cap);
  }
  void free_response(uint8_t* answer, size_t len, size_t cap) override {
    library().free_response(answer, len, cap);
  }

 private:
  qv::testing::TempDir temp_;  // before dir_, which names it
  fs::path dir_;
  std::optional<WinChild> app_;
};

}  // namespace

std::unique_ptr<SdkEnds> make_sdk_ends() { return std::make_unique<WineEnds>(); }

void set_up_sdk_machine() {
  loaded().emplace();
  ASSERT_NE(library().module, nullptr) << GetLastError();
  ASSERT_NE(library().send, nullptr);
  ASSERT_NE(library().free_response, nullptr);
  qv::testing::install_signed_application(QV_WINE_SIGNED_DIR);
}

void tear_down_sdk_machine() {
  qv::testing::remove_signed_application();
  loaded().reset();
}

}  // namespace qv::ipc_e2e
