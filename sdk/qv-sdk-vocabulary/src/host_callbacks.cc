#include "qv/sdk/host_callbacks.h"

#include "qv/service_account/token.h"

#include "qv/encoding/encoding.h"
#include "qv/json/reader.h"
#include "qv/platform/process_heap.h"
#include "qv/url/url.h"
#include "tree_readers.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include "qv/text.h"

namespace qv::sdk {

namespace {

thread_local int tl_callback_depth = 0;

template <class Fn>
struct Slot {
  std::mutex pair_mu;  // guards fn, context, context_set, in_flight
  std::condition_variable idle;
  Fn fn = nullptr;
  void* context = nullptr;
  bool context_set = false;
  int in_flight = 0;
  std::mutex call_mu;  // serialises calls of the host's callback

  void store(Fn new_fn, void* new_context, bool set) {
    std::unique_lock lock(pair_mu);
    if (tl_callback_depth == 0) idle.wait(lock, [&] { return in_flight == 0; });
    fn = new_fn;
    context = new_context;
    context_set = set;
  }

  // Runs `call(fn, context)` when both are set; false otherwise.
  template <class Call>
  bool invoke(Call&& call) {
    std::lock_guard serial(call_mu);
    Fn f;
    void* ctx;
    {
      std::lock_guard lock(pair_mu);
      if (!fn || !context_set) return false;
      f = fn;
      ctx = context;
      ++in_flight;
    }
    ++tl_callback_depth;
    call(f, ctx);
    --tl_callback_depth;
    {
      std::lock_guard lock(pair_mu);
      --in_flight;
    }
    idle.notify_all();
    return true;
  }
};

Slot<GetSessionCallback>& get_session_slot() {
  static Slot<GetSessionCallback> slot;
  return slot;
}
Slot<IsStlV2EnabledCallback>& stl_slot() {
  static Slot<IsStlV2EnabledCallback> slot;
  return slot;
}
Slot<OidcTokenCallback>& oidc_slot() {
  static Slot<OidcTokenCallback> slot;
  return slot;
}

// Standard base64 (canonical) into a wiping buffer: "standard base64".
struct Base64Secret {
  static json::Status read(json::Value& v, json::Mode, SecretBuffer& out) {
    if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "a string"));
    auto bytes = encoding::base64_decode_canonical(v.as_string());
    if (!bytes) return Err(json::invalid_value(json::describe(v), "standard base64"));
    out = SecretBuffer(std::span<const uint8_t>(bytes->data(), bytes->size()));
    secure_wipe(bytes->data(), bytes->size());
    return {};
  }
  static json::Status read(json::Reader& r, SecretBuffer& out) {
    return json::read_buffered(r, json::Mode::kInPlace,
                               [&](json::Value& v, json::Mode m) { return read(v, m, out); });
  }
  static void write(json::Writer& w, const SecretBuffer&) { w.null(); }
};

}  // namespace

void register_get_session(GetSessionCallback callback, void* context) {
  get_session_slot().store(callback, context, true);
}

void register_is_stl_v2_enabled(IsStlV2EnabledCallback callback, void* context) {
  stl_slot().store(callback, context, true);
}

void register_oidc_token_fetcher(OidcTokenCallback callback, void* context) {
  oidc_slot().store(callback, context, true);
}

void unregister_host_callbacks() {
  get_session_slot().store(nullptr, nullptr, false);
  stl_slot().store(nullptr, nullptr, false);
  oidc_slot().store(nullptr, nullptr, false);
}

bool host_has_oidc_token_fetcher() {
  auto& slot = oidc_slot();
  std::lock_guard lock(slot.pair_mu);
  return slot.fn != nullptr && slot.context_set;
}

Result<SecretString, std::string> host_fetch_oidc_token(std::string_view host) {
  const std::string host_text(host);  // NUL-terminated for the callback
  char* text = nullptr;
  const bool called = oidc_slot().invoke(
      [&](OidcTokenCallback fn, void* ctx) { text = fn(host_text.c_str(), ctx); });
  if (!called) return Err(std::string(kOidcCallFailed));
  if (!text) return Err(std::string(kOidcNoToken));
  const size_t length = std::strlen(text);
  std::string_view view(text, length);
  Result<SecretString, std::string> out = Err(std::string(kOidcTokenNotUtf8));
  if (qv::is_valid_utf8(view)) out = SecretString(view);
  // The subject token is a credential: wipe it before giving it back.
  secure_wipe(text, length + 1);
  platform::process_heap_free(text);
  return out;
}

bool inside_host_callback() { return tl_callback_depth > 0; }

Result<bool, std::string> host_is_stl_v2_enabled() {
  uint8_t answer = 0;
  bool called = stl_slot().invoke([&](IsStlV2EnabledCallback fn, void* ctx) { answer = fn(ctx); });
  if (!called) return Err(std::string(kStlCallFailed));
  return answer != 0;
}

Result<InjectedSession, std::string> host_get_session(uint64_t client_id) {
  char* text = nullptr;
  bool called = get_session_slot().invoke(
      [&](GetSessionCallback fn, void* ctx) { text = fn(client_id, ctx); });
  if (!called) return Err(std::string(kGetSessionFailed));
  if (!text) return Err(std::string(kDesktopSessionExpired));
  const size_t length = std::strlen(text);
  std::optional<std::string> failure;
  json::Result<InjectedSession> session = Err(json::Error::data(""));
  std::string_view view(text, length);
  if (!qv::is_valid_utf8(view)) {
    failure = std::string(kSessionNotUtf8);
  } else {
    session = read_injected_session(view);
    if (!session) failure = std::string(kSessionUnreadable);
  }
  // The text holds session keys: wipe all of it before giving it back.
  secure_wipe(text, length + 1);
  platform::process_heap_free(text);
  if (failure) return Err(std::move(*failure));
  return std::move(*session);
}

json::Result<InjectedSession> read_injected_session(std::string_view text) {
  using SignInAddress = internal::TreeCodec<std::string, &parse_sign_in_address>;
  static const auto record =
      json::Record<InjectedSession>("InjectedSession")
          .field<SignInAddress>("rawUrl", &InjectedSession::raw_url)
          .field<SecretTextCodec>("uuid", &InjectedSession::uuid)
          .field<Base64Secret>("rawKey", &InjectedSession::raw_key)
          .field<Base64Secret>("auk", &InjectedSession::auk)
          .field("userUuid", &InjectedSession::user_uuid)
          .field("nextRequestId", &InjectedSession::next_request_id)
          .field<SecretTextCodec>("throttleToken", &InjectedSession::throttle_token);
  constexpr size_t kFieldCount = 7;
  json::Reader r(text, json::Reader::Utf8::kTrusted);
  QV_ASSIGN_OR_RETURN(json::Value v, r.read_document());
  // The array form must have exactly every field, checked before any is read.
  if (v.is_array() && v.size() != kFieldCount)
    return Err(json::invalid_length(
        v.size(), "struct InjectedSession with " + std::to_string(kFieldCount) + " elements"));
  InjectedSession out{};
  QV_TRY(record.read(v, json::Mode::kInPlace, out));
  return out;
}

json::Result<std::string> parse_sign_in_address(const json::Value& value) {
  const auto fail = [] {
    return json::Result<std::string>(Err(json::Error::data("invalid sign-in address")));
  };
  // A string with an escape is owned by the tree, one without is borrowed.
  if (!value.is_string() || !value.is_borrowed_string()) return fail();
  auto url = service_account::normalize_sign_in_address(value.as_string());
  if (!url) return fail();
  return std::move(*url);
}

}  // namespace qv::sdk
