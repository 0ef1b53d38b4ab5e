// The DLL stays loaded for the life of the process, as the Linux library
// does (-z nodelete): its HTTP transport keeps a thread and pooled
// connections past every call, so a FreeLibrary that took the code away
// would leave that thread running in freed memory.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Pinned: every later FreeLibrary leaves it in place. Only the loader's
    // count changes, so this is safe under the loader lock.
    HMODULE pinned = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCWSTR>(self), &pinned)) {
      return FALSE;
    }
  }
  return TRUE;
}
