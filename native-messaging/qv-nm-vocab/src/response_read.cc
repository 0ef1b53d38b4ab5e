// Readers of the desktop application's answers: NmResponse, the answer envelope
// NmhResponse and its parts.
#include "names.h"
#include "qv/nm/read.h"
#include "raw.h"
#include "read_kit.h"

namespace qv::nm {

using json::Status;
using json::Value;
using kit::bits;
using kit::set;
template <class T>
using R = json::Result<T>;

namespace {

constexpr std::string_view kAccountsKeys[] = {"accounts", "authorizable"};
constexpr std::string_view kDSecretKeys[] = {"dsecretHmac", "deviceUUID"};
constexpr std::string_view kShouldPromptKey[] = {"shouldPrompt"};
constexpr std::string_view kLockStateKey[] = {"lockState"};
constexpr std::string_view kAuthFailedKey[] = {"authFailed"};
constexpr std::string_view kDeviceInfoKey[] = {"deviceInfo"};
constexpr std::string_view kEnabledKey[] = {"enabled"};
constexpr std::string_view kReplyKeys[] = {"callbackId", "response", "browser_state"};
constexpr std::string_view kModernKeys[] = {"content", "browser_state", "timestamp"};
constexpr std::string_view kUntrustedKeys[] = {"id"};

template <class T, class Fields>
R<T> record(const Value& v, const kit::RecordShape& shape, Fields&& fields) {
  T out;
  auto st = kit::read_record(v, shape, [&](std::size_t i, const Value& f) { return fields(out, i, f); });
  if (!st) return kit::fail<T>(std::move(st).error());
  return out;
}

template <std::size_t I, class V, class T>
Status put(V& out, R<T>&& r) {
  if (!r) return tl::make_unexpected(std::move(r).error());
  out.template emplace<I>(std::move(*r));
  return {};
}

Status need(const Value* content) {
  if (!content) return tl::make_unexpected(json::missing_field("content"));
  return {};
}

R<NmSendOrrinexCredentialBundleResponse> read_bundle_response(const Value& v, ReadForm form) {
  NmSendOrrinexCredentialBundleResponse out;
  auto st = kit::read_tagged(
      v, form,
      {names::kSendOrrinexCredentialBundleResponse,
       "adjacently tagged enum NmSendOrrinexCredentialBundleResponse"},
      [&](std::size_t index, const Value* content, ReadForm) -> Status {
        if (index == 0) {
          if (content)
            QV_TRY(kit::read_unit_content(
                *content, "unit variant NmSendOrrinexCredentialBundleResponse::Success"));
          out.emplace<0>();
          return {};
        }
        QV_TRY(need(content));
        return index == 1 ? put<1>(out, kit::read_shared_str(*content))
                          : put<2>(out, kit::read_shared_str(*content));
      });
  if (!st) return kit::fail<NmSendOrrinexCredentialBundleResponse>(std::move(st).error());
  return out;
}

Status read_response_content(NmResponse& out, std::size_t index, const Value* content,
                             ReadForm form, const kit::RawSource* raw) {
  if (index == 0) {
    if (content) QV_TRY(kit::read_unit_content(*content, "unit variant NmResponse::Nothing"));
    out.emplace<0>();
    return {};
  }
  QV_TRY(need(content));
  const Value& c = *content;
  switch (index) {
    case 1: return put<1>(out, read_raw_tagged(c, raw));
    case 2:
      return put<2>(out, record<NmRequestAccountsResponse>(
                             c, {"struct NmRequestAccountsResponse", kAccountsKeys, bits({0, 1})},
                             [raw](NmRequestAccountsResponse& o, std::size_t i, const Value& f) -> Status {
                               if (i == 0) return set(o.accounts, read_raw_list(f, raw));
                               return set(o.authorizable, kit::read_bool(f));
                             }));
    case 3: return put<3>(out, read_raw_tagged(c, raw));
    case 4:
      return put<4>(out, record<NmDSecretProxyResponse>(
                             c, {"struct NmDSecretProxyResponse", kDSecretKeys, bits({0, 1})},
                             [](NmDSecretProxyResponse& o, std::size_t i, const Value& f) -> Status {
                               if (i == 0) return set(o.dsecret_hmac, kit::read_string(f));
                               return set(o.device_uuid, kit::read_shared_str(f));
                             }));
    case 5:
      return put<5>(out, record<NmShouldPromptToAddAccountResponse>(
                             c, {"struct NmShouldPromptToAddAccountResponse", kShouldPromptKey, bits({0})},
                             [](NmShouldPromptToAddAccountResponse& o, std::size_t, const Value& f) -> Status {
                               return set(o.should_prompt, kit::read_bool(f));
                             }));
    case 6:
      return put<6>(out, record<NmLockStateResponse>(
                             c, {"struct NmLockStateResponse", kLockStateKey, bits({0})},
                             [form](NmLockStateResponse& o, std::size_t, const Value& f) -> Status {
                               return set(o.lock_state, read_lock_state(f, form));
                             }));
    case 7:
      return put<7>(out, record<NmOfflineStatusResponse>(
                             c, {"struct NmOfflineStatusResponse", kAuthFailedKey, bits({0})},
                             [](NmOfflineStatusResponse& o, std::size_t, const Value& f) -> Status {
                               return set(o.auth_failed, kit::read_bool(f));
                             }));
    case 8: {
      QV_ASSIGN_OR_RETURN(auto result, kit::read_bare_name(c, form, names::kAuthenticationResult));
      out.emplace<8>(static_cast<NmAuthenticationResult>(result));
      return {};
    }
    case 9: return put<9>(out, read_bundle_response(c, form));
    case 10:
      return put<10>(out, record<NmDesktopApplicationDeviceInfoResponse>(
                              c, {"struct NmDesktopApplicationDeviceInfoResponse", kDeviceInfoKey, bits({0})},
                              [form](NmDesktopApplicationDeviceInfoResponse& o, std::size_t,
                                     const Value& f) -> Status {
                                return set(o.device_info, read_device_info(f, form));
                              }));
    case 11: return put<11>(out, read_browser_support_response(c, form));
    default:
      return put<12>(out, record<NmMacNativeAutofillStatusResponse>(
                              c, {"struct NmMacNativeAutofillStatusResponse", kEnabledKey, bits({0})},
                              [](NmMacNativeAutofillStatusResponse& o, std::size_t, const Value& f) -> Status {
                                return set(o.enabled, kit::read_bool(f));
                              }));
  }
}

R<NmhAppResponseFailure> read_failure(const Value& v, ReadForm form) {
  NmhAppResponseFailure out;
  auto st = kit::read_tagged(
      v, form, {names::kAppResponseFailure, "adjacently tagged enum NmhAppResponseFailure"},
      [&](std::size_t index, const Value* content, ReadForm) -> Status {
        if (index == 0) {
          QV_TRY(need(content));
          return put<0>(out, kit::read_string(*content));
        }
        if (content) QV_TRY(kit::read_unit_content(*content, "unit variant NmhAppResponseFailure"));
        switch (index) {
          case 1: out.emplace<1>(); break;
          case 2: out.emplace<2>(); break;
          case 3: out.emplace<3>(); break;
          default: out.emplace<4>(); break;
        }
        return {};
      });
  if (!st) return kit::fail<NmhAppResponseFailure>(std::move(st).error());
  return out;
}

template <class Response, class ReadResponse>
R<NmhReply<Response>> read_reply(const Value& v, ReadForm form, ReadResponse&& read_response) {
  return record<NmhReply<Response>>(
      v, {"struct variant NmhResponse", kReplyKeys, bits({0, 1}), SIZE_MAX, /*object_only=*/true},
      [&](NmhReply<Response>& o, std::size_t i, const Value& f) -> Status {
        if (i == 0) return set(o.callback_id, kit::read_js_safe_uint(f));
        if (i == 1) return set(o.response, read_response(f));
        return set(o.browser_state, read_browser_state(f, form));
      });
}

Status read_envelope_content(NmhResponse& out, std::size_t index, const Value* content,
                             ReadForm form, const kit::RawSource* raw) {
  QV_TRY(need(content));
  const Value& c = *content;
  switch (index) {
    case 0:
      return put<0>(out, read_reply<NmResponse>(c, form, [&](const Value& f) {
                      return read_response_with(f, form, raw);
                    }));
    case 1:
      return put<1>(out, read_reply<NmhAppResponseFailure>(
                             c, form, [&](const Value& f) { return read_failure(f, form); }));
    case 2: return put<2>(out, read_notification(c, form));
    case 3:
      return put<3>(out, record<NmhNotificationModern>(
                             c, {"struct variant NmhResponse::NotificationModern", kModernKeys, bits({0, 1}),
                                 SIZE_MAX, /*object_only=*/true},
                             [form](NmhNotificationModern& o, std::size_t i, const Value& f) -> Status {
                               if (i == 0) return set(o.content, read_notification(f, form));
                               if (i == 1) return set(o.browser_state, read_browser_state(f, form));
                               if (f.is_null()) return {};
                               if (!f.is_string())
                                 return tl::make_unexpected(kit::invalid_type(f, "an RFC 3339 timestamp"));
                               return set(o.timestamp, read_timestamp(f.as_string()));
                             }));
    default:
      return put<4>(out, read_reply<BrowserSupportResponse>(c, form, [&](const Value& f) {
                      return read_browser_support_response(f, form);
                    }));
  }
}

}  // namespace

R<NmResponse> read_response_with(const Value& v, ReadForm form, const kit::RawSource* raw) {
  NmResponse out;
  auto st = kit::read_tagged(v, form, {names::kResponse, "adjacently tagged enum NmResponse"},
                             [&](std::size_t index, const Value* content, ReadForm f) {
                               return read_response_content(out, index, content, f, raw);
                             });
  if (!st) return kit::fail<NmResponse>(std::move(st).error());
  return out;
}

R<NmResponse> read_response(const Value& v, ReadForm form) {
  return read_response_with(v, form, nullptr);
}

R<NmBrowserState> read_browser_state(const Value& v, ReadForm form) {
  NmBrowserState out;
  auto st = kit::read_tagged(
      v, form, {names::kBrowserState, "adjacently tagged enum NmBrowserState"},
      [&](std::size_t index, const Value* content, ReadForm) -> Status {
        if (index != 1) {
          if (content) QV_TRY(kit::read_unit_content(*content, "unit variant NmBrowserState"));
          if (index == 0) out.emplace<0>(); else out.emplace<2>();
          return {};
        }
        QV_TRY(need(content));
        return put<1>(out, record<NmBrowserStateUntrusted>(
                               *content, {"struct variant NmBrowserState::Untrusted", kUntrustedKeys, bits({0}),
                                          SIZE_MAX, /*object_only=*/true},
                               [](NmBrowserStateUntrusted& o, std::size_t, const Value& f) -> Status {
                                 return set(o.id, kit::read_base64url_bytes(f));
                               }));
      });
  if (!st) return kit::fail<NmBrowserState>(std::move(st).error());
  return out;
}

R<NmhResponse> read_nmh_response(const Value& root, std::string_view body) {
  kit::RawSource raw{&root, body};
  NmhResponse out;
  auto st = kit::read_tagged(root, ReadForm::kInPlace,
                             {names::kNmhResponse, "adjacently tagged enum NmhResponse"},
                             [&](std::size_t index, const Value* content, ReadForm f) {
                               return read_envelope_content(out, index, content, f, &raw);
                             });
  if (!st) return kit::fail<NmhResponse>(std::move(st).error());
  return out;
}

}  // namespace qv::nm
