/* A Windows host that signs in through the SDK core DLL, frees it and keeps
 * running (test-only; tests/unload_win.sh runs it under wine).
 *
 *   qv-sdk-lib-core-unload-host DLL TOKEN
 *
 * It loads and frees the DLL once before any call, then makes and releases
 * one service-account client (the server's CA must be among the system's
 * roots), calls FreeLibrary and outlives the library's threads. Exit status
 * 0 when all that held and the DLL stayed mapped each time, 1 otherwise. */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qv/stand_in_sdk_host/c_call.h"

typedef qv_host_call_fn call_fn;
typedef uint8_t (*stl_fn)(void*);
typedef void (*register_stl_fn)(stl_fn, void*);

/* The sign-in asks the host which protocol to use: the first. */
static uint8_t stl_v1(void* context) {
  (void)context;
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: qv-sdk-lib-core-unload-host DLL TOKEN\n");
    return 2;
  }
  int ok = 0;
  /* The module name is the file's own, so the loader can be asked about it. */
  const char* base = strrchr(argv[1], '\\');
  const char* slash = strrchr(argv[1], '/');
  if (slash != NULL && (base == NULL || slash > base)) base = slash;
  base = base ? base + 1 : argv[1];

  /* Loaded and freed before any call: it stays, whatever its libraries do
   * once they start (the TLS library may keep itself loaded only then). */
  HMODULE first = LoadLibraryA(argv[1]);
  if (first == NULL || !FreeLibrary(first)) {
    fprintf(stderr, "cannot load and free %s\n", argv[1]);
    return 1;
  }
  if (GetModuleHandleA(base) == NULL) {
    printf("freed before any call, the module is gone\n");
    return 1;
  }
  printf("freed before any call, still loaded\n");

  HMODULE lib = LoadLibraryA(argv[1]);
  call_fn init_client = lib ? (call_fn)(void*)GetProcAddress(lib, "init_client") : NULL;
  call_fn release_client = lib ? (call_fn)(void*)GetProcAddress(lib, "release_client") : NULL;
  register_stl_fn register_stl =
      lib ? (register_stl_fn)(void*)GetProcAddress(lib, "register_is_stl_v2_enabled") : NULL;
  if (init_client == NULL || release_client == NULL || register_stl == NULL) {
    fprintf(stderr, "cannot load %s\n", argv[1]);
  } else {
    register_stl(stl_v1, NULL);
    const char* fmt =
        "{\"serviceAccountToken\":\"%s\",\"programmingLanguage\":\"C\","
        "\"sdkVersion\":\"0010001\",\"integrationName\":\"demo\",\"integrationVersion\":\"1\","
        "\"requestLibraryName\":\"libcurl\",\"requestLibraryVersion\":\"7\",\"os\":\"windows\","
        "\"osVersion\":\"10\",\"architecture\":\"x86_64\"}";
    size_t n = strlen(fmt) + strlen(argv[2]) + 1;
    char* config = malloc(n);
    if (config == NULL) return 1;
    snprintf(config, n, fmt, argv[2]);
    char* answer = NULL;
    int32_t rc = qv_host_call(init_client, config, &answer);
    free(config);
    printf("init_client answered %d: %s\n", (int)rc, answer);
    if (rc == 0) {
      char* released = NULL;
      int32_t rc2 = qv_host_call(release_client, answer, &released);
      printf("release_client answered %d\n", (int)rc2);
      free(released);
      ok = rc2 == 0;
    }
    free(answer);
  }
  if (ok) {
    /* Freed as a host that is done with it frees it. */
    if (!FreeLibrary(lib)) {
      fprintf(stderr, "FreeLibrary failed: %lu\n", GetLastError());
      ok = 0;
    }
    /* The library's HTTP transport wakes at least once a second. */
    Sleep(2000);
    if (GetModuleHandleA(base) == NULL) {
      printf("freed, the module is gone\n");
      ok = 0;
    } else {
      printf("freed, still loaded, still running\n");
    }
  }
  fflush(stdout);
  return ok ? 0 : 1;
}
