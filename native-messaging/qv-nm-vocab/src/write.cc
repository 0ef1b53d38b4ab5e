#include "qv/nm/write.h"

#include <cstdio>

#include "names.h"
#include "qv/encoding/encoding.h"

namespace qv::nm {

using json::Writer;

namespace {

void str(Writer& w, std::string_view key, std::string_view value) {
  w.key(key);
  w.string(value);
}
void opt_str_or_null(Writer& w, std::string_view key, const std::optional<std::string>& v) {
  w.key(key);
  if (v) w.string(*v); else w.null();
}
void opt_str_if(Writer& w, std::string_view key, const std::optional<std::string>& v) {
  if (v) str(w, key, *v);
}
template <class T>
void opt_u64_if(Writer& w, std::string_view key, const std::optional<T>& v) {
  if (v) { w.key(key); w.u64(*v); }
}
void opt_bool_if(Writer& w, std::string_view key, const std::optional<bool>& v) {
  if (v) { w.key(key); w.boolean(*v); }
}
void boolean(Writer& w, std::string_view key, bool v) {
  w.key(key);
  w.boolean(v);
}
void u64(Writer& w, std::string_view key, std::uint64_t v) {
  w.key(key);
  w.u64(v);
}
void bytes_b64(Writer& w, std::string_view key, const std::string& bytes) {
  w.key(key);
  w.string(encoding::base64url_encode_nopad(encoding::bytes_of(bytes)));
}

// {"type":name} or {"type":name,"content":...} with `content` writing the payload.
template <class F>
void tagged(Writer& w, std::string_view name, F&& content) {
  w.begin_object();
  str(w, "type", name);
  content();
  w.end_object();
}
void unit_tagged(Writer& w, std::string_view name) {
  tagged(w, name, [] {});
}

void write_string_list(Writer& w, const std::vector<std::string>& v) {
  w.begin_array();
  for (const auto& s : v) w.string(s);
  w.end_array();
}

void write_items(Writer& w, const std::vector<ItemSpecifier>& items) {
  w.begin_array();
  for (const auto& i : items) write_item_specifier_json(w, i);
  w.end_array();
}

void write_browser_state(Writer& w, const NmBrowserState& s) {
  std::string_view name = names::kBrowserState[s.index()];
  if (const auto* u = std::get_if<1>(&s)) {
    tagged(w, name, [&] {
      w.key("content");
      w.begin_object();
      bytes_b64(w, "id", u->id);
      w.end_object();
    });
  } else {
    unit_tagged(w, name);
  }
}

void write_failure(Writer& w, const NmhAppResponseFailure& f) {
  std::string_view name = names::kAppResponseFailure[f.index()];
  if (const auto* text = std::get_if<0>(&f)) {
    tagged(w, name, [&] { str(w, "content", *text); });
  } else {
    unit_tagged(w, name);
  }
}

template <class Response, class WriteResponse>
void write_reply(Writer& w, const NmhReply<Response>& r, WriteResponse&& write_response) {
  w.begin_object();
  u64(w, "callbackId", r.callback_id);
  w.key("response");
  write_response(r.response);
  w.key("browser_state");
  write_browser_state(w, r.browser_state);
  w.end_object();
}

void write_session(Writer& w, const NmSessionDetails& s) {
  std::string_view name = names::kSessionDetails[s.index()];
  const auto* cli = std::get_if<1>(&s);
  if (!cli) return unit_tagged(w, name);
  tagged(w, name, [&] {
    w.key("content");
    tagged(w, names::kCliSessionCredentials[cli->index()], [&] {
      w.key("content");
      w.begin_object();
      if (const auto* tty = std::get_if<0>(cli)) {
        u64(w, "session_id", tty->session_id);
        u64(w, "session_start_time", tty->session_start_time);
      } else {
        const auto& p = std::get<1>(*cli);
        u64(w, "parent_pid", p.parent_pid);
        u64(w, "parent_start_time", p.parent_start_time);
      }
      w.end_object();
    });
  });
}

void write_invocation_payload(Writer& w, const NmInvocation& v) {
  switch (v.index()) {
    case 0: {
      const auto& r = std::get<0>(v);
      w.begin_object();
      u64(w, "version", r.version);
      boolean(w, "userRequested", r.user_requested);
      boolean(w, "supportsDelegation", r.supports_delegation);
      w.end_object();
      return;
    }
    case 1: w.raw(std::get<1>(v).text()); return;
    case 2: {
      const auto& r = std::get<2>(v);
      w.begin_object();
      str(w, "accountUuid", r.account_uuid.view());
      w.key("device");
      write_device_info(w, r.device);
      w.end_object();
      return;
    }
    case 4: {
      const auto& r = std::get<4>(v);
      w.begin_object();
      str(w, "accountUuid", r.account_uuid.view());
      str(w, "sessionId", r.session_id);
      w.end_object();
      return;
    }
    case 6:
    case 8: {
      const auto& r = v.index() == 6 ? std::get<6>(v) : std::get<8>(v);
      w.begin_object();
      str(w, "accountUuid", r.account_uuid.view());
      w.end_object();
      return;
    }
    case 7:
      w.begin_object();
      str(w, "category", name_of(std::get<7>(v).category));
      w.end_object();
      return;
    case 9: {
      const auto& r = std::get<9>(v);
      const auto& c = r.components;
      w.begin_object();
      w.key("components");
      w.begin_object();
      opt_str_or_null(w, "emailAddress", c.email_address);
      opt_str_or_null(w, "secretKey", c.secret_key);
      opt_str_or_null(w, "server", c.server);
      opt_str_or_null(w, "avatarUrl", c.avatar_url);
      opt_str_or_null(w, "accountName", c.account_name);
      boolean(w, "isSsoAccount", c.is_sso_account);
      w.end_object();
      str(w, "accountUuid", r.account_uuid.view());
      w.end_object();
      return;
    }
    case 13: write_item_specifier_json(w, std::get<13>(v)); return;
    case 14: write_item_specifier_json(w, std::get<14>(v)); return;
    case 15: {
      const auto& r = std::get<15>(v);
      w.begin_object();
      str(w, "category", r.category);
      w.key("defaultVaultUuid");
      if (r.default_vault_uuid) w.string(r.default_vault_uuid->view()); else w.null();
      opt_str_or_null(w, "prefillWebsiteUrl", r.prefill_website_url);
      w.end_object();
      return;
    }
    case 16:
      w.begin_object();
      boolean(w, "success", std::get<16>(v).success);
      w.end_object();
      return;
    case 17: w.string(name_of(std::get<17>(v))); return;
    case 18: {
      const auto& d = std::get<18>(v).collected_page_details;
      w.begin_object();
      w.key("collectedPageDetails");
      w.begin_object();
      w.key("frames");
      w.begin_array();
      for (const auto& f : d.frames) write_frame(w, f);
      w.end_array();
      opt_str_if(w, "unparsedUrl", d.unparsed_url);
      opt_str_if(w, "appId", d.app_id);
      opt_str_if(w, "appName", d.app_name);
      opt_str_if(w, "title", d.title);
      w.end_object();
      w.end_object();
      return;
    }
    case 19: {
      const auto& r = std::get<19>(v);
      w.begin_object();
      u64(w, "version", r.version);
      str(w, "accountUuid", r.account_uuid.view());
      boolean(w, "supportsDelegation", r.supports_delegation);
      w.end_object();
      return;
    }
    case 20: {
      const auto& r = std::get<20>(v);
      w.begin_object();
      u64(w, "version", r.version);
      w.key("accountUuid");
      if (r.account_uuid) w.string(r.account_uuid->view()); else w.null();
      boolean(w, "allShellSessions", r.all_shell_sessions);
      w.end_object();
      return;
    }
    case 21:
      w.begin_object();
      boolean(w, "isPinned", std::get<21>(v).is_pinned);
      w.end_object();
      return;
    case 22: {
      const auto& r = std::get<22>(v);
      w.begin_object();
      str(w, "accountUuid", r.account_uuid.view());
      str(w, "psk", r.psk);
      str(w, "localKeypair", r.local_keypair);
      str(w, "remotePubKey", r.remote_pub_key);
      w.key("integrationInfo");
      if (r.integration_info) {
        w.begin_object();
        str(w, "uuid", r.integration_info->uuid.view());
        str(w, "partnerName", r.integration_info->partner_name);
        w.end_object();
      } else {
        w.null();
      }
      w.end_object();
      return;
    }
    case 24:
      w.begin_object();
      boolean(w, "useExtensionFirstFlow", std::get<24>(v).use_extension_first_flow);
      w.end_object();
      return;
    case 27: {
      const auto& r = std::get<27>(v);
      w.begin_object();
      str(w, "promptText", r.prompt_text);
      str(w, "cancelText", r.cancel_text);
      w.end_object();
      return;
    }
    default: return;  // variants without payload
  }
}

void write_notification_payload(Writer& w, const NmNotification& v) {
  switch (v.index()) {
    case 0: w.string(name_of(std::get<0>(v))); return;
    case 2: write_item_specifier_json(w, std::get<2>(v)); return;
    case 3: {
      const auto& e = std::get<3>(v);
      if (const auto* delta = std::get_if<1>(&e)) {
        tagged(w, "Delta", [&] {
          w.key("content");
          w.begin_object();
          w.key("upserted");
          write_items(w, delta->upserted);
          w.key("deleted");
          write_items(w, delta->deleted);
          w.end_object();
        });
      } else {
        unit_tagged(w, "Populate");
      }
      return;
    }
    case 6: w.string(name_of(std::get<6>(v))); return;
    case 7:
      w.begin_object();
      str(w, "accountUuid", std::get<7>(v).account_uuid);
      w.end_object();
      return;
    case 11:
      w.begin_object();
      str(w, "itemUuid", std::get<11>(v).item_uuid.view());
      w.end_object();
      return;
    case 12:
      w.begin_object();
      str(w, "url", std::get<12>(v).url);
      w.end_object();
      return;
    case 17:
      w.begin_object();
      str(w, "enrollmentUuid", std::get<17>(v).enrollment_uuid);
      str(w, "accountUuid", std::get<17>(v).account_uuid);
      w.end_object();
      return;
    case 18:
      w.begin_object();
      str(w, "accountUuid", std::get<18>(v).account_uuid);
      w.end_object();
      return;
    case 19:
      w.begin_object();
      boolean(w, "enabledStatus", std::get<19>(v).enabled_status);
      w.end_object();
      return;
    case 20:
      w.begin_object();
      boolean(w, "eligible", std::get<20>(v).eligible);
      w.end_object();
      return;
    default: return;
  }
}

template <class V>
bool has_payload(const V& v) {
  return std::visit([](const auto& x) { return !std::is_same_v<std::decay_t<decltype(x)>, Unit>; }, v);
}

}  // namespace

void write_item_specifier_json(Writer& w, const ItemSpecifier& v) {
  w.begin_object();
  str(w, "accountUuid", v.account_uuid.view());
  str(w, "vaultUuid", v.vault_uuid.view());
  str(w, "itemUuid", v.item_uuid.view());
  w.end_object();
}

void write_device_info(Writer& w, const K7DeviceInfo& v) {
  w.begin_object();
  str(w, "uuid", v.uuid);
  str(w, "clientName", v.client_name);
  str(w, "clientVersion", v.client_version);
  str(w, "model", v.model);
  str(w, "name", v.name);
  str(w, "osName", v.os_name);
  str(w, "osVersion", v.os_version);
  str(w, "userAgent", v.user_agent);
  w.end_object();
}

void write_frame_origin(Writer& w, const FrameOrigin& v) {
  tagged(w, names::kFrameOrigin[v.index()], [&] {
    w.key("content");
    if (const auto* app = std::get_if<FrameOriginAppId>(&v)) {
      w.string(app->app_id);
    } else {
      const auto& url = std::get<FrameOriginUrl>(v);
      w.begin_object();
      str(w, "origin", url.origin);
      str(w, "pathName", url.path_name);
      w.end_object();
    }
  });
}

void write_field(Writer& w, const Field& v) {
  w.begin_object();
  opt_str_if(w, "autocompleteType", v.autocomplete_type);
  opt_u64_if(w, "formQvid", v.form_qvid);
  opt_str_if(w, "htmlClass", v.html_class);
  opt_str_if(w, "htmlId", v.html_id);
  opt_str_if(w, "htmlName", v.html_name);
  opt_bool_if(w, "isActive", v.is_active);
  opt_bool_if(w, "isAriaDisabled", v.is_aria_disabled);
  opt_bool_if(w, "isAriaHasPopup", v.is_aria_has_popup);
  opt_bool_if(w, "isAriaHidden", v.is_aria_hidden);
  opt_bool_if(w, "isChecked", v.is_checked);
  opt_bool_if(w, "isDisabled", v.is_disabled);
  opt_bool_if(w, "isHidden", v.is_hidden);
  opt_bool_if(w, "isReadOnly", v.is_read_only);
  opt_bool_if(w, "isUserEdited", v.is_user_edited);
  if (v.autofilled_by) str(w, "autofilledBy", name_of(*v.autofilled_by));
  opt_str_if(w, "label", v.label);
  opt_str_if(w, "labelAria", v.label_aria);
  opt_str_if(w, "labelData", v.label_data);
  opt_str_if(w, "labelBefore", v.label_before);
  opt_str_if(w, "labelAfter", v.label_after);
  opt_u64_if(w, "maxLength", v.max_length);
  opt_u64_if(w, "minLength", v.min_length);
  u64(w, "qvid", v.qvid);
  opt_str_if(w, "placeholder", v.placeholder);
  if (v.select_options) {
    w.key("selectOptions");
    write_string_list(w, *v.select_options);
  }
  if (v.tab_index) {
    w.key("tabIndex");
    w.i64(*v.tab_index);
  }
  opt_str_if(w, "title", v.title);
  str(w, "type", name_of(v.type));
  opt_str_if(w, "value", v.value);
  opt_str_if(w, "passwordRules", v.password_rules);
  if (!v.data_attributes.empty()) {
    w.key("dataAttributes");
    w.begin_object();
    for (const auto& [name, value] : v.data_attributes) str(w, name, value);
    w.end_object();
  }
  w.end_object();
}

void write_form(Writer& w, const Form& v) {
  w.begin_object();
  opt_str_if(w, "headerText", v.header_text);
  opt_str_if(w, "htmlAction", v.html_action);
  opt_str_if(w, "htmlId", v.html_id);
  opt_str_if(w, "htmlMethod", v.html_method);
  opt_str_if(w, "htmlName", v.html_name);
  u64(w, "qvid", v.qvid);
  opt_str_if(w, "textContent", v.text_content);
  w.end_object();
}

void write_frame(Writer& w, const Frame& v) {
  w.begin_object();
  opt_str_if(w, "direction", v.direction);
  w.key("fields");
  w.begin_array();
  for (const auto& f : v.fields) write_field(w, f);
  w.end_array();
  w.key("forms");
  w.begin_array();
  for (const auto& f : v.forms) write_form(w, f);
  w.end_array();
  if (v.origin) {
    w.key("origin");
    write_frame_origin(w, *v.origin);
  }
  opt_str_if(w, "title", v.title);
  str(w, "uuid", v.uuid);
  w.end_object();
}

void write_vault_specifier(Writer& w, const VaultSpecifier& v) {
  w.begin_object();
  str(w, "accountUuid", v.account_uuid.view());
  str(w, "vaultUuid", v.vault_uuid.view());
  w.end_object();
}

void write_invocation(Writer& w, const NmInvocation& v) {
  tagged(w, invocation_name(v.index()), [&] {
    if (!has_payload(v)) return;
    w.key("content");
    write_invocation_payload(w, v);
  });
}

void write_invocation_field(Writer& w, const NmInvocation& v) {
  w.key("invocation");
  write_invocation(w, v);
}

void write_notification(Writer& w, const NmNotification& v) {
  tagged(w, notification_name(v.index()), [&] {
    if (!has_payload(v)) return;
    w.key("content");
    write_notification_payload(w, v);
  });
}

void write_notification_content_field(Writer& w, const NmNotification& v) {
  w.key("content");
  write_notification(w, v);
}

void write_response(Writer& w, const NmResponse& v) {
  tagged(w, response_name(v.index()), [&] {
    if (v.index() == 0) return;
    w.key("content");
    switch (v.index()) {
      case 1: w.raw(std::get<1>(v).text()); return;
      case 2:
        w.begin_object();
        w.key("accounts");
        w.raw(std::get<2>(v).accounts.text());
        boolean(w, "authorizable", std::get<2>(v).authorizable);
        w.end_object();
        return;
      case 3: w.raw(std::get<3>(v).text()); return;
      case 4:
        w.begin_object();
        str(w, "dsecretHmac", std::get<4>(v).dsecret_hmac);
        str(w, "deviceUUID", std::get<4>(v).device_uuid.view());
        w.end_object();
        return;
      case 5:
        w.begin_object();
        boolean(w, "shouldPrompt", std::get<5>(v).should_prompt);
        w.end_object();
        return;
      case 6:
        w.begin_object();
        str(w, "lockState", name_of(std::get<6>(v).lock_state));
        w.end_object();
        return;
      case 7:
        w.begin_object();
        boolean(w, "authFailed", std::get<7>(v).auth_failed);
        w.end_object();
        return;
      case 8: w.string(name_of(std::get<8>(v))); return;
      case 9: {
        const auto& b = std::get<9>(v);
        std::string_view name = names::kSendOrrinexCredentialBundleResponse[b.index()];
        if (b.index() == 0) return unit_tagged(w, name);
        const SharedStr& text = b.index() == 1 ? std::get<1>(b) : std::get<2>(b);
        tagged(w, name, [&] { str(w, "content", text.view()); });
        return;
      }
      case 10:
        w.begin_object();
        w.key("deviceInfo");
        write_device_info(w, std::get<10>(v).device_info);
        w.end_object();
        return;
      case 11: w.string(name_of(std::get<11>(v))); return;
      default:
        w.begin_object();
        boolean(w, "enabled", std::get<12>(v).enabled);
        w.end_object();
        return;
    }
  });
}

std::string write_nmh_request(const NmhRequest& v) {
  std::string out;
  out.reserve(256);
  Writer w(out);
  w.begin_object();
  u64(w, "callbackId", v.callback_id);
  if (v.client_info) {
    w.key("clientInfo");
    w.begin_object();
    w.key("pid");
    if (v.client_info->pid) w.u64(*v.client_info->pid); else w.null();
    w.key("session");
    write_session(w, v.client_info->session);
    w.end_object();
  }
  w.key("customBrowserUsed");
  if (v.custom_browser_used) {
    w.begin_object();
    bytes_b64(w, "id", v.custom_browser_used->id);
    bytes_b64(w, "signing_info", v.custom_browser_used->signing_info);
    w.end_object();
  } else {
    w.null();
  }
  write_invocation_field(w, v.invocation);
  w.key("cliCommandMetadata");
  if (v.cli_command_metadata) {
    w.begin_object();
    str(w, "cliVersion", v.cli_command_metadata->cli_version);
    str(w, "command", v.cli_command_metadata->command);
    opt_str_or_null(w, "commandAlias", v.cli_command_metadata->command_alias);
    w.end_object();
  } else {
    w.null();
  }
  w.end_object();
  return out;
}

std::string format_timestamp(const Timestamp& t) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned{t.year},
                        unsigned{t.month}, unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute},
                        unsigned{t.second});
  std::string out(buf, static_cast<std::size_t>(n));
  if (t.nanosecond != 0) {
    std::snprintf(buf, sizeof buf, ".%09u", static_cast<unsigned>(t.nanosecond));
    std::string frac(buf);
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  if (t.offset_minutes == 0) {
    out += 'Z';
  } else {
    int m = t.offset_minutes < 0 ? -t.offset_minutes : t.offset_minutes;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", t.offset_minutes < 0 ? '-' : '+', m / 60, m % 60);
    out += buf;
  }
  return out;
}

