/* File: qv/stand_in_sdk_host/c_call.h
 *
 * One call of the SDK core library's C interface from a C host (test-only):
 * the request text in, the answer as a NUL-terminated copy of the host's own
 * (the library's buffer released as its contract says).
 *
 *   char* answer = NULL;
 *   int32_t rc = qv_host_call(init_client, "{...}", &answer);
 *   free(answer);
 */
#ifndef QV_STAND_IN_SDK_HOST_C_CALL_H
#define QV_STAND_IN_SDK_HOST_C_CALL_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

typedef int32_t (*qv_host_call_fn)(const uint8_t*, size_t, uint8_t**, size_t*, size_t*);

/* Exits the process when the copy cannot be allocated. */
static inline int32_t qv_host_call(qv_host_call_fn f, const char* text, char** out_text) {
  uint8_t* out = NULL;
  size_t len = 0, cap = 0;
  int32_t rc = f((const uint8_t*)text, strlen(text), &out, &len, &cap);
  *out_text = malloc(len + 1);
  if (*out_text == NULL) exit(1);
  if (len) memcpy(*out_text, out, len);
  (*out_text)[len] = '\0';
  if (cap != 0) free(out);
  return rc;
}

#endif
