// Reader of NmInvocation and its payload records.
#include <utility>

#include "names.h"
#include "qv/nm/read.h"
#include "qv/encoding/host_encoding.h"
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

constexpr std::string_view kRequestAccountsKeys[] = {"version", "userRequested",
                                                     "supportsDelegation"};
constexpr std::string_view kDelegatedSessionKeys[] = {"accountUuid", "device"};
constexpr std::string_view kDSecretProxyKeys[] = {"accountUuid", "sessionId"};
constexpr std::string_view kAccountUuidKeys[] = {"accountUuid"};
constexpr std::string_view kSettingsPageKeys[] = {"category"};
constexpr std::string_view kPromptToAddAccountKeys[] = {"components", "accountUuid"};
constexpr std::string_view kSignInComponentsKeys[] = {"emailAddress", "secretKey",   "server",
                                                      "avatarUrl",    "accountName", "isSsoAccount"};
constexpr std::string_view kItemRequestKeys[] = {"accountUuid", "vaultUuid", "itemUuid"};
constexpr std::string_view kCreateItemKeys[] = {"category", "defaultVaultUuid", "prefillWebsiteUrl"};
constexpr std::string_view kFillItemKeys[] = {"success"};
constexpr std::string_view kPageDetailsRequestKeys[] = {"collectedPageDetails"};
constexpr std::string_view kRequestAuthorizationKeys[] = {"version", "accountUuid",
                                                          "supportsDelegation"};
constexpr std::string_view kDropAuthorizationKeys[] = {"version", "accountUuid",
                                                       "allShellSessions"};
constexpr std::string_view kPinStatusKeys[] = {"isPinned"};
constexpr std::string_view kCredentialBundleKeys[] = {"accountUuid", "psk", "localKeypair",
                                                      "remotePubKey", "integrationInfo"};
constexpr std::string_view kIntegrationDeviceKeys[] = {"uuid", "partnerName"};
constexpr std::string_view kFirstSsoFlowKeys[] = {"useExtensionFirstFlow"};
constexpr std::string_view kUserVerificationKeys[] = {"promptText", "cancelText"};

// A record read into `out` by `fields`; the reading error otherwise.
template <class T, class Fields>
R<T> record(const Value& v, const kit::RecordShape& shape, Fields&& fields) {
  T out;
  auto st = kit::read_record(v, shape, [&](std::size_t i, const Value& f) { return fields(out, i, f); });
  if (!st) return kit::fail<T>(std::move(st).error());
  return out;
}

// The base32 identifier check of the host; the text is kept as given.
R<std::string> read_base32_identifier(const Value& v) {
  auto text = kit::read_string(v);
  if (!text) return text;
  auto id = encoding::parse_base32_uuid(std::move(*text));
  if (!id) return kit::fail<std::string>(json::Error::data(std::string(encoding::debug_name(id.error()))));
  return std::move(*id);
}

R<K7SignInComponents> read_sign_in_components(const Value& v) {
  return record<K7SignInComponents>(
      v, {"struct K7SignInComponents_", kSignInComponentsKeys, bits({5})},
      [](K7SignInComponents& o, std::size_t i, const Value& f) -> Status {
        std::optional<std::string>* texts[] = {&o.email_address, &o.secret_key, &o.server,
                                               &o.avatar_url, &o.account_name};
        if (i == 5) return set(o.is_sso_account, kit::read_bool(f));
        return set(*texts[i], kit::read_opt(f, kit::read_string));
      });
}

R<NmOrrinexIntegrationDeviceInfo> read_integration_device(const Value& v) {
  return record<NmOrrinexIntegrationDeviceInfo>(
      v, {"struct NmOrrinexIntegrationDeviceInfo", kIntegrationDeviceKeys, bits({0, 1})},
      [](NmOrrinexIntegrationDeviceInfo& o, std::size_t i, const Value& f) -> Status {
        if (i == 0) return set(o.uuid, kit::read_shared_str(f));
        return set(o.partner_name, kit::read_string(f));
      });
}

R<NmAccountUuidRequest> read_account_uuid_request(const Value& v, std::string_view name) {
  return record<NmAccountUuidRequest>(
      v, {name, kAccountUuidKeys, bits({0})},
      [](NmAccountUuidRequest& o, std::size_t, const Value& f) -> Status {
        return set(o.account_uuid, kit::read_shared_str(f));
      });
}

template <std::size_t I, class T>
Status put(NmInvocation& out, R<T>&& r) {
  if (!r) return tl::make_unexpected(std::move(r).error());
  out.emplace<I>(std::move(*r));
  return {};
}

