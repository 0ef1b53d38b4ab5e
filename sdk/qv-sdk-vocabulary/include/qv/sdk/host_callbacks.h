// File: qv/sdk/host_callbacks.h
//
// The callbacks a host registers with the SDK core library, the
// trampolines through which library code calls them, and the reader of the
// injected session that `get_session` answers.
//
//   qv::sdk::register_is_stl_v2_enabled(&my_stl_switch, my_context);
//   auto enabled = qv::sdk::host_is_stl_v2_enabled();  // Result<bool, std::string>
//   auto session = qv::sdk::host_get_session(client_id);
//
// Locking: each callback and its context form one slot pair stored and read
// together under one mutex, so a call never sees a new callback with an old
// context. The host's callback runs without that mutex held; calls of one
// callback are serialised by a second mutex of the slot. A registration (or
// unregistration) waits until running calls of that callback on other threads
// have returned, so the host may free its old context afterwards; called from
// inside a host callback it does not wait (and so cannot deadlock).
//
// The text that get_session returns passes to the library: it is wiped over
// its whole length and freed with the process heap (qv/platform/process_heap.h).
#pragma once

#include "qv/json/error.h"
#include "qv/json/value.h"
#include "qv/result.h"
#include "qv/secret.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::sdk {

using GetSessionCallback = char* (*)(uint64_t client_id, void* context);
using IsStlV2EnabledCallback = uint8_t (*)(void* context);
// Answers a subject token for `host` (NUL-terminated, on the process heap;
// the library wipes and frees it), or NULL when it has none.
using OidcTokenCallback = char* (*)(const char* host, void* context);

void register_get_session(GetSessionCallback callback, void* context);
void register_is_stl_v2_enabled(IsStlV2EnabledCallback callback, void* context);
// Optional: only a host that runs workload clients registers it; without it
// a configuration with workload details is refused.
void register_oidc_token_fetcher(OidcTokenCallback callback, void* context);
void unregister_host_callbacks();

// True on a thread that is running a host callback.
bool inside_host_callback();

struct InjectedSession {
  std::string raw_url;  // normalised by parse_sign_in_address
  SecretString uuid;
  SecretBuffer raw_key;
  SecretBuffer auk;
  std::string user_uuid;
  uint64_t next_request_id = 0;
  SecretString throttle_token;
};

inline constexpr std::string_view kGetSessionFailed =
    "something went wrong when obtaining the injected session. The host is normally responsible "
    "for logging details so please refer to the host's logs for diagnostics.";
inline constexpr std::string_view kDesktopSessionExpired = "Desktop session expired";
inline constexpr std::string_view kSessionNotUtf8 =
    "the C string returned by get_session could not be converted into a native string";
inline constexpr std::string_view kSessionUnreadable = "Failed to deserialize into InjectedSession";
inline constexpr std::string_view kStlCallFailed =
    "something went wrong when calling the registered is_stl_v2_enabled function.";

inline constexpr std::string_view kOidcCallFailed =
    "something went wrong when calling the registered OIDC token fetcher";
inline constexpr std::string_view kOidcNoToken = "the host returned no subject token";
inline constexpr std::string_view kOidcTokenNotUtf8 =
    "the subject token returned by the host is not valid UTF-8";

// Failure texts are the fixed texts above.
Result<InjectedSession, std::string> host_get_session(uint64_t client_id);
Result<bool, std::string> host_is_stl_v2_enabled();
bool host_has_oidc_token_fetcher();
Result<SecretString, std::string> host_fetch_oidc_token(std::string_view host);

// The InjectedSession JSON text: an object (unknown keys passed over) or an
// array of the seven values in the order rawUrl, uuid, rawKey, auk, userUuid,
// nextRequestId, throttleToken.
json::Result<InjectedSession> read_injected_session(std::string_view text);

// `rawUrl`: a JSON string without escapes, trimmed of Unicode white space and
// parsed as a URL ("https://" put in front of a text without a scheme, or one
// whose "scheme" holds a dot, as in "host.example:8443"); the result is the
// URL's serialisation. Failure: "invalid sign-in address".
json::Result<std::string> parse_sign_in_address(const json::Value& value);

}  // namespace qv::sdk
