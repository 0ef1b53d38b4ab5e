/* File: qv/ipc_client/qv_sdk_ipc_client.h
 *
 * C interface of the qv_sdk_ipc_client shared library: one message to the
 * Quorvane desktop application over its SDK pipe, and its whole answer. The
 * library keeps no state between calls and needs no initialisation.
 *
 *   uint8_t* answer; size_t length, capacity;
 *   int32_t rc = qv_sdk_ipc_send_message(msg, msg_len, &answer, &length, &capacity);
 *   if (rc == 0) {
 *     use(answer, length);
 *     qv_sdk_ipc_free_response(answer, length, capacity);
 *   }
 *
 * The same library is a Node.js add-on (its `sendMessage` function, declared
 * in index.d.ts); it needs no Node.js symbols when a plain C host loads it.
 * docs/ipc-client.md describes both interfaces for their callers.
 */
#ifndef QV_IPC_CLIENT_QV_SDK_IPC_CLIENT_H_
#define QV_IPC_CLIENT_QV_SDK_IPC_CLIENT_H_

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define QV_SDK_IPC_API __declspec(dllexport)
#else
#define QV_SDK_IPC_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of qv_sdk_ipc_send_message. */
#define QV_SDK_IPC_OK 0
#define QV_SDK_IPC_INVALID_ARGUMENT (-1) /* a null pointer argument */
#define QV_SDK_IPC_CONNECT (-2)     /* the pipe could not be opened, or its server was refused */
#define QV_SDK_IPC_WRITE (-3)       /* writing a request frame failed */
#define QV_SDK_IPC_READ (-4)        /* reading from the pipe failed */
#define QV_SDK_IPC_PIPE_CLOSED (-5) /* the application closed the pipe before the last frame */
#define QV_SDK_IPC_ENCODE (-6)      /* a request frame could not be encoded */
#define QV_SDK_IPC_DECODE (-7)      /* an answer frame was too long or empty */

/* Sends the `message_len` bytes at `message` to the desktop application and
 * waits for its whole answer, blocking the calling thread (no time-out).
 * `message` must be non-null even when `message_len` is 0; it is not used
 * after the call returns.
 *
 * On success returns 0 and stores the answer's pointer, length and capacity
 * through `out_answer`, `out_len` and `out_cap`; the caller owns the answer and
 * releases it with qv_sdk_ipc_free_response. An empty answer has length and
 * capacity 0 and a non-null pointer that must not be read through.
 * On failure returns a negative code above and writes nothing through the
 * three out pointers. Any thread may call this at any time. */
QV_SDK_IPC_API int32_t qv_sdk_ipc_send_message(const uint8_t* message, size_t message_len,
                                               uint8_t** out_answer, size_t* out_len,
                                               size_t* out_cap);

/* Releases an answer of qv_sdk_ipc_send_message, given the pointer and
 * capacity it stored (the length is not used). Does nothing when `answer` is
 * null or `cap` is 0. Pass each answer exactly once; any thread may call it. */
QV_SDK_IPC_API void qv_sdk_ipc_free_response(uint8_t* answer, size_t len, size_t cap);

#ifdef __cplusplus
}
#endif

#endif /* QV_IPC_CLIENT_QV_SDK_IPC_CLIENT_H_ */
