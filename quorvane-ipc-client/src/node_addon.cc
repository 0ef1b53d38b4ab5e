// The Node.js entry of the qv_sdk_ipc_client library: `sendMessage(bytes)`
// returns a promise of the answer. Each exchange runs on a thread of the
// add-on's own, never on libuv's shared pool: an exchange has no time limit,
// and one that hangs must neither hold up the host's file and name look-ups
// nor keep the process from exiting (the thread is detached; process.exit()
// does not wait for it). A pending exchange keeps the event loop alive, as
// any pending I/O does.
//
// Node-API functions are declared weak, so the library still loads (with
// immediate binding too) in a plain C host that has no Node.js symbols; they
// are only called once Node.js has loaded the add-on, and Node.js supplies
// them then. The Windows build forwards each to the host at run time
// (napi_win.cc), so there they are strong: one without its forward fails
// the link instead of calling address zero.
#define NAPI_VERSION 8
#include <node_api.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "qv/ipc/pipe_exchange.h"

#ifndef _WIN32
#pragma weak napi_get_cb_info
#pragma weak napi_is_typedarray
#pragma weak napi_get_typedarray_info
#pragma weak napi_create_string_utf8
#pragma weak napi_create_type_error
#pragma weak napi_throw
#pragma weak napi_create_promise
#pragma weak napi_resolve_deferred
#pragma weak napi_reject_deferred
#pragma weak napi_create_threadsafe_function
#pragma weak napi_call_threadsafe_function
#pragma weak napi_release_threadsafe_function
#pragma weak napi_create_arraybuffer
#pragma weak napi_create_typedarray
#pragma weak napi_create_error
#pragma weak napi_create_function
#pragma weak napi_set_property
#pragma weak napi_get_version
#pragma weak napi_fatal_error
#endif

namespace {

using qv::SecretBuffer;
using qv::ipc::IpcErrorKind;

constexpr uint32_t kRequiredNodeApiVersion = 8;

// One call of sendMessage: owned by its thread while the exchange runs, then
// by the JavaScript thread until the promise is settled.
struct Work {
  qv::SecretBuffer message;
  napi_deferred deferred = nullptr;
  napi_threadsafe_function done = nullptr;
  qv::Result<SecretBuffer, IpcErrorKind> outcome = qv::Err(IpcErrorKind::kInvalidArgument);
};

napi_value throw_type_error(napi_env env) {
  napi_value text;
  napi_value error;
  napi_create_string_utf8(env, "expected Uint8Array", NAPI_AUTO_LENGTH, &text);
  napi_create_type_error(env, nullptr, text, &error);
  napi_throw(env, error);
  return nullptr;
}

// Settles the promise on the JavaScript thread. Without an environment (it is
// being torn down) there is nothing to settle, only memory to free.
void settle(napi_env env, napi_value /*js_callback*/, void* /*context*/, void* data) {
  std::unique_ptr<Work> work(static_cast<Work*>(data));
  if (env == nullptr) return;
  if (work->outcome) {
    const SecretBuffer& answer = *work->outcome;
    void* bytes = nullptr;
    napi_value buffer;
    napi_value array;
    napi_create_arraybuffer(env, answer.size(), &bytes, &buffer);
    if (!answer.empty()) std::memcpy(bytes, answer.data(), answer.size());
    napi_create_typedarray(env, napi_uint8_array, answer.size(), buffer, 0, &array);
    napi_resolve_deferred(env, work->deferred, array);
  } else {
    const std::string text =
        "IPC operation failed: " + std::to_string(qv::ipc::result_code(work->outcome.error()));
    napi_value message;
    napi_value error;
    napi_create_string_utf8(env, text.c_str(), text.size(), &message);
    napi_create_error(env, nullptr, message, &error);
    napi_reject_deferred(env, work->deferred, error);
  }
}

// The exchange's own thread.
void run(Work* work) {
  work->outcome = qv::ipc::pipe_exchange(qv::ipc::kSdkPipeName, std::move(work->message));
  napi_threadsafe_function done = work->done;
  // Once queued, the work belongs to settle(); a closing environment refuses it.
  if (napi_call_threadsafe_function(done, work, napi_tsfn_blocking) != napi_ok) delete work;
  napi_release_threadsafe_function(done, napi_tsfn_release);
}

napi_value send_message(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value arg = nullptr;
  if (napi_get_cb_info(env, info, &argc, &arg, nullptr, nullptr) != napi_ok) return nullptr;
  bool is_typed = false;
  if (argc < 1 || napi_is_typedarray(env, arg, &is_typed) != napi_ok || !is_typed)
    return throw_type_error(env);
  napi_typedarray_type type;
  size_t length = 0;
  void* data = nullptr;
  if (napi_get_typedarray_info(env, arg, &type, &length, &data, nullptr, nullptr) != napi_ok)
    return nullptr;
  if (type != napi_uint8_array && type != napi_uint8_clamped_array) return throw_type_error(env);

  // `data` already points at the view's first byte; later changes to the
  // caller's array do not reach the request.
  auto work = std::make_unique<Work>();
  const auto* first = static_cast<const std::uint8_t*>(data);
  work->message = SecretBuffer(std::span<const std::uint8_t>(first, length));
  napi_value promise;
  napi_value resource;
  if (napi_create_promise(env, &work->deferred, &promise) != napi_ok) return nullptr;
  napi_create_string_utf8(env, "qv_sdk_ipc_client.sendMessage", NAPI_AUTO_LENGTH, &resource);
  if (napi_create_threadsafe_function(env, nullptr, nullptr, resource, 0, 1, nullptr, nullptr,
                                      nullptr, settle, &work->done) != napi_ok)
    return nullptr;
  try {
    std::thread(run, work.get()).detach();
    work.release();  // freed by run() or settle()
  } catch (const std::system_error&) {
    // No thread to be had: the call fails as if the pipe could not be opened.
    work->outcome = qv::Err(IpcErrorKind::kConnect);
    napi_threadsafe_function done = work->done;
    settle(env, nullptr, nullptr, work.release());
    napi_release_threadsafe_function(done, napi_tsfn_release);
  }
  return promise;
}

}  // namespace

extern "C" {

NAPI_MODULE_EXPORT int32_t node_api_module_get_api_version_v1(void) {
  return kRequiredNodeApiVersion;
}

NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  uint32_t version = 0;
  if (napi_get_version(env, &version) != napi_ok || version < kRequiredNodeApiVersion) {
    char detail[96];
    std::snprintf(detail, sizeof detail, "requires Node-API version %u, found version %u",
                  kRequiredNodeApiVersion, version);
    napi_fatal_error("qv_sdk_ipc_client", NAPI_AUTO_LENGTH, detail, NAPI_AUTO_LENGTH);
  }
  napi_value name;
  napi_value function;
  napi_create_string_utf8(env, "sendMessage", NAPI_AUTO_LENGTH, &name);
  napi_create_function(env, "sendMessage", NAPI_AUTO_LENGTH, send_message, nullptr, &function);
  napi_set_property(env, exports, name, function);
  return exports;
}

}  // extern "C"
