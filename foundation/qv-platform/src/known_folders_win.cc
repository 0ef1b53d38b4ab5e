#include "qv/platform/known_folders.h"

#include <windows.h>
// windows.h first: the COM and shell declarations build on it.
#include <objbase.h>
#include <shlobj.h>

#include <thread>

#include "internal_win.h"
#include "qv/platform/process.h"
#include "qv/platform/security.h"

namespace qv::platform {

namespace {

// COM is entered on a thread of the lookup's own, so the caller's thread
// never gets an apartment it did not ask for; the thread ends with the call.
Result<std::string, WindowsError> lookup_on_own_thread(const GUID& folder) {
  Result<std::string, WindowsError> result = Err(WindowsError::from_hresult(E_UNEXPECTED));
  try {
    std::thread worker([&] {
      HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
      if (FAILED(hr)) {
        result = Err(WindowsError::from_hresult(static_cast<std::uint32_t>(hr)));
        return;
      }
      PWSTR path = nullptr;
      hr = SHGetKnownFolderPath(folder, KF_FLAG_DEFAULT, nullptr, &path);
      if (SUCCEEDED(hr)) {
        result = internal::narrow(path);
      } else {
        result = Err(WindowsError::from_hresult(static_cast<std::uint32_t>(hr)));
      }
      CoTaskMemFree(path);
      CoUninitialize();
    });
    worker.join();
  } catch (const std::system_error& e) {
    return Err(WindowsError::from_win32(static_cast<std::uint32_t>(e.code().value())));
  }
  return result;
}

}  // namespace

Result<std::string, WindowsError> known_folder(KnownFolderId id) {
  std::wstring text = L"{" + internal::widen(id.guid) + L"}";
  GUID guid{};
  if (FAILED(IIDFromString(text.c_str(), &guid))) {
    return Err(WindowsError::from_win32(win32::kInvalidParameter));
  }
  return lookup_on_own_thread(guid);
}

// The lookup uses this process's token, so only its own user's profile
// folder can be named.
Result<std::string, WindowsError> user_home_directory(const UserId& user) {
  QV_ASSIGN_OR_RETURN(UserId self, process_user(ProcessHandle::current()));
  if (user != self) return Err(WindowsError::from_win32(win32::kNotFound));
  return known_folder(kFolderProfile);
}

}  // namespace qv::platform