Status read_content(NmInvocation& out, std::size_t index, const Value* content, ReadForm form,
                    const kit::RawSource* raw) {
  static constexpr bool kUnit[kInvocationCount] = {
      false, false, false, true,  false, true,  false, false, false, false,
      true,  true,  true,  false, false, false, false, false, false, false,
      false, false, false, true,  false, true,  true,  false, true};
  if (kUnit[index]) {
    if (content) QV_TRY(kit::read_unit_content(*content, "unit variant"));
    switch (index) {
      case 3: out.emplace<3>(); break;
      case 5: out.emplace<5>(); break;
      case 10: out.emplace<10>(); break;
      case 11: out.emplace<11>(); break;
      case 12: out.emplace<12>(); break;
      case 23: out.emplace<23>(); break;
      case 25: out.emplace<25>(); break;
      case 26: out.emplace<26>(); break;
      default: out.emplace<28>(); break;
    }
    return {};
  }
  if (!content) return tl::make_unexpected(json::missing_field("content"));
  const Value& c = *content;
  switch (index) {
    case 0:
      return put<0>(out, record<NmRequestAccountsRequest>(
                             c, {"struct NmRequestAccountsRequest", kRequestAccountsKeys, bits({0}), 1},
                             [](NmRequestAccountsRequest& o, std::size_t i, const Value& f) -> Status {
                               if (i == 0) return set(o.version, kit::read_u32(f));
                               return set(i == 1 ? o.user_requested : o.supports_delegation,
                                          kit::read_bool(f));
                             }));
    case 1:
      return put<1>(out, read_raw_tagged(c, raw));
    case 2:
      return put<2>(out, record<NmRequestDelegatedSessionRequest>(
                             c, {"struct NmRequestDelegatedSessionRequest", kDelegatedSessionKeys, bits({0, 1})},
                             [form](NmRequestDelegatedSessionRequest& o, std::size_t i, const Value& f) -> Status {
                               if (i == 0) return set(o.account_uuid, kit::read_shared_str(f));
                               return set(o.device, read_device_info(f, form));
                             }));
    case 4:
      return put<4>(out, record<NmDSecretProxyRequest>(
                             c, {"struct NmDSecretProxyRequest", kDSecretProxyKeys, bits({0, 1})},
                             [](NmDSecretProxyRequest& o, std::size_t i, const Value& f) -> Status {
                               if (i == 0) return set(o.account_uuid, kit::read_shared_str(f));
                               return set(o.session_id, read_base32_identifier(f));
                             }));
    case 6:
      return put<6>(out, read_account_uuid_request(c, "struct NmShowUnlockAccountRequest"));
    case 7:
      return put<7>(out, record<NmShowDesktopSettingsPageRequest>(
                             c, {"struct NmShowDesktopSettingsPageRequest", kSettingsPageKeys, bits({0})},
                             [form](NmShowDesktopSettingsPageRequest& o, std::size_t, const Value& f) -> Status {
                               auto page = kit::read_bare_name(f, form, names::kDesktopSettingsPage);
                               if (!page) return tl::make_unexpected(std::move(page).error());
                               o.category = static_cast<DesktopSettingsPage>(*page);
                               return {};
                             }));
    case 8:
      return put<8>(out, read_account_uuid_request(c, "struct NmShouldPromptToAddAccountRequest"));
    case 9:
      return put<9>(out, record<NmPromptToAddAccountRequest>(
                             c, {"struct NmPromptToAddAccountRequest", kPromptToAddAccountKeys, bits({0, 1})},
                             [](NmPromptToAddAccountRequest& o, std::size_t i, const Value& f) -> Status {
                               if (i == 0) return set(o.components, read_sign_in_components(f));
                               return set(o.account_uuid, kit::read_shared_str(f));
                             }));
    case 13:
    case 14: {
      auto item = record<ItemSpecifier>(
          c, {"struct NmItemRequest", kItemRequestKeys, bits({0, 1, 2})},
          [](ItemSpecifier& o, std::size_t i, const Value& f) -> Status {
            SharedStr* slots[] = {&o.account_uuid, &o.vault_uuid, &o.item_uuid};
            return set(*slots[i], kit::read_shared_str(f));
          });
      return index == 13 ? put<13>(out, std::move(item)) : put<14>(out, std::move(item));
    }
    case 15:
      return put<15>(out, record<NmCreateItemRequest>(
                              c, {"struct NmCreateItemRequest", kCreateItemKeys, bits({0})},
                              [](NmCreateItemRequest& o, std::size_t i, const Value& f) -> Status {
                                if (i == 0) return set(o.category, kit::read_string(f));
                                if (i == 1)
                                  return set(o.default_vault_uuid, kit::read_opt(f, kit::read_shared_str));
                                return set(o.prefill_website_url, kit::read_opt(f, kit::read_string));
                              }));
    case 16:
      return put<16>(out, record<NmAcknowledgeFillItemRequest>(
                              c, {"struct NmAcknowledgeFillItemRequest", kFillItemKeys, bits({0})},
                              [](NmAcknowledgeFillItemRequest& o, std::size_t, const Value& f) -> Status {
                                return set(o.success, kit::read_bool(f));
                              }));
    case 17: {
      auto kind = kit::read_bare_name(c, form, names::kWarningKind);
      if (!kind) return tl::make_unexpected(std::move(kind).error());
      out.emplace<17>(static_cast<NmWarningKind>(*kind));
      return {};
    }
    case 18:
      return put<18>(out, record<NmCollectedPageDetailsRequest>(
                              c, {"struct NmCollectedPageDetailsRequest", kPageDetailsRequestKeys, bits({0})},
                              [form](NmCollectedPageDetailsRequest& o, std::size_t, const Value& f) -> Status {
                                return set(o.collected_page_details, read_collected_page_details(f, form));
                              }));
    case 19:
      return put<19>(out, record<NmRequestAuthorizationRequest>(
                              c, {"struct NmRequestAuthorizationRequest", kRequestAuthorizationKeys, bits({0, 1}), 2},
                              [](NmRequestAuthorizationRequest& o, std::size_t i, const Value& f) -> Status {
                                if (i == 0) return set(o.version, kit::read_u32(f));
                                if (i == 1) return set(o.account_uuid, kit::read_shared_str(f));
                                return set(o.supports_delegation, kit::read_bool(f));
                              }));
    case 20:
      return put<20>(out, record<NmDropAuthorizationRequest>(
                              c, {"struct NmDropAuthorizationRequest", kDropAuthorizationKeys, bits({0, 2})},
                              [](NmDropAuthorizationRequest& o, std::size_t i, const Value& f) -> Status {
                                if (i == 0) return set(o.version, kit::read_u32(f));
                                if (i == 1) return set(o.account_uuid, kit::read_opt(f, kit::read_shared_str));
                                return set(o.all_shell_sessions, kit::read_bool(f));
                              }));
    case 21:
      return put<21>(out, record<NmAcknowledgeCheckExtensionPinStatusRequest>(
                              c, {"struct NmAcknowledgeCheckExtensionPinStatusRequest", kPinStatusKeys, bits({0})},
                              [](NmAcknowledgeCheckExtensionPinStatusRequest& o, std::size_t,
                                 const Value& f) -> Status { return set(o.is_pinned, kit::read_bool(f)); }));
    case 22:
      return put<22>(out, record<NmSendOrrinexCredentialBundleRequest>(
                              c, {"struct NmSendOrrinexCredentialBundleRequest", kCredentialBundleKeys, bits({0, 1, 2, 3})},
                              [](NmSendOrrinexCredentialBundleRequest& o, std::size_t i, const Value& f) -> Status {
                                switch (i) {
                                  case 0: return set(o.account_uuid, kit::read_shared_str(f));
                                  case 1: return set(o.psk, kit::read_string(f));
                                  case 2: return set(o.local_keypair, kit::read_string(f));
                                  case 3: return set(o.remote_pub_key, kit::read_string(f));
                                  default: return set(o.integration_info, kit::read_opt(f, read_integration_device));
                                }
                              }));
    case 24:
      return put<24>(out, record<NmAcknowledgeCheckExtensionFirstSsoFlowRequest>(
                              c, {"struct NmAcknowledgeCheckExtensionFirstSsoFlowRequest", kFirstSsoFlowKeys, bits({0})},
                              [](NmAcknowledgeCheckExtensionFirstSsoFlowRequest& o, std::size_t,
                                 const Value& f) -> Status {
                                return set(o.use_extension_first_flow, kit::read_bool(f));
                              }));
    default:  // 27
      return put<27>(out, record<NmUserVerificationRequest>(
                              c, {"struct NmUserVerificationRequest", kUserVerificationKeys, bits({0, 1})},
                              [](NmUserVerificationRequest& o, std::size_t i, const Value& f) -> Status {
                                return set(i == 0 ? o.prompt_text : o.cancel_text, kit::read_string(f));
                              }));
  }
}

}  // namespace

R<NmInvocation> read_invocation_with(const Value& v, ReadForm form, const kit::RawSource* raw) {
  NmInvocation out;
  auto st = kit::read_tagged(v, form, {names::kInvocation, "adjacently tagged enum NmInvocation"},
                             [&](std::size_t index, const Value* content, ReadForm f) {
                               return read_content(out, index, content, f, raw);
                             });
  if (!st) return kit::fail<NmInvocation>(std::move(st).error());
  return out;
}

R<NmInvocation> read_invocation(const Value& v, ReadForm form) {
  return read_invocation_with(v, form, nullptr);
}

}  // namespace qv::nm
