/* A plain C host of the qv_sdk_ipc_client library (test and demo tool): loads
 * the library with immediate binding, as an SDK host without Node.js would,
 * sends one message and prints what was sent and answered.
 *
 *   qv-sdk-ipc-c-host path/to/qv_sdk_ipc_client.node '{"hello":1}'
 *
 * Exits 0 on an answer, 1 with the result code printed otherwise. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef int32_t (*send_fn)(const uint8_t*, size_t, uint8_t**, size_t*, size_t*);
typedef void (*free_fn)(uint8_t*, size_t, size_t);

static const char kUsage[] =
    "usage: qv-sdk-ipc-c-host LIBRARY MESSAGE\n"
    "       qv-sdk-ipc-c-host --help\n"
    "Loads the SDK IPC client LIBRARY, sends MESSAGE to the desktop application\n"
    "and prints what was sent and answered.\n";

int main(int argc, char** argv) {
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 1 && argv[1][0] == '-') {
    fprintf(stderr, "qv-sdk-ipc-c-host: unknown option \"%s\"\n%s", argv[1], kUsage);
    return 2;
  }
  if (argc != 3) {
    fprintf(stderr, "qv-sdk-ipc-c-host: a library and a message are needed\n%s", kUsage);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
  send_fn send = (send_fn)dlsym(library, "qv_sdk_ipc_send_message");
  free_fn release = (free_fn)dlsym(library, "qv_sdk_ipc_free_response");
  if (send == NULL || release == NULL) {
    fprintf(stderr, "the library lacks its exports\n");
    return 2;
  }
  const char* message = argv[2];
  uint8_t* answer = NULL;
  size_t len = 0;
  size_t cap = 0;
  const size_t message_len = strlen(message);
  printf("C sent (%zu bytes): %.*s\n", message_len, (int)message_len, message);
  int32_t rc = send((const uint8_t*)message, message_len, &answer, &len, &cap);
  if (rc != 0) {
    printf("C failed: %d\n", rc);
    return 1;
  }
  printf("C answered (%zu bytes): %.*s\n", len, (int)len, (const char*)answer);
  release(answer, len, cap);
  return 0;
}
