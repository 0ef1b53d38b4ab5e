// The six exports of the SDK core library. Each runs to completion on the
// calling thread; nothing unwinds across the boundary (a fault aborts).
#include "qv_sdk_lib_core.h"

#include "qv/cc_client/workload_client.h"
#include "qv/internal_error.h"
#include "qv/invocations/client_registry.h"
#include "qv/invocations/dispatch.h"
#include "qv/json/codec.h"
#include "qv/platform/process_heap.h"
#include "qv/sdk/client_config.h"
#include "qv/sdk/clients.h"
#include "qv/sdk/core.h"
#include "qv/sdk/host_callbacks.h"
#include "qv/sdk/invocation.h"
#include "qv/sdk/sdk_error.h"
#include "qv/sdk/unauthenticated.h"
#include "qv/secret.h"

#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include "qv/text.h"

namespace {

using qv::sdk::SdkError;

constexpr std::string_view kNotUtf8 = "invalid string passed as input";
constexpr std::string_view kNotUtf8Release = "internal: invalid string passed as input";
constexpr std::string_view kNested =
    "init_client and invoke cannot be called from inside a host callback";

// Set while init_client or invoke runs on this thread.
thread_local bool tl_in_export = false;

// The destructor clears the flag on every way out of the block. A plain bool is enough, with no
// nesting count, because run_export tests the flag before it opens a scope and so never opens a
// second one on the same thread.
struct ExportScope {
  ExportScope() { tl_in_export = true; }
  ~ExportScope() { tl_in_export = false; }
};

// What a body hands back to run_export: the return code and the text, still in library memory
// until write_answer copies it out.
struct Answer {
  int32_t code;
  std::string text;
  bool secret = false;  // wipe the text once copied
};

// Gives the JSON error object. Parse failures don't come through here: the bodies return the
// reader's message as plain text, with the same code -1.
Answer failure(const SdkError& e) { return {-1, qv::sdk::write_error_json(e)}; }

// The block is cut to the exact text, so capacity equals length for successes too: the client id
// "12" gives length 2 and capacity 2.
void write_answer(Answer& answer, uint8_t** out_ptr, size_t* out_len, size_t* out_cap) {
  if (answer.text.empty()) {
    *out_ptr = reinterpret_cast<uint8_t*>(uintptr_t{1});
    *out_len = 0;
    *out_cap = 0;
    return;
  }
  auto* block = static_cast<uint8_t*>(qv::platform::process_heap_alloc(answer.text.size()));
  // Ends the process, since without a buffer there is no way to hand the host a message.
  if (!block) qv::internal_error("out of memory for an answer buffer");
  std::memcpy(block, answer.text.data(), answer.text.size());
  *out_ptr = block;
  *out_len = answer.text.size();
  *out_cap = answer.text.size();
  if (answer.secret) qv::secure_wipe(answer.text.data(), answer.text.capacity());
}

// Requests may carry secrets: the body works on a copy that is wiped
// afterwards. Most are short and are copied to the stack.
class RequestCopy {
 public:
  explicit RequestCopy(std::string_view raw) {
    // Strictly less, to leave room for the terminator: 1023 bytes still fit the stack buffer, 1024
    // go to the heap.
    if (raw.size() < sizeof(local_)) {
      std::memcpy(local_, raw.data(), raw.size());
      local_[raw.size()] = '\0';
      view_ = std::string_view(local_, raw.size());
    } else {
      heap_ = qv::SecretString(raw);
      view_ = heap_.view();
    }
  }
  ~RequestCopy() {
    // The view's address tells which storage was used. Only the bytes copied in are wiped; a heap
    // copy is left to SecretString.
    if (view_.data() == local_) qv::secure_wipe(local_, view_.size());
  }
  // view_ may point into this object's own buffer, so a copied object would look into the memory
  // of the one it came from.
  RequestCopy(const RequestCopy&) = delete;
  RequestCopy& operator=(const RequestCopy&) = delete;
  std::string_view view() const { return view_; }

