// The Node-API functions the add-on calls, found at run time in the process
// that loaded it: node.exe (or the program that embeds Node) exports them
// from its main module, so the DLL needs no import library of one host.
// A C host that never calls the add-on entry never resolves any of them.
#include <windows.h>

#include <node_api.h>

#include <cstdlib>

namespace {

template <class Fn>
Fn host_function(const char* name) {
  FARPROC p = GetProcAddress(GetModuleHandleW(nullptr), name);
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
}

// Each entry is looked up once; a host without it gets a generic failure.
#define QV_NAPI_FORWARD(name, params, args)                \
  extern "C" napi_status NAPI_CDECL name params {          \
    using Fn = napi_status(NAPI_CDECL*) params;            \
    static const Fn fn = host_function<Fn>(#name);         \
    return fn != nullptr ? fn args : napi_generic_failure; \
  }

}  // namespace

QV_NAPI_FORWARD(napi_call_threadsafe_function,
                (napi_threadsafe_function func, void* data,
                 napi_threadsafe_function_call_mode is_blocking),
                (func, data, is_blocking))
QV_NAPI_FORWARD(napi_create_arraybuffer,
                (napi_env env, size_t byte_length, void** data, napi_value* result),
                (env, byte_length, data, result))
QV_NAPI_FORWARD(napi_create_error,
                (napi_env env, napi_value code, napi_value msg, napi_value* result),
                (env, code, msg, result))
QV_NAPI_FORWARD(napi_create_function,
                (napi_env env, const char* utf8name, size_t length, napi_callback cb, void* data,
                 napi_value* result),
                (env, utf8name, length, cb, data, result))
QV_NAPI_FORWARD(napi_create_promise, (napi_env env, napi_deferred* deferred, napi_value* promise),
                (env, deferred, promise))
QV_NAPI_FORWARD(napi_create_string_utf8,
                (napi_env env, const char* str, size_t length, napi_value* result),
                (env, str, length, result))
QV_NAPI_FORWARD(napi_create_threadsafe_function,
                (napi_env env, napi_value func, napi_value async_resource,
                 napi_value async_resource_name, size_t max_queue_size, size_t initial_thread_count,
                 void* thread_finalize_data, napi_finalize thread_finalize_cb, void* context,
                 napi_threadsafe_function_call_js call_js_cb, napi_threadsafe_function* result),
                (env, func, async_resource, async_resource_name, max_queue_size,
                 initial_thread_count, thread_finalize_data, thread_finalize_cb, context,
                 call_js_cb, result))
QV_NAPI_FORWARD(napi_create_type_error,
                (napi_env env, napi_value code, napi_value msg, napi_value* result),
                (env, code, msg, result))
QV_NAPI_FORWARD(napi_create_typedarray,
                (napi_env env, napi_typedarray_type type, size_t length, napi_value arraybuffer,
                 size_t byte_offset, napi_value* result),
                (env, type, length, arraybuffer, byte_offset, result))
QV_NAPI_FORWARD(napi_get_cb_info,
                (napi_env env, napi_callback_info cbinfo, size_t* argc, napi_value* argv,
                 napi_value* this_arg, void** data),
                (env, cbinfo, argc, argv, this_arg, data))
QV_NAPI_FORWARD(napi_get_typedarray_info,
                (napi_env env, napi_value typedarray, napi_typedarray_type* type, size_t* length,
                 void** data, napi_value* arraybuffer, size_t* byte_offset),
                (env, typedarray, type, length, data, arraybuffer, byte_offset))
QV_NAPI_FORWARD(napi_get_version, (node_api_basic_env env, uint32_t* result), (env, result))
QV_NAPI_FORWARD(napi_is_typedarray, (napi_env env, napi_value value, bool* result),
                (env, value, result))
QV_NAPI_FORWARD(napi_reject_deferred, (napi_env env, napi_deferred deferred, napi_value rejection),
                (env, deferred, rejection))
QV_NAPI_FORWARD(napi_release_threadsafe_function,
                (napi_threadsafe_function func, napi_threadsafe_function_release_mode mode),
                (func, mode))
QV_NAPI_FORWARD(napi_resolve_deferred,
                (napi_env env, napi_deferred deferred, napi_value resolution),
                (env, deferred, resolution))
QV_NAPI_FORWARD(napi_set_property,
                (napi_env env, napi_value object, napi_value key, napi_value value),
                (env, object, key, value))
QV_NAPI_FORWARD(napi_throw, (napi_env env, napi_value error), (env, error))

extern "C" NAPI_NO_RETURN void NAPI_CDECL napi_fatal_error(const char* location,
                                                           size_t location_len, const char* message,
                                                           size_t message_len) {
  using Fn = void(NAPI_CDECL*)(const char*, size_t, const char*, size_t);
  static const Fn fn = host_function<Fn>("napi_fatal_error");
  if (fn != nullptr) fn(location, location_len, message, message_len);
  std::abort();
}
