/* A host program of the SDK core library for scripts/demo and end-to-end
 * tests (test-only): it loads the library with dlopen, creates one client
 * from a service-account token, prints the library's answer and releases the
 * client.
 *
 *   stand-in-sdk-host LIBRARY TOKEN [--stl-v2] [--unload]
 *
 * With --unload it then unloads the library (dlclose), as a host that is
 * done with it does, and keeps running for a while longer than the
 * library's threads sleep, to show that nothing of the library runs on.
 *
 * Exit status: 0 when the client was created and released (and, with
 * --unload, the host outlived the unload), 1 otherwise. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qv/stand_in_sdk_host/c_call.h"
#include <time.h>

typedef qv_host_call_fn call_fn;
typedef uint8_t (*stl_fn)(void*);
typedef void (*register_stl_fn)(stl_fn, void*);

static uint8_t stl_switch(void* context) { return *(const uint8_t*)context; }

static const char kUsage[] =
    "usage: stand-in-sdk-host LIBRARY TOKEN [--stl-v2] [--unload]\n"
    "       stand-in-sdk-host --help\n"
    "Loads the SDK core library LIBRARY, creates one client from the\n"
    "service-account TOKEN, prints the library's answer and releases the client.\n"
    "  --stl-v2   the host reports the second session protection as enabled\n"
    "  --unload   unloads the library afterwards and outlives its threads\n";

int main(int argc, char** argv) {
  static uint8_t stl_v2 = 0;
  int unload = 0;
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    fputs(kUsage, stdout);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (i >= 3 && strcmp(argv[i], "--stl-v2") == 0) {
      stl_v2 = 1;
    } else if (i >= 3 && strcmp(argv[i], "--unload") == 0) {
      unload = 1;
    } else if (argv[i][0] == '-' || i >= 3) {
      fprintf(stderr, "stand-in-sdk-host: unknown %s \"%s\"\n%s",
              argv[i][0] == '-' ? "option" : "argument", argv[i], kUsage);
      return 2;
    }
  }
  if (argc < 3) {
    fprintf(stderr, "stand-in-sdk-host: a library and a token are needed\n%s", kUsage);
    return 2;
  }
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  call_fn init_client = (call_fn)dlsym(lib, "init_client");
  call_fn release_client = (call_fn)dlsym(lib, "release_client");
  register_stl_fn register_stl = (register_stl_fn)dlsym(lib, "register_is_stl_v2_enabled");
  if (!init_client || !release_client || !register_stl) {
    fprintf(stderr, "the library lacks an export\n");
    return 1;
  }
  register_stl(stl_switch, &stl_v2);

  const char* fmt =
      "{\"serviceAccountToken\":\"%s\",\"programmingLanguage\":\"C\",\"sdkVersion\":\"0010001\","
      "\"integrationName\":\"demo\",\"integrationVersion\":\"1\",\"requestLibraryName\":"
      "\"libcurl\","
      "\"requestLibraryVersion\":\"7\",\"os\":\"linux\",\"osVersion\":\"6\","
      "\"architecture\":\"x86_64\"}";
  size_t n = strlen(fmt) + strlen(argv[2]) + 1;
  char* config = malloc(n);
  if (config == NULL) return 1;
  snprintf(config, n, fmt, argv[2]);
  char* answer = NULL;
  int32_t rc = qv_host_call(init_client, config, &answer);
  free(config);
  printf("init_client (%s) answered %d: %s\n", stl_v2 ? "STL v2" : "STL v1", rc, answer);
  if (rc != 0) {
    free(answer);
    return 1;
  }
  char* released = NULL;
  int32_t rc2 = qv_host_call(release_client, answer, &released);
  printf("release_client(%s) answered %d%s%s\n", answer, rc2, *released ? ": " : "", released);
  free(answer);
  free(released);
  if (rc2 != 0) return 1;
  if (unload) {
    if (dlclose(lib) != 0) {
      fprintf(stderr, "dlclose: %s\n", dlerror());
      return 1;
    }
    /* The library's HTTP transport wakes at least once a second. */
    struct timespec later = {2, 0};
    while (nanosleep(&later, &later) != 0) {
    }
    printf("unloaded, still running\n");
  }
  return 0;
}
