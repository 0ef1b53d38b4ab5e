// Readers of the identity and page records.
#include <array>

#include "names.h"
#include "qv/nm/read.h"
#include "read_kit.h"

namespace qv::nm {

using json::Status;
using json::Value;
using kit::bits;
using kit::set;
template <class T>
using R = json::Result<T>;

namespace {

constexpr std::string_view kItemSpecifierKeys[] = {"accountUuid", "vaultUuid", "itemUuid"};
constexpr std::string_view kDeviceInfoKeys[] = {"uuid",   "clientName", "clientVersion",
                                                "model",  "name",       "osName",
                                                "osVersion", "userAgent"};
constexpr std::string_view kUrlOriginKeys[] = {"origin", "pathName"};
constexpr std::string_view kFieldKeys[] = {
    "autocompleteType", "formQvid",     "htmlClass",      "htmlId",        "htmlName",
    "isActive",         "isAriaDisabled", "isAriaHasPopup", "isAriaHidden", "isChecked",
    "isDisabled",       "isHidden",     "isReadOnly",     "isUserEdited",  "autofilledBy",
    "label",            "labelAria",    "labelData",      "labelBefore",   "labelAfter",
    "maxLength",        "minLength",    "qvid",           "placeholder",   "selectOptions",
    "tabIndex",         "title",        "type",           "value",         "passwordRules",
    "dataAttributes"};
constexpr std::string_view kFormKeys[] = {"headerText", "htmlAction", "htmlId",     "htmlMethod",
                                          "htmlName",   "qvid",       "textContent"};
constexpr std::string_view kFrameKeys[] = {"direction", "fields", "forms",
                                           "origin",    "title",  "uuid"};
constexpr std::string_view kVaultSpecifierKeys[] = {"accountUuid", "vaultUuid"};
constexpr std::string_view kPageDetailsKeys[] = {"frames", "unparsedUrl", "appId", "appName",
                                                 "title"};

template <class E>
R<E> read_enum(const Value& v, ReadForm form, kit::Names names) {
  auto index = kit::read_bare_name(v, form, names);
  if (!index) return kit::fail<E>(std::move(index).error());
  return static_cast<E>(*index);
}

}  // namespace

R<ItemSpecifier> read_item_specifier(const Value& v, ReadForm) {
  ItemSpecifier out;
  auto st = kit::read_record(
      v, {"struct ItemSpecifier", kItemSpecifierKeys, bits({0, 1, 2})},
      [&](std::size_t i, const Value& f) -> Status {
        switch (i) {
          case 0: return set(out.account_uuid, kit::read_shared_str(f));
          case 1: return set(out.vault_uuid, kit::read_shared_str(f));
          default: return set(out.item_uuid, kit::read_shared_str(f));
        }
      });
  if (!st) return kit::fail<ItemSpecifier>(std::move(st).error());
  return out;
}

R<K7DeviceInfo> read_device_info(const Value& v, ReadForm) {
  K7DeviceInfo out;
  std::string* slots[] = {&out.uuid, &out.client_name, &out.client_version, &out.model,
                          &out.name, &out.os_name,     &out.os_version,     &out.user_agent};
  auto st = kit::read_record(
      v, {"struct K7DeviceInfo", kDeviceInfoKeys, bits({0, 1, 2, 3, 4, 5, 6, 7})},
      [&](std::size_t i, const Value& f) -> Status { return set(*slots[i], kit::read_string(f)); });
  if (!st) return kit::fail<K7DeviceInfo>(std::move(st).error());
  return out;
}

R<FrameOrigin> read_frame_origin(const Value& v, ReadForm form) {
  FrameOrigin out;
  auto st = kit::read_tagged(
      v, form, {names::kFrameOrigin, "adjacently tagged enum FrameOrigin"},
      [&](std::size_t index, const Value* content, ReadForm) -> Status {
        if (!content) return tl::make_unexpected(json::missing_field("content"));
        if (index == 0) {
          FrameOriginAppId app;
          QV_TRY(set(app.app_id, kit::read_string(*content)));
          out = std::move(app);
          return {};
        }
        FrameOriginUrl url;
        QV_TRY(kit::read_record(*content,
                                {"struct variant FrameOrigin::url", kUrlOriginKeys, bits({0, 1}),
                                 SIZE_MAX, /*object_only=*/true},
                                [&](std::size_t i, const Value& f) -> Status {
                                  return set(i == 0 ? url.origin : url.path_name,
                                             kit::read_string(f));
                                }));
        out = std::move(url);
        return {};
      });
  if (!st) return kit::fail<FrameOrigin>(std::move(st).error());
  return out;
}

R<LockState> read_lock_state(const Value& v, ReadForm form) {
  return read_enum<LockState>(v, form, names::kLockState);
}

R<BrowserSupportResponse> read_browser_support_response(const Value& v, ReadForm form) {
  return read_enum<BrowserSupportResponse>(v, form, names::kBrowserSupportResponse);
}

namespace {
// Reads into `out` in place: a page carries hundreds of fields, and a Field is
// large enough that moving it twice per element shows.
Status read_field_into(const Value& v, ReadForm form, Field& out) {
  auto opt_str = [](const Value& f) { return kit::read_opt(f, kit::read_string); };
  auto opt_bool = [](const Value& f) { return kit::read_opt(f, kit::read_bool); };
  std::optional<bool>* flags[] = {&out.is_active,    &out.is_aria_disabled, &out.is_aria_has_popup,
                                  &out.is_aria_hidden, &out.is_checked,     &out.is_disabled,
                                  &out.is_hidden,    &out.is_read_only,     &out.is_user_edited};
  std::optional<std::string>* labels[] = {&out.label, &out.label_aria, &out.label_data,
                                          &out.label_before, &out.label_after};
  return kit::read_record(
      v, {"struct Field", kFieldKeys, bits({22, 27}), 30},
      [&](std::size_t i, const Value& f) -> Status {
        switch (i) {
          case 0: return set(out.autocomplete_type, opt_str(f));
          case 1: return set(out.form_qvid, kit::read_opt(f, kit::read_u32));
          case 2: return set(out.html_class, opt_str(f));
          case 3: return set(out.html_id, opt_str(f));
          case 4: return set(out.html_name, opt_str(f));
          case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13:
            return set(*flags[i - 5], opt_bool(f));
          case 14:
            return set(out.autofilled_by, kit::read_opt(f, [form](const Value& x) {
                         return read_enum<AutofilledBy>(x, form, names::kAutofilledBy);
                       }));
          case 15: case 16: case 17: case 18: case 19:
            return set(*labels[i - 15], opt_str(f));
          case 20: return set(out.max_length, kit::read_opt(f, kit::read_js_safe_uint));
          case 21: return set(out.min_length, kit::read_opt(f, kit::read_js_safe_uint));
          case 22: return set(out.qvid, kit::read_u32(f));
          case 23: return set(out.placeholder, opt_str(f));
          case 24: return set(out.select_options, kit::read_opt(f, kit::read_string_list));
          case 25: return set(out.tab_index, kit::read_opt(f, kit::read_js_safe_int));
          case 26: return set(out.title, opt_str(f));
          case 27: return set(out.type, read_enum<FieldType>(f, form, names::kFieldType));
          case 28: return set(out.value, opt_str(f));
          case 29: return set(out.password_rules, opt_str(f));
          default: return set(out.data_attributes, kit::read_string_map(f));
        }
      });
}

R<std::vector<Field>> read_field_list(const Value& v, ReadForm form) {
  if (!v.is_array()) return kit::fail<std::vector<Field>>(kit::invalid_type(v, "a sequence"));
  std::vector<Field> out;
  out.reserve(v.size());
  for (const Value& e : v.elements()) {
    auto st = read_field_into(e, form, out.emplace_back());
    if (!st) return kit::fail<std::vector<Field>>(std::move(st).error());
  }
  return out;
}
}  // namespace

R<Field> read_field(const Value& v, ReadForm form) {
  Field out;
  auto st = read_field_into(v, form, out);
  if (!st) return kit::fail<Field>(std::move(st).error());
  return out;
}

R<Form> read_form(const Value& v, ReadForm) {
  Form out;
  std::optional<std::string>* texts[] = {&out.header_text, &out.html_action, &out.html_id,
                                         &out.html_method, &out.html_name,   nullptr,
                                         &out.text_content};
  auto st = kit::read_record(v, {"struct Form", kFormKeys, bits({5})},
                             [&](std::size_t i, const Value& f) -> Status {
                               if (i == 5) return set(out.qvid, kit::read_u32(f));
                               return set(*texts[i], kit::read_opt(f, kit::read_string));
                             });
  if (!st) return kit::fail<Form>(std::move(st).error());
  return out;
}

R<Frame> read_frame(const Value& v, ReadForm form) {
  Frame out;
  auto st = kit::read_record(
      v, {"struct Frame", kFrameKeys, bits({1, 2, 5})},
      [&](std::size_t i, const Value& f) -> Status {
        switch (i) {
          case 0: return set(out.direction, kit::read_opt(f, kit::read_string));
          case 1:
            return set(out.fields, read_field_list(f, form));
          case 2:
            return set(out.forms,
                       kit::read_list(f, [form](const Value& e) { return read_form(e, form); }));
          case 3:
            return set(out.origin, kit::read_opt(f, [form](const Value& e) {
                         return read_frame_origin(e, form);
                       }));
          case 4: return set(out.title, kit::read_opt(f, kit::read_string));
          default: return set(out.uuid, kit::read_string(f));
        }
      });
  if (!st) return kit::fail<Frame>(std::move(st).error());
  return out;
}

R<VaultSpecifier> read_vault_specifier(const Value& v, ReadForm) {
  VaultSpecifier out;
  auto st = kit::read_record(v, {"struct VaultSpecifier", kVaultSpecifierKeys, bits({0, 1})},
                             [&](std::size_t i, const Value& f) -> Status {
                               return set(i == 0 ? out.account_uuid : out.vault_uuid,
                                          kit::read_shared_str(f));
                             });
  if (!st) return kit::fail<VaultSpecifier>(std::move(st).error());
  return out;
}

R<CollectedPageDetails> read_collected_page_details(const Value& v, ReadForm form) {
  CollectedPageDetails out;
  std::optional<std::string>* texts[] = {nullptr, &out.unparsed_url, &out.app_id, &out.app_name,
                                         &out.title};
  auto st = kit::read_record(
      v, {"struct CollectedPageDetails", kPageDetailsKeys, bits({0})},
      [&](std::size_t i, const Value& f) -> Status {
        if (i == 0)
          return set(out.frames,
                     kit::read_list(f, [form](const Value& e) { return read_frame(e, form); }));
        return set(*texts[i], kit::read_opt(f, kit::read_string));
      });
  if (!st) return kit::fail<CollectedPageDetails>(std::move(st).error());
  return out;
}

}  // namespace qv::nm