json::Result<std::string> write_nmh_response(const NmhResponse& v) {
  std::string out;
  Writer w(out);
  w.begin_object();
  str(w, "type", nmh_response_name(v.index()));
  switch (v.index()) {
    case 0:
      w.key("content");
      write_reply(w, std::get<0>(v), [&](const NmResponse& r) { write_response(w, r); });
      break;
    case 1:
      w.key("content");
      write_reply(w, std::get<1>(v), [&](const NmhAppResponseFailure& f) { write_failure(w, f); });
      break;
    case 2:
      write_notification_content_field(w, std::get<2>(v));
      break;
    case 3: {
      const auto& m = std::get<3>(v);
      if (m.timestamp && m.timestamp->year > 9999)
        return tl::make_unexpected(json::Error::data("timestamp year above 9999"));
      w.key("content");
      w.begin_object();
      write_notification_content_field(w, m.content);
      w.key("browser_state");
      write_browser_state(w, m.browser_state);
      if (m.timestamp) str(w, "timestamp", format_timestamp(*m.timestamp));
      w.end_object();
      break;
    }
    default:
      w.key("content");
      write_reply(w, std::get<4>(v),
                  [&](const BrowserSupportResponse& r) { w.string(name_of(r)); });
      break;
  }
  w.end_object();
  return out;
}

}  // namespace qv::nm
