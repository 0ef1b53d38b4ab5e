// The call stack of a failure, as module file name and offset per frame
// (symbols are resolved later, from the build's debug files; the folder is
// left out, since it holds the user's name).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "qv/browser_support/errors.h"

namespace qv::browser_support {

Backtrace Backtrace::capture() {
  void* frames[64];
  // Frame 0 is this function.
  const USHORT n = RtlCaptureStackBackTrace(1, 64, frames, nullptr);
  Backtrace out;
  for (USHORT i = 0; i < n; ++i) {
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(frames[i]), &module)) {
      const DWORD len = GetModuleFileNameA(module, name, MAX_PATH);
      if (len == 0 || len >= MAX_PATH) std::snprintf(name, sizeof name, "?");
    }
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    const auto at = reinterpret_cast<std::uintptr_t>(frames[i]);
    const char* file = name;
    for (const char* p = name; *p != '\0'; ++p)
      if (*p == '\\' || *p == '/') file = p + 1;
    char line[MAX_PATH + 32];
    std::snprintf(line, sizeof line, "%s+0x%llx", file,
                  static_cast<unsigned long long>(module != nullptr ? at - base : at));
    out.frames.emplace_back(line);
  }
  return out;
}

}  // namespace qv::browser_support
