// The overview document: its keys, websites, app ids, passkey summary, icon,
// exclusions, shortcut and autosubmit. Locations and the location history
// are in locations_json.cc.
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "json_log.h"
#include "qv/encoding/encoding.h"
#include "qv/model_item/documents.h"
#include "qv/url/url.h"
#include "reading.h"

namespace qv::model_item {

using json::Value;

namespace {

std::optional<double> number_of(const Value* v) {
  if (v == nullptr) return std::nullopt;
  if (v->is_u64()) return static_cast<double>(v->as_u64());
  if (v->is_i64()) return static_cast<double>(v->as_i64());
  if (v->is_f64()) return v->as_f64();
  return std::nullopt;
}

std::optional<std::uint8_t> read_ps(const Value* ps) {
  std::optional<double> x = number_of(ps);
  if (!x) return std::nullopt;
  return internal::ps_of(*x);
}

std::optional<float> read_pbe(const Value* pbe) {
  std::optional<double> x = number_of(pbe);
  if (!x) return std::nullopt;
  return internal::pbe_of(*x);
}

std::string_view url_mode_text(UrlMatchMode mode) {
  switch (mode) {
    case UrlMatchMode::kDefault:
      return "default";
    case UrlMatchMode::kHost:
      return "host";
    case UrlMatchMode::kNever:
      return "never";
  }
  return "default";
}

UrlMatchMode read_url_mode(const Value* mode) { return internal::url_mode_of(text_view_of(mode)); }

// A byte string that decodes as base64url, else as base64.
std::optional<Bytes> bytes_of(const Value* v) {
  std::optional<std::string_view> text = text_view_of(v);
  if (!text) return std::nullopt;
  return decode_bytes(*text);
}
std::optional<Bytes> bytes_of(const Value& obj, std::string_view key) {
  return bytes_of(get(obj, key));
}

constexpr std::string_view kExclusionKeys[] = {
    "compromised",  "vulnerable",       "reused",        "weak",
    "unsecured",    "inactiveMfa",      "expiring",      "lastpass",
    "wrongAccount", "passkeyAvailable", "duplicateItem", "conflictingShortcut"};

std::array<bool*, 12> exclusion_flags(VigilonExclusions& e) {
  return {&e.compromised,   &e.vulnerable,        &e.reused,         &e.weak,
          &e.unsecured,     &e.inactive_mfa,      &e.expiring,       &e.lastpass,
          &e.wrong_account, &e.passkey_available, &e.duplicate_item, &e.conflicting_shortcut};
}

}  // namespace

namespace internal {

UrlMatchMode url_mode_of(std::optional<std::string_view> m) {
  if (m == "host") return UrlMatchMode::kHost;
  if (m == "never") return UrlMatchMode::kNever;
  return UrlMatchMode::kDefault;
}

Autosubmit autosubmit_of(std::optional<std::string_view> text) {
  if (text == "always") return Autosubmit::kAlways;
  if (text == "never") return Autosubmit::kNever;
  return Autosubmit::kDefault;
}

std::string slashed(std::string_view tag) {
  std::string out(tag);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::uint8_t ps_of(double x) {
  double clamped = std::fmin(std::fmax(x, 0.0), 100.0);
  return static_cast<std::uint8_t>(std::round(clamped));
}

float pbe_of(double x) {
  // Out of the float range the conversion saturates to an infinity.
  if (x > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (x < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(x);
}

}  // namespace internal

// --- Websites and app ids -------------------------------------------------------

void read_item_urls(const Value* array, std::string_view item_id, std::vector<ItemUrl>& urls,
                    std::vector<PreservedElement>& preserved, const DocumentText& text) {
  if (array == nullptr || !array->is_array()) return;
  urls.reserve(array->size());
  std::size_t position = 0;
  constexpr KeySet kKeys({"u", "l", "m"});
  for (const Value& element : array->elements()) {
    if (element.is_object()) {
      const auto [u, l, m] = get_each(element, kKeys);
      ItemUrl& url = urls.emplace_back();
      url.url = text_view_of(u).value_or(std::string_view());
      url.label = text_view_of(l).value_or(std::string_view());
      url.mode = read_url_mode(m);
      url.preserved = PreservedObject::of(element, text);
    } else {
      QV_ITEM_LOG(kWarn, 573, "ItemUrl is not an object in item {}", item_id);
      preserved.push_back(PreservedElement{position, owned_copy(element)});
    }
    ++position;
  }
}

void write_item_urls(Value& overview, const std::vector<ItemUrl>& urls,
                     const std::vector<PreservedElement>& preserved) {
  merge_json_array(overview, "URLs", urls, preserved, [](Value& slot, const ItemUrl& url) {
    assign_object(slot, url.preserved);
    set_text(slot, "u", url.url);
    set_text(slot, "l", url.label);
    set_text(slot, "m", url_mode_text(url.mode));
  });
}

void read_app_ids(const Value* array, const Value& overview, std::vector<AppId>& app_ids,
                  std::vector<PreservedElement>& preserved, const DocumentText& text) {
  if (array == nullptr || !array->is_array()) return;
  std::size_t position = 0;
  for (const Value& element : array->elements()) {
    std::optional<std::string> id = element.is_object() ? text_of(element, "id") : std::nullopt;
    if (id) {
      app_ids.push_back(AppId{text_or_empty(element, "name"), text_or_empty(element, "type"),
                              std::move(*id), text_of(element, "ctx"),
                              PreservedObject::of(element, text)});
    } else {
      QV_ITEM_LOG(kWarn, 592, "failed to load AppId for item {}", text_or_empty(overview, "uuid"));
      preserved.push_back(PreservedElement{position, owned_copy(element)});
    }
    ++position;
  }
}

void write_app_ids(Value& overview, const std::vector<AppId>& app_ids,
                   const std::vector<PreservedElement>& preserved) {
  merge_json_array(overview, "appIds", app_ids, preserved, [](Value& slot, const AppId& app) {
    assign_object(slot, app.preserved);
    set_text(slot, "id", app.id);
    set_text(slot, "name", app.name);
    set_text(slot, "type", app.type);
    if (app.ctx) set_text(slot, "ctx", *app.ctx);
  });
}

// --- Passkey summary ---------------------------------------------------------------

std::optional<OverviewPasskey> read_overview_passkey(const Value* passkey, const Value* passkey_id,
                                                     const Value* url_text) {
  if (passkey != nullptr && passkey->is_object()) {
    std::optional<Bytes> credential_id = bytes_of(*passkey, "credentialId");
    std::optional<std::string> rp_id = text_of(*passkey, "rpId");
    if (credential_id && rp_id) {
      OverviewPasskey out;
      out.credential_id = std::move(*credential_id);
      out.rp_id = std::move(rp_id);
      if (const Value* prf = get(*passkey, "prf"); prf != nullptr && prf->is_object()) {
        const Value* n = get(*prf, "numCreds");
        if (n != nullptr && n->is_u64() && n->as_u64() < 256)
          out.prf_num_creds = static_cast<std::uint8_t>(n->as_u64());
      }
      if (std::optional<Bytes> handle = bytes_of(*passkey, "userHandle")) {
        out.user_handle = std::move(handle);
      } else if (std::optional<std::string> older = text_of(*passkey, "user_handle")) {
        if (auto decoded = encoding::base64_decode(*older)) out.user_handle = std::move(*decoded);
      }
      return out;
    }
  }
  // The older form: a top-level credential id, the relying party from "url".
  std::optional<Bytes> legacy_id = bytes_of(passkey_id);
  if (!legacy_id) return std::nullopt;
  auto url = qv::url::parse(std::string(text_view_of(url_text).value_or(std::string_view())));
  if (!url || url->host_kind() != qv::url::HostKind::kDomain) return std::nullopt;
  OverviewPasskey out;
  out.credential_id = std::move(*legacy_id);
  out.rp_id = url->hostname();
  return out;
}

void write_overview_passkey(Value& overview, const std::optional<OverviewPasskey>& passkey) {
  if (!passkey) {
    remove(overview, "passkey");
    return;
  }
  Value& obj = make_object(overview, "passkey");
  set_bytes(obj, "credentialId", passkey->credential_id);
  if (passkey->user_handle) {
    set_bytes(obj, "userHandle", *passkey->user_handle);
  } else {
    remove(obj, "userHandle");
  }
  remove(obj, "user_handle");
  set_optional_text(obj, "rpId", passkey->rp_id);
  if (passkey->prf_num_creds) {
    set_u64(make_object(obj, "prf"), "numCreds", *passkey->prf_num_creds);
  } else {
    remove(obj, "prf");
  }
}

// --- Custom icon ---------------------------------------------------------------------

std::optional<CustomIcon> read_custom_icon(const Value* icons) {
  if (icons == nullptr || !icons->is_object()) return std::nullopt;
  const Value* detail = get(*icons, "detail");
  if (detail == nullptr || !detail->is_object()) return std::nullopt;
  std::optional<Bytes> nonce = bytes_of(*detail, "nonce");
  if (!nonce) {
    QV_ITEM_LOG(kWarn, 627, "missing icons.details.nonce");
    return std::nullopt;
  }
  if (nonce->size() != 12 && nonce->size() != 16) {
    QV_ITEM_LOG(kWarn, 631, "icons.details.nonce has wrong len");
    return std::nullopt;
  }
  CustomIcon icon;
  icon.nonce = std::move(*nonce);
  if (std::optional<std::string_view> file_id = text_view_of(*detail, "fileId")) {
    icon.file_id = file_id->empty() ? SharedString() : shared_str_from_str(*file_id);
  }
  icon.encryption_key = read_encryption_key(*detail);
  icon.signing_key = read_signing_key(*detail);
  return icon;
}

void write_custom_icon(Value& overview, const std::optional<CustomIcon>& icon) {
  if (!icon) {
    remove(overview, "icons");
    return;
  }
  Value& detail = make_object(make_object(overview, "icons"), "detail");
  if (icon->file_id) {
    set_text(detail, "fileId", icon->file_id->view());
  } else {
    remove(detail, "fileId");
  }
  set_bytes(detail, "nonce", icon->nonce);
  write_encryption_key(detail, icon->encryption_key);
  write_signing_key(detail, icon->signing_key);
}

// --- Exclusions, shortcut, autosubmit ---------------------------------------------------

std::optional<VigilonExclusions> read_vigilon_exclusions(const Value* obj) {
  if (obj == nullptr || !obj->is_object()) return std::nullopt;
  VigilonExclusions out;
  std::array<bool*, 12> flags = exclusion_flags(out);
  for (std::size_t i = 0; i < flags.size(); ++i) *flags[i] = flag_of(*obj, kExclusionKeys[i]);
  return out;
}

void write_vigilon_exclusions(Value& overview, const std::optional<VigilonExclusions>& ex) {
  if (!ex) {
    remove(overview, "vigilonExclusions");
    return;
  }
  VigilonExclusions copy = *ex;
  std::array<bool*, 12> flags = exclusion_flags(copy);
  Value& obj = make_object(overview, "vigilonExclusions");
  for (std::size_t i = 0; i < flags.size(); ++i) set_bool(obj, kExclusionKeys[i], *flags[i]);
}

std::optional<Shortcut> read_shortcut(const Value* obj) {
  if (obj == nullptr || !obj->is_object()) return std::nullopt;
  return Shortcut{text_or_empty(*obj, "value"), flag_of(*obj, "caseSensitive")};
}

void write_shortcut(Value& overview, const std::optional<Shortcut>& shortcut) {
  if (!shortcut) {
    remove(overview, "shortcut");
    return;
  }
  Value& obj = make_object(overview, "shortcut");
  set_text(obj, "value", shortcut->value);
  set_bool(obj, "caseSensitive", shortcut->case_sensitive);
}

Autosubmit read_autosubmit(const Value* autosubmit) {
  return internal::autosubmit_of(text_view_of(autosubmit));
}

void write_autosubmit(Value& overview, Autosubmit autosubmit) {
  switch (autosubmit) {
    case Autosubmit::kDefault:
      remove(overview, "autosubmit");
      return;
    case Autosubmit::kAlways:
      set_text(overview, "autosubmit", "always");
      return;
    case Autosubmit::kNever:
      set_text(overview, "autosubmit", "never");
      return;
  }
}

// --- The whole overview -----------------------------------------------------------------

namespace {

// The overview's keys, looked up together; an OverviewKey names its slot.
enum OverviewKey : std::size_t {
  kTitle,
  kAinfo,
  kUrl,
  kUrls,
  kPasskey,
  kPasskeyId,
  kPs,
  kPbe,
  kPgrng,
  kTags,
  kScope,
  kAutosubmit,
  kK7UserUuid,
  kAppIds,
  kIcons,
  kExclusions,
  kLocations,
  kShortcut,
  kLh,
};
constexpr KeySet kOverviewKeys({
    "title",      "ainfo",     "url",   "URLs",
    "passkey",    "passkeyId", "ps",    "pbe",
    "pgrng",      "tags",      "scope", "autosubmit",
    "k7UserUUID", "appIds",    "icons", "vigilonExclusions",
    "locations",  "shortcut",  "lh",
});
static_assert(kOverviewKeys.keys.size() == kLh + 1);

}  // namespace

void read_item_overview_into(const Value& overview, std::string_view item_id, ItemOverview& out,
                             const DocumentText& text) {
  if (!overview.is_object()) return;
  const auto v = get_each(overview, kOverviewKeys);
  out.title = text_view_of(v[kTitle]).value_or(std::string_view());
  out.additional_info = text_view_of(v[kAinfo]).value_or(std::string_view());
  out.url = text_view_of(v[kUrl]).value_or(std::string_view());
  read_item_urls(v[kUrls], item_id, out.urls, out.urls_preserved, text);
  out.passkey = read_overview_passkey(v[kPasskey], v[kPasskeyId], v[kUrl]);
  out.ps = read_ps(v[kPs]);
  out.pbe = read_pbe(v[kPbe]);
  if (const Value* pgrng = v[kPgrng]; pgrng != nullptr && pgrng->is_bool())
    out.pgrng = pgrng->as_bool();
  if (const Value* tags = v[kTags]; tags != nullptr && tags->is_array()) {
    out.tags.reserve(tags->size());
    for (const Value& tag : tags->elements()) {
      if (tag.is_string()) out.tags.push_back(internal::slashed(tag.as_string()));
    }
  }
  out.scope_never = text_view_of(v[kScope]) == "Never";
  out.autosubmit = read_autosubmit(v[kAutosubmit]);
  if (std::optional<std::string_view> uuid = text_view_of(v[kK7UserUuid])) {
    out.k7_user_uuid = uuid->empty() ? SharedString() : shared_str_from_str(*uuid);
  }
  read_app_ids(v[kAppIds], overview, out.app_ids, out.app_ids_preserved, text);
  out.custom_icon = read_custom_icon(v[kIcons]);
  out.vigilon_exclusions = read_vigilon_exclusions(v[kExclusions]);
  read_item_locations(v[kLocations], item_id, out.locations, out.locations_preserved, text);
  out.shortcut = read_shortcut(v[kShortcut]);
  // The record already holds the history of an overview without one.
  if (v[kLh] != nullptr) out.location_history = read_location_history(v[kLh]);
}

ItemOverview item_overview_from_json_map(const Value& overview, std::string_view item_id) {
  ItemOverview out;
  read_item_overview_into(overview, item_id, out);
  return out;
}

void write_item_overview(Value& overview, const ItemOverview& record,
                         std::string_view additional_info) {
  if (!overview.is_object()) overview = Value::object();
  set_text(overview, "title", record.title);
  set_text(overview, "ainfo", additional_info);
  set_text_unless_empty(overview, "url", record.url);
  write_item_urls(overview, record.urls, record.urls_preserved);
  write_overview_passkey(overview, record.passkey);
  if (record.ps) {
    set_u64(overview, "ps", *record.ps);
  } else {
    remove(overview, "ps");
  }
  if (record.pbe) {
    set_double(overview, "pbe", static_cast<double>(*record.pbe));
  } else {
    remove(overview, "pbe");
  }
  if (record.pgrng) {
    set_bool(overview, "pgrng", *record.pgrng);
  } else {
    remove(overview, "pgrng");
  }
  if (record.tags.empty()) {
    remove(overview, "tags");
  } else {
    Value tags = Value::array();
    tags.reserve(record.tags.size());
    for (const std::string& tag : record.tags)
      tags.push_back(Value::string(internal::slashed(tag)));
    set(overview, "tags", std::move(tags));
  }
  if (record.scope_never) {
    set_text(overview, "scope", "Never");
  } else if (text_view_of(overview, "scope") == "Never") {
    remove(overview, "scope");
  }
  write_autosubmit(overview, record.autosubmit);
  if (record.k7_user_uuid) {
    set_text(overview, "k7UserUUID", record.k7_user_uuid->view());
  } else {
    remove(overview, "k7UserUUID");
  }
  write_app_ids(overview, record.app_ids, record.app_ids_preserved);
  write_custom_icon(overview, record.custom_icon);
  write_vigilon_exclusions(overview, record.vigilon_exclusions);
  write_item_locations(overview, record.locations, record.locations_preserved);
  write_shortcut(overview, record.shortcut);
  write_location_history(overview, record.location_history);
}

}  // namespace qv::model_item