 private:
  char local_[1024];
  qv::SecretString heap_;
  std::string_view view_;
};

// The frame around the three exports that take a request: pointers, encoding and nesting are
// checked in that order, then the body runs and its answer is copied out. `executor` marks
// init_client and invoke, which set the thread's flag and are refused while it is set.
template <class Body>
int32_t run_export(const uint8_t* input, size_t input_len, uint8_t** out_ptr, size_t* out_len,
                   size_t* out_cap, std::string_view not_utf8, bool executor,
                   Body&& body) noexcept {
  // The input pointer must be non-null even when the length is 0.
  if (!input || !out_ptr || !out_len || !out_cap) return -2;
  try {
    std::string_view raw(reinterpret_cast<const char*>(input), input_len);
    Answer answer;
    // Checked once here for all bodies, which may then parse without checking the encoding again.
    if (!qv::is_valid_utf8(raw)) {
      answer = {-2, std::string(not_utf8)};
    } else if (executor && tl_in_export) {
      // Leaves the flag alone: it belongs to the outer call, which is still running.
      answer = failure(SdkError::internal(std::string(kNested)));
    } else if (executor) {
      ExportScope scope;
      RequestCopy copy(raw);
      answer = body(copy.view());
    } else {
      RequestCopy copy(raw);
      answer = body(copy.view());
    }
    // The blocks above have closed by now, so the request copy is already gone and the flag
    // cleared when the answer is allocated.
    write_answer(answer, out_ptr, out_len, out_cap);
    return answer.code;
  } catch (const std::exception& e) {
    qv::internal_error(e.what());
  } catch (...) {
    qv::internal_error("unexpected exception at the library boundary");
  }
}

// Reads, validates, builds, and registers last, so an id never leads to a client whose creation
// failed.
Answer init_client_body(std::string_view text) {
  auto config = qv::sdk::read_client_config(text);
  if (!config) return {-1, config.error().to_string()};
  qv::sdk::SdkCore& core = qv::sdk::sdk_core();
  qv::invocations::ClientRegistry& registry = qv::invocations::client_registry();
  // A value here means there are complaints; all of them go into one error, and no id is taken for
  // a refused configuration.
  if (auto messages = qv::sdk::validate_client_config(*config))
    return failure(SdkError::invalid_configuration(*messages));
  // Taken before the client is built, because an injected-session client is given its own id at
  // creation.
  const uint64_t id = registry.next_id();
  std::shared_ptr<qv::sdk::SignedInClient> client;
  if (const auto* auth = std::get_if<qv::sdk::ClientConfigAuth>(&*config)) {
    if (auth->workload_details) {
      // Subject tokens come only from a host that registered their callback.
      if (!qv::sdk::host_has_oidc_token_fetcher())
        return failure(SdkError::invalid_configuration(
            {"both oidc_fetcher and workload_details must be provided together"}));
      auto made = qv::cc_client::create_workload_client(
          *auth->workload_details, core.fetcher,
          std::make_shared<qv::cc_client::HostOidcTokenFetcher>(),
          qv::cc_client::machine_trust_material());
      if (!made) return failure(made.error());
      // Registered as it is and returned from here, since only the other two kinds are wrapped in
      // a FullClient below.
      registry.insert(id, std::move(*made));
      return {0, std::to_string(id)};
    }
    auto made = qv::sdk::create_service_account_client(*auth, core);
    if (!made) return failure(made.error());
    client = std::move(*made);
  } else {
    auto made = qv::sdk::create_injected_session_client(
        std::get<qv::sdk::ClientConfigInjectedSession>(*config), core, id);
    if (!made) return failure(made.error());
    client = std::move(*made);
  }
  registry.insert(id, qv::invocations::make_full_client(std::move(client)));
  return {0, std::to_string(id)};
}

// A request is either a call on a registered client or an operation that needs none; the parsed
// form decides, and the registry is touched only for the first.
Answer invoke_body(std::string_view text) {
  auto inv = qv::sdk::read_invoke_parameters(text);
  if (!inv) return {-1, inv.error().to_string()};
  if (auto* call = std::get_if<qv::sdk::AuthenticatedCall>(&inv->form)) {
    // `client` keeps the client alive until the operation has ended, even
    // when release_client drops it meanwhile.
    auto client = qv::invocations::client_registry().get(call->client_id);
    if (!client) return failure(SdkError::internal("invalid client id"));
    // A workload client has its own small set of operations and doesn't go through
    // invoke_authenticated.
    if (auto* workload = std::get_if<std::shared_ptr<qv::cc_client::WorkloadClient>>(&*client)) {
      auto answer = qv::cc_client::invoke_workload(**workload, call->invocation);
      if (!answer) return failure(answer.error());
      return {0, std::string(answer->view()), /*secret=*/true};
    }
    auto& full = *std::get<std::shared_ptr<qv::invocations::FullClient>>(*client);
    auto answer = qv::invocations::invoke_authenticated(full, std::move(call->invocation));
    if (!answer) return failure(answer.error());
    // The text leaves the wiping SecretString for a plain string here, so it is marked secret and
    // write_answer wipes it after copying.
    return {0, std::string(answer->view()), /*secret=*/true};
  }
  auto result = qv::sdk::handle_unauthenticated_invocation(
      std::get<qv::sdk::UnauthenticatedInvocation>(inv->form));
  if (!result) return failure(result.error());
  return {0, std::move(*result), /*secret=*/true};
}

Answer release_client_body(std::string_view text) {
  // run_export has already checked the encoding, so the reader is told to trust it.
  auto id = qv::json::from_json<uint64_t>(text, qv::json::Reader::Utf8::kTrusted);
  if (!id) return {-1, id.error().to_string()};
  auto removed = qv::invocations::client_registry().remove(*id);
  if (!removed) return failure(removed.error());
  return {0, std::string()};
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t init_client(const uint8_t* input, size_t input_len,
                                                           uint8_t** out_ptr, size_t* out_len,
                                                           size_t* out_cap) {
  return run_export(input, input_len, out_ptr, out_len, out_cap, kNotUtf8, true, init_client_body);
}

__attribute__((visibility("default"))) int32_t invoke(const uint8_t* input, size_t input_len,
                                                      uint8_t** out_ptr, size_t* out_len,
                                                      size_t* out_cap) {
  return run_export(input, input_len, out_ptr, out_len, out_cap, kNotUtf8, true, invoke_body);
}

__attribute__((visibility("default"))) int32_t release_client(const uint8_t* input,
                                                              size_t input_len, uint8_t** out_ptr,
                                                              size_t* out_len, size_t* out_cap) {
  // Passing false keeps this export out of the nesting check, so a host callback may release a
  // client while an operation is running.
  return run_export(input, input_len, out_ptr, out_len, out_cap, kNotUtf8Release, false,
                    release_client_body);
}

__attribute__((visibility("default"))) void register_get_session(qv_get_session_fn callback,
                                                                 void* context) {
  // The registration functions have no request or answer and skip run_export. The qualified name
  // matters: a bare register_get_session would call this export again without end.
  qv::sdk::register_get_session(callback, context);
}

__attribute__((visibility("default"))) void register_is_stl_v2_enabled(
    qv_is_stl_v2_enabled_fn callback, void* context) {
  qv::sdk::register_is_stl_v2_enabled(callback, context);
}

__attribute__((visibility("default"))) void register_oidc_token_fetcher(qv_oidc_token_fn callback,
                                                                        void* context) {
  qv::sdk::register_oidc_token_fetcher(callback, context);
}

__attribute__((visibility("default"))) void unregister_host_callbacks(void) {
  qv::sdk::unregister_host_callbacks();
}

}  // extern "C"
