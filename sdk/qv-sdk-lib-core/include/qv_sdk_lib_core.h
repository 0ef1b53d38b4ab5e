/* File: qv_sdk_lib_core.h
 *
 * The C interface of the SDK core library. A host registers its callbacks,
 * creates clients from JSON configurations, runs operations by passing one
 * JSON request per call, and releases the clients.
 *
 *   register_is_stl_v2_enabled(my_switch, my_context);
 *   uint8_t* out; size_t len, cap;
 *   const char* req = "{\"invocation\":{\"parameters\":{\"name\":\"GeneratePassword\","
 *                     "\"parameters\":{\"recipe\":{\"type\":\"Pin\",\"parameters\":{\"length\":6}}}}}}";
 *   int32_t rc = invoke((const uint8_t*)req, strlen(req), &out, &len, &cap);
 *   use(out, len);                 // UTF-8, not NUL-terminated
 *   if (cap != 0) free(out);       // the process heap: free() on POSIX,
 *                                  // HeapFree(GetProcessHeap(), 0, out) on Windows
 *
 * Input texts are (pointer, length) pairs of UTF-8 bytes; the library copies
 * them and keeps no pointer after returning. Answers are (pointer, length,
 * capacity) triples allocated on the process heap; ownership passes to the
 * host. An empty answer is the pointer value 1 with length and capacity 0 and
 * must not be freed. A failure answer has capacity equal to its length.
 *
 * Return codes: 0 success; -1 the request failed (the answer holds the JSON
 * reader's message with its position, or an error object
 * {"name": kind, "message": text}); -2 refused: a pointer argument was null
 * (nothing written) or the input was not UTF-8 (the answer holds a message).
 *
 * Threads: any thread may call any function at any time. init_client and
 * invoke run on the calling thread; called from inside a host callback they
 * answer -1 with an Internal error instead of running.
 *
 * Unloading: once loaded, the library stays loaded until the process ends,
 * on Linux and on Windows alike. Its HTTP transport keeps a thread (and its
 * pooled connections) for the life of the process, so dlclose and
 * FreeLibrary succeed but leave the library in place; loading it again gives
 * the same library, with its clients and callbacks.
 *
 * docs/sdk.md is the reference for hosts: the configuration's keys, every
 * operation with a request and its answer, the error names, the callbacks,
 * threading and lifetime rules and the size limits.
 */
#ifndef QV_SDK_LIB_CORE_H_
#define QV_SDK_LIB_CORE_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Asked for the session of the client `client_id`: returns a NUL-terminated
 * InjectedSession JSON text allocated on the process heap (the library wipes
 * and frees it), or NULL when the session has expired. */
typedef char* (*qv_get_session_fn)(uint64_t client_id, void* context);
/* Asked whether requests use the newer transport protection: 0 no, else yes. */
typedef uint8_t (*qv_is_stl_v2_enabled_fn)(void* context);
/* Asked for an identity (OIDC) subject token for the services' host `host`
 * (NUL-terminated): returns a NUL-terminated token allocated on the process
 * heap (the library wipes and frees it), or NULL when there is none. */
typedef char* (*qv_oidc_token_fn)(const char* host, void* context);

/* Creates a client from a ClientConfig JSON text (a service-account token or
 * an injected session, docs/sdk.md). Success (0): the answer is the client id
 * in decimal, the `clientId` of the requests that use it. Failure (-1): the reader's message, or an
 * error object. */
int32_t init_client(const uint8_t* input, size_t input_len, uint8_t** out_ptr, size_t* out_len,
                    size_t* out_cap);

/* Runs one request {"invocation": ...}: an operation of a client,
 * {"clientId": id, "parameters": {"name": operation, "parameters": {...}}}, or
 * one that needs none (GeneratePassword, ValidateSecretReference). Success (0): the operation's
 * answer (possibly empty). Failure (-1): the reader's message, or an error object. */
int32_t invoke(const uint8_t* input, size_t input_len, uint8_t** out_ptr, size_t* out_len,
               size_t* out_cap);

/* Drops the client whose id is the input (a JSON unsigned integer). Success
 * (0): an empty answer. Failure (-1): the reader's message, or the Internal
 * error object for an unknown id. A running operation on the client ends
 * normally. */
int32_t release_client(const uint8_t* input, size_t input_len, uint8_t** out_ptr, size_t* out_len,
                       size_t* out_cap);

/* Replace the callback and its context (a NULL callback leaves none). Waits
 * for running calls of the old callback on other threads to return. */
void register_get_session(qv_get_session_fn callback, void* context);
void register_is_stl_v2_enabled(qv_is_stl_v2_enabled_fn callback, void* context);
/* Optional, for workload clients: without it init_client refuses a
 * configuration with workloadDetails ("both oidc_fetcher and
 * workload_details must be provided together"). With it, such a
 * configuration creates a workload client, which answers
 * EnvironmentsGetVariables only. */
void register_oidc_token_fetcher(qv_oidc_token_fn callback, void* context);
/* Clears every callback and its context. */
void unregister_host_callbacks(void);

#ifdef __cplusplus
}
#endif

#endif /* QV_SDK_LIB_CORE_H_ */
