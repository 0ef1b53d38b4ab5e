// Private helpers shared by the Win32 back-end files of qv-platform.
#pragma once

#include <windows.h>
// windows.h first: the object-type declarations build on it.
#include <accctrl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "qv/platform/file.h"
#include "qv/platform/handle.h"
#include "qv/platform/security.h"
#include "qv/platform/user_id.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

// The kernel handle inside an OwnedHandle, for the Win32 back-end files.
struct HandleAccess {
  // NULL and INVALID_HANDLE_VALUE both mean "no handle".
  static OwnedHandle adopt(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return OwnedHandle();
    return OwnedHandle(reinterpret_cast<std::intptr_t>(h));
  }
  static HANDLE get(const OwnedHandle& h) {
    return h ? reinterpret_cast<HANDLE>(h.value_) : INVALID_HANDLE_VALUE;
  }
  static HANDLE release(OwnedHandle& h) {
    HANDLE out = get(h);
    h.value_ = OwnedHandle::kNone;
    return out;
  }
};

// The handle inside a File.
struct FileAccess {
  static HANDLE get(const File& file);
};

// A user of this back end is its SID, as text.
struct UserIdAccess {
  static UserId of_text(std::string text) { return UserId(std::move(text)); }
};

class ProcessHandle;

// The kernel handle of a ProcessHandle: the pseudo-handle for the current
// process, which is never closed.
struct ProcessAccess {
  static HANDLE get(const ProcessHandle& process);
};

}  // namespace qv::platform

namespace qv::platform::internal {

// Owner, group and DACL of an object (GetSecurityInfo).
Result<SecurityDescriptor, WindowsError> descriptor_of(HANDLE object, SE_OBJECT_TYPE type);

// The thread's last error as a WindowsError; call right after the failing call.
inline WindowsError last_error() { return WindowsError::from_win32(GetLastError()); }

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring widen(std::string_view utf8);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view wide);
// UTF-8 to UTF-16 refusing invalid input with Win32 87.
Result<std::wstring, WindowsError> widen_strict(std::string_view utf8);

// Joins the process to its multithreaded apartment for the rest of its life
// (CoIncrementMTAUsage, once per process), for a thread outside any
// apartment whose runtime activation answered CO_E_NOTINITIALIZED; the
// call's answer.
HRESULT keep_multithreaded_apartment();

// An OwnedHandle seen as the kernel handle it holds.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(HandleAccess::adopt(h)) {}
  HANDLE get() const { return HandleAccess::get(h_); }
  explicit operator bool() const { return static_cast<bool>(h_); }
  OwnedHandle take() && { return std::move(h_); }
  // Gives the handle up to a new owner (an Asio stream).
  HANDLE release() { return HandleAccess::release(h_); }

 private:
  OwnedHandle h_;
};

}  // namespace qv::platform::internal
