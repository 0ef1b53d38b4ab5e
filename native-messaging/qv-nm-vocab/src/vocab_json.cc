// The descriptions of the browser vocabulary: every record once, as its keys,
// members and codecs; every choice as its name list.
#include "qv/nm/json.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "qv/encoding/encoding.h"
#include "qv/email/email_address.h"
#include "qv/nm/host_encoding.h"
#include "qv/nm/read.h"
#include "qv/nm/write.h"
#include "qv/url/url.h"
#include "name_tables.h"
#include "packing.h"

namespace {

using namespace qv::nm;  // NOLINT: the descriptions name every record
using qv::Err;
using qv::json::Adjacent;
using qv::json::Error;
using qv::json::Mode;
using qv::json::Newtype;
using qv::json::OptionalOf;
using qv::json::Presence;
using qv::json::Reader;
using qv::json::Record;
using qv::json::SafeI53;
using qv::json::SafeU53;
using qv::json::Status;
using qv::json::UnitEnum;
using qv::json::Value;
using qv::json::Via;
using qv::json::WriteAs;
using qv::json::Writer;

constexpr qv::json::FieldOptions kOmitIfAbsent{.write = WriteAs::kOmitIfAbsent};
constexpr qv::json::FieldOptions kDefault{.presence = Presence::kDefault};

// The host's base32 identifier check; the text is kept as given, in wiped
// storage (these identifiers are session ids).
struct Base32Identifier {
  static Status check(std::string_view text) {
    auto ok = qv::nm::check_base32_uuid(text);
    if (!ok) return Err(base32_uuid_error_to_json(ok.error()));
    return {};
  }
  static Status read(Value& v, Mode, qv::SecretString& out) {
    if (!v.is_string()) return Err(qv::json::invalid_type(qv::json::describe(v), "a string"));
    QV_TRY(check(v.as_string()));
    out = qv::SecretString(v.as_string());
    return {};
  }
  static Status read(Reader& r, qv::SecretString& out) {
    QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string("a string"));
    QV_TRY(check(text));
    out = qv::SecretString(text);
    return {};
  }
  static void write(Writer& w, const qv::SecretString& v) { w.string(v.view()); }
};

// An absolute URL (WHATWG), held as its serialisation. A text that does not
// parse fails with the parser's reason and the text; another value with
// "a string representing an URL".
struct UrlText {
  static Status read(Value& v, Mode, std::string& out) {
    if (!v.is_string())
      return Err(qv::json::invalid_type(qv::json::describe(v), "a string representing an URL"));
    return parse(v.as_string(), out);
  }
  static Status read(Reader& r, std::string& out) {
    return qv::json::read_buffered(r, Mode::kInPlace,
                                   [&](Value& v, Mode m) { return read(v, m, out); });
  }
  static void write(Writer& w, const std::string& v) { w.string(v); }
  static Status parse(std::string_view text, std::string& out) {
    auto url = qv::url::parse(text);
    if (!url) {
      std::string quoted = qv::json::describe_string(text);
      // describe_string gives `string "..."`; the message quotes the text alone.
      std::string_view q(quoted);
      q.remove_prefix(std::string_view("string ").size());
      return Err(
          Error::data(std::string(qv::url::to_text(url.error().kind)) + ": " + std::string(q)));
    }
    out = url->href();
    return {};
  }
};

// An e-mail address, validated and held in its normalised form; a rejected
// address fails with the validation's sentence.
struct EmailText {
  static Status read(Value& v, Mode, std::string& out) {
    if (!v.is_string()) return Err(qv::json::invalid_type(qv::json::describe(v), "a string"));
    auto a = qv::email::parse_email_address(v.as_string());
    if (!a) return Err(email_address_error_to_json(a.error()));
    out = std::move(*a);
    return {};
  }
  static Status read(Reader& r, std::string& out) {
    return qv::json::read_buffered(r, Mode::kInPlace,
                                   [&](Value& v, Mode m) { return read(v, m, out); });
  }
  static void write(Writer& w, const std::string& v) { w.string(v); }
};

// An RFC 3339 timestamp; null is absent.
struct TimestampText {
  static Status read(Value& v, Mode, std::optional<Timestamp>& out) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    if (!v.is_string())
      return Err(
          qv::json::invalid_type(qv::json::describe(v), "an RFC3339-formatted `OffsetDateTime`"));
    QV_ASSIGN_OR_RETURN(out, read_timestamp(v.as_string()));
    return {};
  }
  static Status read(Reader& r, std::optional<Timestamp>& out) {
    return qv::json::read_buffered(r, Mode::kInPlace,
                                   [&](Value& v, Mode m) { return read(v, m, out); });
  }
  static void write(Writer& w, const std::optional<Timestamp>& v) {
    if (v) {
      w.string(format_timestamp(*v));
    } else {
      w.null();
    }
  }
};

constexpr std::string_view kInvocationNames[] = {"NmRequestAccounts",
                                                 "NmNativeAutofill",
                                                 "NmRequestDelegatedSession",
                                                 "NmRequestUpgradeOffline",
                                                 "NmRequestDSecretProxy",
                                                 "NmShowUnlock",
                                                 "NmShowUnlockAccount",
                                                 "NmShowDesktopSettingsPage",
                                                 "NmShouldPromptToAddAccount",
                                                 "NmPromptToAddAccount",
                                                 "NmLockState",
                                                 "NmOfflineStatus",
                                                 "Lock",
                                                 "NmEditItem",
                                                 "NmViewItem",
                                                 "NmCreateItem",
                                                 "NmAcknowledgeFillItem",
                                                 "NmShowWarning",
                                                 "NmCollectedPageDetails",
                                                 "NmRequestAuthorization",
                                                 "NmDropAuthorization",
                                                 "NmAcknowledgeCheckExtensionPinStatus",
                                                 "NmSendOrrinexCredentialBundle",
                                                 "NmRequestDesktopApplicationDeviceInfo",
                                                 "NmAcknowledgeCheckExtensionFirstSsoFlow",
                                                 "NmAuthorizePartnerBrowser",
                                                 "NmRequestMacNativeAutofillStatus",
                                                 "NmPerformUserVerification",
                                                 "NmOpenSecurityReview"};

constexpr std::string_view kNotificationNames[] = {"LockStateChanged",
                                                   "AppQuit",
                                                   "AutofillItemUpdated",
                                                   "AutofillChangeEvent",
                                                   "SsoMigrationStarted",
                                                   "SsoMigrationCompleted",
                                                   "BrowserVerificationFailed",
                                                   "AccountRemoved",
                                                   "FillShortcutActivated",
                                                   "CollectActivePageDetails",
                                                   "BrowserHelperNotRegistered",
                                                   "FillItem",
                                                   "CloseTab",
                                                   "ClientCreated",
                                                   "Offline",
                                                   "RequestingMfa",
                                                   "CheckExtensionPinStatus",
                                                   "BeginAppEnrollmentWithExtension",
                                                   "CheckExtensionFirstSsoFlow",
                                                   "MacNativeAutofillStatusChanged",
                                                   "SecurityReviewEligibility"};

constexpr std::string_view kResponseNames[] = {"Nothing",
                                               "NmNativeAutofill",
                                               "NmRequestAccounts",
                                               "NmRequestDelegatedSession",
                                               "NmRequestDSecretProxy",
                                               "NmShouldPromptToAddAccount",
                                               "NmLockState",
                                               "NmOfflineStatus",
                                               "NmAuthenticationResponse",
                                               "NmSendOrrinexCredentialBundle",
                                               "NmRequestDesktopApplicationDeviceInfo",
                                               "NmAuthorizePartnerBrowser",
                                               "NmRequestMacNativeAutofillStatus"};

constexpr std::string_view kNmhResponseNames[] = {"Success", "Failure", "Notification",
                                                  "NotificationModern", "BrowserSupport"};

// A variant record of a notification: object form only.
template <class T>
Record<T> notification_record(std::string_view variant) {
  std::string name = "NmNotification::" + std::string(variant);
  return Record<T>(name).expecting("struct variant " + name).object_only();
}

// The struct variant of NmhResponse that carries `Response`.
template <class Response>
Record<NmhReply<Response>> reply(std::string_view variant) {
  using R = NmhReply<Response>;
  std::string name = "NmhResponse::" + std::string(variant);
  return Record<R>(name)
      .expecting("struct variant " + name)
      .object_only()
      .template field<SafeU53>("callbackId", &R::callback_id)
      .field("response", &R::response)
      .field("browser_state", &R::browser_state, kDefault);
}

}  // namespace

// ---- reading errors of other components ----

qv::json::Error qv::nm::email_address_error_to_json(qv::email::EmailAddressError e) {
  return Error::data(std::string(qv::email::to_text(e)));
}
qv::json::Error qv::nm::jwk_error_to_json(const qv::crypto::JwkError& e) {
  return Error::data(e.to_string());
}
qv::json::Error qv::nm::base32_uuid_error_to_json(qv::nm::Base32UuidError e) {
  return Error::data(std::string(qv::nm::debug_name(e)));
}

// ---- byte texts and raw payloads ----

namespace qv::nm {

template <bool kPadding>
json::Status Base64UrlBytesOf<kPadding>::decode(std::string_view text, std::string& out) {
  auto bytes = host_base64url_decode(text);
  if (!bytes || (!kPadding && text.find('=') != std::string_view::npos)) {
    return Err(Error::unplaced("not a base64url string"));
  }
  out.assign(bytes->begin(), bytes->end());
  return {};
}
template <bool kPadding>
json::Status Base64UrlBytesOf<kPadding>::read(Value& v, Mode, std::string& out) {
  if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "a string"));
  return decode(v.as_string(), out);
}
template <bool kPadding>
json::Status Base64UrlBytesOf<kPadding>::read(Reader& r, std::string& out) {
  QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string("a string"));
  return decode(text, out);
}
template <bool kPadding>
void Base64UrlBytesOf<kPadding>::write(Writer& w, const std::string& bytes) {
  w.string(encoding::base64url_encode_nopad(encoding::bytes_of(bytes)));
}

template struct Base64UrlBytesOf<true>;
template struct Base64UrlBytesOf<false>;

}  // namespace qv::nm

// ---- name sets ----

namespace {
template <class E, size_t N>
UnitEnum<E> name_set(std::string_view name, const std::string_view (&names)[N]) {
  return UnitEnum<E>(name, std::span<const std::string_view>(names, N));
}
}  // namespace

static_assert(std::size(names::kTelemetryComponentNameNames) == kTelemetryComponentNameCount);
static_assert(std::size(names::kTelemetryComponentTypeNames) == kTelemetryComponentTypeCount);
static_assert(std::size(names::kTelemetrySourceNames) == kTelemetrySourceCount);
static_assert(std::size(names::kTelemetryCategoryNames) == kTelemetryCategoryCount);
static_assert(std::size(names::kTelemetryBackgroundActionNames) == kTelemetryBackgroundActionCount);
static_assert(std::size(names::kThemedIconNames) == kThemedIconNameCount);
static_assert(std::size(names::kDefaultIconNames) == kDefaultIconNameCount);

QV_JSON_DEFINE(TelemetryComponentName) {
  return name_set<TelemetryComponentName>("TelemetryComponentName",
                                          names::kTelemetryComponentNameNames);
}
QV_JSON_DEFINE(TelemetryComponentType) {
  return name_set<TelemetryComponentType>("TelemetryComponentType",
                                          names::kTelemetryComponentTypeNames);
}
QV_JSON_DEFINE(TelemetrySource) {
  return name_set<TelemetrySource>("TelemetrySource", names::kTelemetrySourceNames);
}
QV_JSON_DEFINE(TelemetryCategory) {
  return name_set<TelemetryCategory>("TelemetryCategory", names::kTelemetryCategoryNames);
}
QV_JSON_DEFINE(TelemetryBackgroundAction) {
  return name_set<TelemetryBackgroundAction>("TelemetryBackgroundAction",
                                             names::kTelemetryBackgroundActionNames);
}
QV_JSON_DEFINE(ThemedIconName) {
  return name_set<ThemedIconName>("ThemedIconName", names::kThemedIconNames);
}
QV_JSON_DEFINE(DefaultIconName) {
  return name_set<DefaultIconName>("DefaultIconName", names::kDefaultIconNames);
}
QV_JSON_DEFINE(IconBadge) {
  return UnitEnum<IconBadge>("IconBadge",
                             {"favorite", "lock", "chevron", "chevronPressed", "key", "verified"});
}
QV_JSON_DEFINE(IconShape) {
  return UnitEnum<IconShape>("IconShape", {"circle", "roundedRect", "rect"});
}

// ---- shared records and page details ----

QV_JSON_DEFINE(ItemSpecifier) {
  return Record<ItemSpecifier>("ItemSpecifier")
      .field("accountUuid", &ItemSpecifier::account_uuid)
      .field("vaultUuid", &ItemSpecifier::vault_uuid)
      .field("itemUuid", &ItemSpecifier::item_uuid);
}

QV_JSON_DEFINE(K7DeviceInfo) {
  return Record<K7DeviceInfo>("K7DeviceInfo")
      .field("uuid", &K7DeviceInfo::uuid)
      .field("clientName", &K7DeviceInfo::client_name)
      .field("clientVersion", &K7DeviceInfo::client_version)
      .field("model", &K7DeviceInfo::model)
      .field("name", &K7DeviceInfo::name)
      .field("osName", &K7DeviceInfo::os_name)
      .field("osVersion", &K7DeviceInfo::os_version)
      .field("userAgent", &K7DeviceInfo::user_agent);
}

QV_JSON_DEFINE(FrameOriginAppId) { return Newtype<FrameOriginAppId>(&FrameOriginAppId::app_id); }

QV_JSON_DEFINE(FrameOriginUrl) {
  return Record<FrameOriginUrl>("FrameOrigin::Url")
      .expecting("struct variant FrameOrigin::Url")
      .object_only()
      .field("origin", &FrameOriginUrl::origin)
      .field("pathName", &FrameOriginUrl::path_name);
}

QV_JSON_DEFINE(FrameOrigin) {
  static constexpr std::string_view kNames[] = {"appId", "url"};
  return Adjacent<FrameOrigin>("FrameOrigin", kNames);
}

QV_JSON_DEFINE(LockState) { return UnitEnum<LockState>("LockState", {"Locked", "Unlocked"}); }

QV_JSON_DEFINE(BrowserSupportResponse) {
  return UnitEnum<BrowserSupportResponse>(
      "BrowserSupportResponse",
      {"MainAppNotRunning", "MainAppOpenTimeout", "CannotOpenMainApp", "UnknownInvocation",
       "BrowserHelperNotRegistered", "PartnerBrowserAuthorizationSuccess",
       "PartnerBrowserAuthorizationFailure"});
}

QV_JSON_DEFINE(AutofilledBy) { return UnitEnum<AutofilledBy>("AutofilledBy", {"us", "browser"}); }

QV_JSON_DEFINE(FieldType) {
  return UnitEnum<FieldType>(
      "FieldType",
      {"unknown", "button", "checkbox",   "color",           "date",    "datetime-local", "email",
       "file",    "hidden", "image",      "month",           "number",  "password",       "radio",
       "range",   "reset",  "search",     "submit",          "tel",     "text",           "time",
       "url",     "week",   "select-one", "select-multiple", "textarea"});
}

namespace {

// Packed texts are only written (a view is never read).
Status not_read() { return Err(Error::data("a packed view is not read")); }
struct PackedList {
  static Status read(Value&, Mode, PackedTexts&) { return not_read(); }
  static Status read(Reader&, PackedTexts&) { return not_read(); }
  static void write(Writer& w, const PackedTexts& t) {
    std::string_view rest = t.bytes;
    w.begin_array();
    for (std::size_t i = 0; i < t.count; ++i) w.string(PackedTexts::take(rest));
    w.end_array();
  }
};
struct PackedMap {
  static Status read(Value&, Mode, PackedTexts&) { return not_read(); }
  static Status read(Reader&, PackedTexts&) { return not_read(); }
  static void write(Writer& w, const PackedTexts& t) {
    std::string_view rest = t.bytes;
    w.begin_object();
    for (std::size_t i = 0; i < t.count; ++i) {
      w.key(PackedTexts::take(rest));
      w.string(PackedTexts::take(rest));
    }
    w.end_object();
  }
};

// The pairs of a map as read. A field's few pairs are viewed where they
// are, on the stack: in the text (or the tree) read, or in a copy of a text
// the reader unescaped, whose scratch its next string reuses. More pairs are
// packed into one buffer of their texts, which costs about their bytes.
class PairsAsRead {
 public:
  PairsAsRead() {}  // NOLINT(modernize-use-equals-default): the pairs are set as read
  void key(std::string_view k, bool borrowed) {
    if (n_ < kOnStack) {
      std::construct_at(&on_stack_[n_], keep(k, borrowed), std::string_view());
      return;
    }
    if (packed_.empty()) {
      for (const auto& [key, value] : on_stack_) {
        packed_.push_back(key);
        packed_.push_back(value);
      }
    }
    packed_.push_back(k);
  }
  void value(std::string_view v, bool borrowed) {
    if (n_ < kOnStack) {
      on_stack_[n_++].second = keep(v, borrowed);
      return;
    }
    packed_.push_back(v);
    ++n_;
  }
  bool empty() const { return n_ == 0; }
  void clear() {
    n_ = 0;
    packed_.clear();
    copies_.clear();
  }
  TextMap map() const {
    if (n_ <= kOnStack) return TextMap::from_pairs(std::span(on_stack_, n_));
    return TextMap::from_pairs(packed_);
  }
  // Whether the pairs are the few kept on the stack, which in_key_order()
  // sorts where they are; else map() packs them into one buffer.
  bool few() const { return n_ <= kOnStack; }
  // The few pairs in key order, each key once, its last value standing (as
  // TextMap keeps them): sorted in place, stable, so that of a run of equal
  // keys the last read is the last one.
  std::span<const std::pair<std::string_view, std::string_view>> in_key_order() {
    auto* p = on_stack_;
    for (std::size_t i = 1; i < n_; ++i) {
      const auto x = p[i];
      std::size_t j = i;
      for (; j > 0 && key_less(x.first, p[j - 1].first); --j) p[j] = p[j - 1];
      p[j] = x;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n_; ++i) {
      if (i + 1 < n_ && p[i + 1].first == p[i].first) continue;
      p[kept++] = p[i];
    }
    n_ = kept;
    return {p, kept};
  }

 private:
  // std::string_view's order (bytes compared unsigned, then lengths), byte by
  // byte here: data attribute keys are short and mostly share a prefix, and
  // a call to compare them costs more than the loop.
  static bool key_less(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    if (common > 32) return a < b;
    for (std::size_t i = 0; i < common; ++i) {
      if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
  }
  std::string_view keep(std::string_view s, bool borrowed) {
    if (borrowed) return s;
    copies_.push_back(qv::json::Text::owned(s));
    return copies_.back().view();
  }
  static constexpr std::size_t kOnStack = 8;
  // The first n_ are set; none is zeroed first, as a wire is made per field.
  union {
    std::pair<std::string_view, std::string_view> on_stack_[kOnStack];
  };
  std::size_t n_ = 0;
  TextList packed_;
  std::vector<qv::json::Text> copies_;
};

// Data attributes read as any map is (a later repeated key replacing the
// earlier value, the same errors and places), their pairs kept as read until
// the field is packed, and written in key order.
struct InKeyOrder {
  static Status read(Value& v, Mode, PairsAsRead& out) {
    if (!v.is_object()) return Err(qv::json::invalid_type(qv::json::describe(v), "a map"));
    out.clear();
    for (qv::json::Member& mem : v.members()) {
      if (!mem.value.is_string()) {
        return Err(qv::json::invalid_type(qv::json::describe(mem.value), "a string"));
      }
      out.key(mem.key(), true);
      out.value(mem.value.as_string(), true);
    }
    return {};
  }
  static Status read(Reader& r, PairsAsRead& out) {
    return qv::json::internal::read_map(r, out, [&]() -> qv::json::Result<bool> {
      // Most pairs are plain, and are taken whole.
      if (std::string_view k, v; r.next_plain_string_member(k, v)) {
        out.key(k, true);
        out.value(v, true);
        return true;
      }
      bool borrowed = false;
      QV_ASSIGN_OR_RETURN(std::optional<std::string_view> key, r.next_key(&borrowed));
      if (!key) return false;
      out.key(*key, borrowed);
      QV_ASSIGN_OR_RETURN(std::string_view value, r.read_string("a string", &borrowed));
      out.value(value, borrowed);
      return true;
    });
  }
  static void write(Writer& w, const PairsAsRead& v) { PackedMap::write(w, v.map().packed()); }
};

// Select options read straight into one buffer; the same errors as a list
// of strings.
struct TextListCodec {
  static Status read(Value& v, Mode, TextList& out) {
    if (!v.is_array()) return Err(qv::json::invalid_type(qv::json::describe(v), "a sequence"));
    out.clear();
    for (Value& e : v.elements()) {
      if (!e.is_string()) return Err(qv::json::invalid_type(qv::json::describe(e), "a string"));
      out.push_back(e.as_string());
    }
    return {};
  }
  static Status read(Reader& r, TextList& out) {
    QV_ASSIGN_OR_RETURN(char c, r.peek_value());
    if (c != '[') return Err(r.invalid_type_here("a sequence"));
    QV_TRY(r.begin_array());
    out.clear();
    Status s = [&]() -> Status {
      for (;;) {
        QV_ASSIGN_OR_RETURN(bool more, r.next_element());
        if (!more) return {};
        QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string("a string"));
        out.push_back(text);
      }
    }();
    return qv::json::internal::end_array_after(r, std::move(s));
  }
  static void write(Writer& w, const TextList& v) { PackedList::write(w, v.packed()); }
};

// A field and a form as they are read: every member on its own, its texts
// where they were read (page.h), then packed; and as they are written: a view
// of the packing. One description of the members serves both.
struct FieldWire : FieldMembers<qv::json::Text, TextList, PairsAsRead> {
  // Each member set up on its own (an empty optional is its flag): a wire is
  // made for every field read, and zeroing all of it first costs more.
  FieldWire() {}  // NOLINT(modernize-use-equals-default): = default would zero it
  std::uint32_t qvid = 0;
  FieldType type = FieldType::kUnknown;
  static const Record<FieldWire>& json();
};

std::optional<std::string_view> view_of(const std::optional<qv::json::Text>& t) {
  if (!t) return std::nullopt;
  return t->view();
}

template <class W>
Record<W> field_record() {
  constexpr bool kView = std::is_same_v<W, FieldView>;
  using Options = OptionalOf<std::conditional_t<kView, PackedList, TextListCodec>>;
  using Attributes = std::conditional_t<kView, PackedMap, InKeyOrder>;
  return Record<W>("Field")
      .field("autocompleteType", &W::autocomplete_type, kOmitIfAbsent)
      .field("formQvid", &W::form_qvid, kOmitIfAbsent)
      .field("htmlClass", &W::html_class, kOmitIfAbsent)
      .field("htmlId", &W::html_id, kOmitIfAbsent)
      .field("htmlName", &W::html_name, kOmitIfAbsent)
      .field("isActive", &W::is_active, kOmitIfAbsent)
      .field("isAriaDisabled", &W::is_aria_disabled, kOmitIfAbsent)
      .field("isAriaHasPopup", &W::is_aria_has_popup, kOmitIfAbsent)
      .field("isAriaHidden", &W::is_aria_hidden, kOmitIfAbsent)
      .field("isChecked", &W::is_checked, kOmitIfAbsent)
      .field("isDisabled", &W::is_disabled, kOmitIfAbsent)
      .field("isHidden", &W::is_hidden, kOmitIfAbsent)
      .field("isReadOnly", &W::is_read_only, kOmitIfAbsent)
      .field("isUserEdited", &W::is_user_edited, kOmitIfAbsent)
      .field("autofilledBy", &W::autofilled_by, kOmitIfAbsent)
      .field("label", &W::label, kOmitIfAbsent)
      .field("labelAria", &W::label_aria, kOmitIfAbsent)
      .field("labelData", &W::label_data, kOmitIfAbsent)
      .field("labelBefore", &W::label_before, kOmitIfAbsent)
      .field("labelAfter", &W::label_after, kOmitIfAbsent)
      .template field<OptionalOf<SafeU53>>("maxLength", &W::max_length, kOmitIfAbsent)
      .template field<OptionalOf<SafeU53>>("minLength", &W::min_length, kOmitIfAbsent)
      .field("qvid", &W::qvid)
      .field("placeholder", &W::placeholder, kOmitIfAbsent)
      .template field<Options>("selectOptions", &W::select_options, kOmitIfAbsent)
      .template field<OptionalOf<SafeI53>>("tabIndex", &W::tab_index, kOmitIfAbsent)
      .field("title", &W::title, kOmitIfAbsent)
      .field("type", &W::type)
      .field("value", &W::value, kOmitIfAbsent)
      .field("passwordRules", &W::password_rules, kOmitIfAbsent)
      .template field<Attributes>("dataAttributes", &W::data_attributes,
                                  {.presence = Presence::kDefault, .write = WriteAs::kOmitIfEmpty});
}

const Record<FieldWire>& FieldWire::json() {
  static const auto r = field_record<FieldWire>();
  return r;
}

void make_field(FieldWire&& w, Field& out) {
  out.qvid = w.qvid;
  out.type = w.type;
  // The field is packed from its members where they were read; a field's
  // few data attributes are put in key order where they are.
  if (w.data_attributes.few()) {
    FieldPacking::set(out, w, packing::SortedPairs{w.data_attributes.in_key_order()});
  } else {
    const TextMap more = w.data_attributes.map();
    FieldPacking::set(out, w, more.packed());
  }
}

FieldView view_field(const Field& f) { return f.view(); }

struct FormWire : FormMembers<qv::json::Text> {
  std::uint32_t qvid = 0;
  static const Record<FormWire>& json();
};

template <class W>
Record<W> form_record() {
  return Record<W>("Form")
      .field("headerText", &W::header_text, kOmitIfAbsent)
      .field("htmlAction", &W::html_action, kOmitIfAbsent)
      .field("htmlId", &W::html_id, kOmitIfAbsent)
      .field("htmlMethod", &W::html_method, kOmitIfAbsent)
      .field("htmlName", &W::html_name, kOmitIfAbsent)
      .field("qvid", &W::qvid)
      .field("textContent", &W::text_content, kOmitIfAbsent);
}

const Record<FormWire>& FormWire::json() {
  static const auto r = form_record<FormWire>();
  return r;
}

void make_form(FormWire&& w, Form& out) {
  FormView v;
  v.qvid = w.qvid;
  v.header_text = view_of(w.header_text);
  v.html_action = view_of(w.html_action);
  v.html_id = view_of(w.html_id);
  v.html_method = view_of(w.html_method);
  v.html_name = view_of(w.html_name);
  v.text_content = view_of(w.text_content);
  out = Form(v);
}

FormView view_form(const Form& f) { return f.view(); }

// A list of records written where it is (a view is never read).
template <class X>
struct SpanOf {
  static Status read(Value&, Mode, std::span<const X>&) { return not_read(); }
  static Status read(Reader&, std::span<const X>&) { return not_read(); }
  static void write(Writer& w, const std::span<const X>& v) {
    w.begin_array();
    for (const X& x : v) qv::json::Codec<X>::write(w, x);
    w.end_array();
  }
};

struct FrameWire : FrameDetails {
  std::vector<Field> fields;
  std::vector<Form> forms;
  static const Record<FrameWire>& json();
};

template <class W, class Fields, class Forms>
Record<W> frame_record() {
  return Record<W>("Frame")
      // An empty array form lacks `fields` (position 1), not `direction`.
      .field("direction", &W::direction,
             {.presence = Presence::kDefault, .write = WriteAs::kOmitIfAbsent})
      .template field<Fields>("fields", &W::fields)
      .template field<Forms>("forms", &W::forms)
      .field("origin", &W::origin, kOmitIfAbsent)
      .field("title", &W::title, kOmitIfAbsent)
      .field("uuid", &W::uuid);
}

const Record<FrameWire>& FrameWire::json() {
  static const auto r = frame_record<FrameWire, qv::json::Codec<std::vector<Field>>,
                                     qv::json::Codec<std::vector<Form>>>();
  return r;
}

void make_frame(FrameWire&& w, Frame& out) {
  out.fields = std::move(w.fields);
  out.forms = std::move(w.forms);
  out.set_details(w);
}

FrameView view_frame(const Frame& f) { return f.view(); }

}  // namespace

QV_JSON_DECLARE(qv::json::Record, qv::nm::FrameView);
QV_JSON_DEFINE(qv::nm::FrameView) { return frame_record<FrameView, SpanOf<Field>, SpanOf<Form>>(); }
QV_JSON_DECLARE(qv::json::Record, qv::nm::FieldView);
QV_JSON_DECLARE(qv::json::Record, qv::nm::FormView);
QV_JSON_DEFINE(qv::nm::FieldView) { return field_record<FieldView>(); }
QV_JSON_DEFINE(qv::nm::FormView) { return form_record<FormView>(); }

QV_JSON_DEFINE(Field) {
  return Via<Field>::through<FieldWire, &make_field, FieldView, &view_field>();
}

QV_JSON_DEFINE(Form) { return Via<Form>::through<FormWire, &make_form, FormView, &view_form>(); }

QV_JSON_DEFINE(Frame) {
  return Via<Frame>::through<FrameWire, &make_frame, FrameView, &view_frame>();
}

QV_JSON_DEFINE(CollectedPageDetails) {
  using C = CollectedPageDetails;
  return Record<C>("CollectedPageDetails")
      .field("frames", &C::frames)
      .field("unparsedUrl", &C::unparsed_url, kOmitIfAbsent)
      .field("appId", &C::app_id, kOmitIfAbsent)
      .field("appName", &C::app_name, kOmitIfAbsent)
      .field("title", &C::title, kOmitIfAbsent);
}

QV_JSON_DEFINE(VaultSpecifier) {
  return Record<VaultSpecifier>("VaultSpecifier")
      .field("accountUuid", &VaultSpecifier::account_uuid)
      .field("vaultUuid", &VaultSpecifier::vault_uuid);
}

// ---- invocations ----

QV_JSON_DEFINE(NmRequestAccountsRequest) {
  using R = NmRequestAccountsRequest;
  return Record<R>("NmRequestAccountsRequest")
      .field("version", &R::version)
      .field("userRequested", &R::user_requested, kDefault)
      .field("supportsDelegation", &R::supports_delegation, kDefault);
}

QV_JSON_DEFINE(NmRequestDelegatedSessionRequest) {
  using R = NmRequestDelegatedSessionRequest;
  return Record<R>("NmRequestDelegatedSessionRequest")
      .field("accountUuid", &R::account_uuid)
      .field("device", &R::device);
}

QV_JSON_DEFINE(NmDSecretProxyRequest) {
  using R = NmDSecretProxyRequest;
  return Record<R>("NmDSecretProxyRequest")
      .field("accountUuid", &R::account_uuid)
      .field<Base32Identifier>("sessionId", &R::session_id);
}

QV_JSON_DEFINE(NmShowUnlockAccountRequest) {
  return Record<NmShowUnlockAccountRequest>("NmShowUnlockAccountRequest")
      .field("accountUuid", &NmAccountUuidRequest::account_uuid);
}

QV_JSON_DEFINE(NmShouldPromptToAddAccountRequest) {
  return Record<NmShouldPromptToAddAccountRequest>("NmShouldPromptToAddAccountRequest")
      .field("accountUuid", &NmAccountUuidRequest::account_uuid);
}

QV_JSON_DEFINE(DesktopSettingsPage) {
  return UnitEnum<DesktopSettingsPage>(
      "DesktopSettingsPage",
      {"general", "appearance", "security", "privacy", "browser", "autoFill", "advanced",
       "aboutQuorvane", "developers", "labs", "testUserPreferences"});
}

QV_JSON_DEFINE(NmShowDesktopSettingsPageRequest) {
  using R = NmShowDesktopSettingsPageRequest;
  return Record<R>("NmShowDesktopSettingsPageRequest").field("category", &R::category);
}

QV_JSON_DEFINE(K7SignInComponents) {
  using C = K7SignInComponents;
  return Record<C>("K7SignInComponents_")
      .field<OptionalOf<EmailText>>("emailAddress", &C::email_address)
      .field("secretKey", &C::secret_key)
      .field<OptionalOf<UrlText>>("server", &C::server)
      .field<OptionalOf<UrlText>>("avatarUrl", &C::avatar_url)
      .field("accountName", &C::account_name)
      .field("isSsoAccount", &C::is_sso_account);
}

QV_JSON_DEFINE(NmPromptToAddAccountRequest) {
  using R = NmPromptToAddAccountRequest;
  return Record<R>("NmPromptToAddAccountRequest")
      .field("components", &R::components)
      .field("accountUuid", &R::account_uuid);
}

namespace {
// NmEditItem's and NmViewItem's content: the one record NmItemRequest.
template <class R>
Record<R> item_request() {
  return Record<R>("NmItemRequest")
      .field("accountUuid", &ItemSpecifier::account_uuid)
      .field("vaultUuid", &ItemSpecifier::vault_uuid)
      .field("itemUuid", &ItemSpecifier::item_uuid);
}
}  // namespace

QV_JSON_DEFINE(NmEditItemRequest) { return item_request<NmEditItemRequest>(); }
QV_JSON_DEFINE(NmViewItemRequest) { return item_request<NmViewItemRequest>(); }

QV_JSON_DEFINE(NmCreateItemRequest) {
  using R = NmCreateItemRequest;
  return Record<R>("NmCreateItemRequest")
      .field("category", &R::category)
      .field("defaultVaultUuid", &R::default_vault_uuid)
      .field("prefillWebsiteUrl", &R::prefill_website_url);
}

QV_JSON_DEFINE(NmAcknowledgeFillItemRequest) {
  using R = NmAcknowledgeFillItemRequest;
  return Record<R>("NmAcknowledgeFillItemRequest").field("success", &R::success);
}

QV_JSON_DEFINE(NmWarningKind) {
  return UnitEnum<NmWarningKind>(
      "NmWarningKind", {"initializing", "connected", "permissionErrors", "validationErrors",
                        "synchronizationErrors", "incompatibleSandbox", "unableToConnect"});
}

QV_JSON_DEFINE(NmCollectedPageDetailsRequest) {
  using R = NmCollectedPageDetailsRequest;
  return Record<R>("NmCollectedPageDetailsRequest")
      .field("collectedPageDetails", &R::collected_page_details);
}

QV_JSON_DEFINE(NmRequestAuthorizationRequest) {
  using R = NmRequestAuthorizationRequest;
  return Record<R>("NmRequestAuthorizationRequest")
      .field("version", &R::version)
      .field("accountUuid", &R::account_uuid)
      .field("supportsDelegation", &R::supports_delegation, kDefault);
}

QV_JSON_DEFINE(NmDropAuthorizationRequest) {
  using R = NmDropAuthorizationRequest;
  return Record<R>("NmDropAuthorizationRequest")
      .field("version", &R::version)
      .field("accountUuid", &R::account_uuid)
      .field("allShellSessions", &R::all_shell_sessions);
}

QV_JSON_DEFINE(NmAcknowledgeCheckExtensionPinStatusRequest) {
  using R = NmAcknowledgeCheckExtensionPinStatusRequest;
  return Record<R>("NmAcknowledgeCheckExtensionPinStatusRequest").field("isPinned", &R::is_pinned);
}

QV_JSON_DEFINE(NmOrrinexIntegrationDeviceInfo) {
  using R = NmOrrinexIntegrationDeviceInfo;
  return Record<R>("NmOrrinexIntegrationDeviceInfo")
      .field("uuid", &R::uuid)
      .field("partnerName", &R::partner_name);
}

QV_JSON_DEFINE(NmSendOrrinexCredentialBundleRequest) {
  using R = NmSendOrrinexCredentialBundleRequest;
  return Record<R>("NmSendOrrinexCredentialBundleRequest")
      .field("accountUuid", &R::account_uuid)
      .field("psk", &R::psk)
      .field("localKeypair", &R::local_keypair)
      .field("remotePubKey", &R::remote_pub_key)
      // The array form may end before it (four elements).
      .field("integrationInfo", &R::integration_info, kDefault);
}

QV_JSON_DEFINE(NmAcknowledgeCheckExtensionFirstSsoFlowRequest) {
  using R = NmAcknowledgeCheckExtensionFirstSsoFlowRequest;
  return Record<R>("NmAcknowledgeCheckExtensionFirstSsoFlowRequest")
      .field("useExtensionFirstFlow", &R::use_extension_first_flow);
}

QV_JSON_DEFINE(NmUserVerificationRequest) {
  using R = NmUserVerificationRequest;
  return Record<R>("NmUserVerificationRequest")
      .field("promptText", &R::prompt_text)
      .field("cancelText", &R::cancel_text);
}

QV_JSON_DEFINE(NmInvocation) { return Adjacent<NmInvocation>("NmInvocation", kInvocationNames); }

// ---- notifications ----

QV_JSON_DEFINE(BrowserVerificationFailureReason) {
  return UnitEnum<BrowserVerificationFailureReason>("BrowserVerificationFailureReason",
                                                    {"BrowserSignatureInvalid", "UnknownBrowser"});
}

QV_JSON_DEFINE(NmAutofillChanges) {
  return Record<NmAutofillChanges>("NmAutofillChanges")
      .field("upserted", &NmAutofillChanges::upserted)
      .field("deleted", &NmAutofillChanges::deleted);
}

QV_JSON_DEFINE(NmAutofillChangeEvent) {
  static constexpr std::string_view kNames[] = {"Populate", "Delta"};
  return Adjacent<NmAutofillChangeEvent>("NmAutofillChangeEvent", kNames);
}

QV_JSON_DEFINE(NmAccountRemoved) {
  return notification_record<NmAccountRemoved>("AccountRemoved")
      .field("accountUuid", &NmAccountRemoved::account_uuid);
}
QV_JSON_DEFINE(NmFillItem) {
  return notification_record<NmFillItem>("FillItem").field("itemUuid", &NmFillItem::item_uuid);
}
QV_JSON_DEFINE(NmCloseTab) {
  return notification_record<NmCloseTab>("CloseTab").field<UrlText>("url", &NmCloseTab::url);
}
QV_JSON_DEFINE(NmBeginAppEnrollmentWithExtension) {
  using R = NmBeginAppEnrollmentWithExtension;
  return notification_record<R>("BeginAppEnrollmentWithExtension")
      .field("enrollmentUuid", &R::enrollment_uuid)
      .field("accountUuid", &R::account_uuid);
}
QV_JSON_DEFINE(NmCheckExtensionFirstSsoFlow) {
  using R = NmCheckExtensionFirstSsoFlow;
  return notification_record<R>("CheckExtensionFirstSsoFlow")
      .field("accountUuid", &R::account_uuid);
}
QV_JSON_DEFINE(NmMacNativeAutofillStatusChanged) {
  using R = NmMacNativeAutofillStatusChanged;
  return notification_record<R>("MacNativeAutofillStatusChanged")
      .field("enabledStatus", &R::enabled_status);
}
QV_JSON_DEFINE(NmSecurityReviewEligibility) {
  using R = NmSecurityReviewEligibility;
  return notification_record<R>("SecurityReviewEligibility").field("eligible", &R::eligible);
}

QV_JSON_DEFINE(NmNotification) {
  return Adjacent<NmNotification>("NmNotification", kNotificationNames);
}

// ---- the request envelope ----

QV_JSON_DEFINE(NmCliSessionTty) {
  return Record<NmCliSessionTty>("NmCliSessionCredentials::Tty")
      .expecting("struct variant NmCliSessionCredentials::Tty")
      .object_only()
      .field("session_id", &NmCliSessionTty::session_id)
      .field<SafeU53>("session_start_time", &NmCliSessionTty::session_start_time);
}

QV_JSON_DEFINE(NmCliSessionParentProcess) {
  using R = NmCliSessionParentProcess;
  return Record<R>("NmCliSessionCredentials::ParentProcess")
      .expecting("struct variant NmCliSessionCredentials::ParentProcess")
      .object_only()
      .field("parent_pid", &R::parent_pid)
      .field<SafeU53>("parent_start_time", &R::parent_start_time);
}

QV_JSON_DEFINE(NmCliSessionCredentials) {
  static constexpr std::string_view kNames[] = {"Tty", "ParentProcess"};
  return Adjacent<NmCliSessionCredentials>("NmCliSessionCredentials", kNames);
}

QV_JSON_DEFINE(NmSessionDetails) {
  static constexpr std::string_view kNames[] = {"Browser", "Cli", "NativeAutofill"};
  return Adjacent<NmSessionDetails>("NmSessionDetails", kNames);
}

QV_JSON_DEFINE(NmClientInfo) {
  return Record<NmClientInfo>("NmClientInfo")
      .field("pid", &NmClientInfo::pid)
      .field("session", &NmClientInfo::session);
}

QV_JSON_DEFINE(VerifiedCustomBrowser) {
  using R = VerifiedCustomBrowser;
  return Record<R>("VerifiedCustomBrowser")
      .field<UnpaddedBase64UrlBytes>("id", &R::id)
      .field<UnpaddedBase64UrlBytes>("signing_info", &R::signing_info);
}

QV_JSON_DEFINE(NmCliCommandMetadata) {
  using R = NmCliCommandMetadata;
  return Record<R>("NmCliCommandMetadata")
      .field("cliVersion", &R::cli_version)
      .field("command", &R::command)
      .field("commandAlias", &R::command_alias);
}

QV_JSON_DEFINE(NmhRequest) {
  return Record<NmhRequest>("NmhRequest")
      .field<SafeU53>("callbackId", &NmhRequest::callback_id)
      // The array form may end after the id alone (its length error is then
      // reported at the custom browser).
      .field("clientInfo", &NmhRequest::client_info,
             {.presence = Presence::kDefault, .write = WriteAs::kOmitIfAbsent})
      .field("customBrowserUsed", &NmhRequest::custom_browser_used)
      .field("invocation", &NmhRequest::invocation)
      .field("cliCommandMetadata", &NmhRequest::cli_command_metadata, kDefault);
}

// ---- answers and the answer envelope ----

QV_JSON_DEFINE(NmDelegatedSession) {
  using R = NmDelegatedSession;
  return Record<R>("NmDelegatedSession")
      .field<Base32Identifier>("sessionId", &R::session_id)
      .field("sessionKey", &R::session_key)
      .field("notifier", &R::notifier);
}

QV_JSON_DEFINE(NmDelegatedSessionError) {
  return UnitEnum<NmDelegatedSessionError>("NmDelegatedSessionError", {"userSuspended", "other"});
}

QV_JSON_DEFINE(NmRequestDelegatedSessionResponse) {
  static constexpr std::string_view kNames[] = {"Success", "Error"};
  return Adjacent<NmRequestDelegatedSessionResponse>("NmRequestDelegatedSessionResponse", kNames);
}

QV_JSON_DEFINE(NmRequestAccountsResponse) {
  using R = NmRequestAccountsResponse;
  return Record<R>("NmRequestAccountsResponse")
      .field("accounts", &R::accounts)
      .field("authorizable", &R::authorizable);
}

QV_JSON_DEFINE(NmDSecretProxyResponse) {
  using R = NmDSecretProxyResponse;
  return Record<R>("NmDSecretProxyResponse")
      .field("dsecretHmac", &R::dsecret_hmac)
      .field("deviceUUID", &R::device_uuid);
}

QV_JSON_DEFINE(NmShouldPromptToAddAccountResponse) {
  using R = NmShouldPromptToAddAccountResponse;
  return Record<R>("NmShouldPromptToAddAccountResponse").field("shouldPrompt", &R::should_prompt);
}

QV_JSON_DEFINE(NmLockStateResponse) {
  using R = NmLockStateResponse;
  return Record<R>("NmLockStateResponse").field("lockState", &R::lock_state);
}

QV_JSON_DEFINE(NmOfflineStatusResponse) {
  using R = NmOfflineStatusResponse;
  return Record<R>("NmOfflineStatusResponse").field("authFailed", &R::auth_failed);
}

QV_JSON_DEFINE(NmDesktopApplicationDeviceInfoResponse) {
  using R = NmDesktopApplicationDeviceInfoResponse;
  return Record<R>("NmDesktopApplicationDeviceInfoResponse").field("deviceInfo", &R::device_info);
}

QV_JSON_DEFINE(NmMacNativeAutofillStatusResponse) {
  using R = NmMacNativeAutofillStatusResponse;
  return Record<R>("NmMacNativeAutofillStatusResponse").field("enabled", &R::enabled);
}

QV_JSON_DEFINE(NmAccountNotFound) { return Newtype<NmAccountNotFound>(&NmAccountNotFound::text); }
QV_JSON_DEFINE(NmAccountLocked) { return Newtype<NmAccountLocked>(&NmAccountLocked::text); }

QV_JSON_DEFINE(NmSendOrrinexCredentialBundleResponse) {
  static constexpr std::string_view kNames[] = {"Success", "AccountNotFound", "AccountLocked"};
  return Adjacent<NmSendOrrinexCredentialBundleResponse>("NmSendOrrinexCredentialBundleResponse",
                                                         kNames);
}

QV_JSON_DEFINE(NmAuthenticationResult) {
  return UnitEnum<NmAuthenticationResult>(
      "NmAuthenticationResult",
      {"ok", "dismissed", "timeout", "accountLocked", "accountNotFound", "unsupportedClientType",
       "passwordUnlockRequired", "appMustBeLockedToContinue", "systemAuthDisabled", "notAvailable",
       "clientOutOfDate", "promptError"});
}

QV_JSON_DEFINE(NmResponse) { return Adjacent<NmResponse>("NmResponse", kResponseNames); }

QV_JSON_DEFINE(NmhAppResponseFailure) {
  static constexpr std::string_view kNames[] = {"UnableToProcessRequest", "LostConnectionToApp",
                                                "BannedInvocation", "ExtensionSupportDisabled",
                                                "UnknownInvocation"};
  return Adjacent<NmhAppResponseFailure>("NmhAppResponseFailure", kNames);
}

QV_JSON_DEFINE(NmBrowserStateUntrusted) {
  return Record<NmBrowserStateUntrusted>("NmBrowserState::Untrusted")
      .expecting("struct variant NmBrowserState::Untrusted")
      .object_only()
      .field<Base64UrlBytes>("id", &NmBrowserStateUntrusted::id);
}

QV_JSON_DEFINE(NmBrowserState) {
  static constexpr std::string_view kNames[] = {"Known", "Untrusted", "Unknown"};
  return Adjacent<NmBrowserState>("NmBrowserState", kNames);
}

QV_JSON_DEFINE(NmhReply<NmResponse>) { return reply<NmResponse>("Success"); }
QV_JSON_DEFINE(NmhReply<NmhAppResponseFailure>) { return reply<NmhAppResponseFailure>("Failure"); }
QV_JSON_DEFINE(NmhReply<BrowserSupportResponse>) {
  return reply<BrowserSupportResponse>("BrowserSupport");
}

QV_JSON_DEFINE(NmhNotificationModern) {
  using R = NmhNotificationModern;
  return Record<R>("NmhResponse::NotificationModern")
      .expecting("struct variant NmhResponse::NotificationModern")
      .object_only()
      .field("content", &R::content)
      .field("browser_state", &R::browser_state)
      .field<TimestampText>("timestamp", &R::timestamp,
                            {.presence = Presence::kOptional, .write = WriteAs::kOmitIfAbsent});
}

QV_JSON_DEFINE(NmhResponse) { return Adjacent<NmhResponse>("NmhResponse", kNmhResponseNames); }

// ---- names ----

namespace qv::nm {

namespace {
template <class T>
std::string_view enum_name(T v) {
  return json::Description<T>::get().name(v);
}
}  // namespace

std::string_view name_of(LockState v) { return enum_name(v); }
std::string_view name_of(BrowserSupportResponse v) { return enum_name(v); }
std::string_view name_of(AutofilledBy v) { return enum_name(v); }
std::string_view name_of(FieldType v) { return enum_name(v); }
std::string_view name_of(DesktopSettingsPage v) { return enum_name(v); }
std::string_view name_of(NmWarningKind v) { return enum_name(v); }
std::string_view name_of(BrowserVerificationFailureReason v) { return enum_name(v); }
std::string_view name_of(NmAuthenticationResult v) { return enum_name(v); }
std::string_view name_of(TelemetryComponentName v) { return enum_name(v); }
std::string_view name_of(TelemetryComponentType v) { return enum_name(v); }
std::string_view name_of(TelemetrySource v) { return enum_name(v); }
std::string_view name_of(TelemetryCategory v) { return enum_name(v); }
std::string_view name_of(TelemetryBackgroundAction v) { return enum_name(v); }
std::string_view name_of(ThemedIconName v) { return enum_name(v); }
std::string_view name_of(DefaultIconName v) { return enum_name(v); }
std::string_view name_of(IconBadge v) { return enum_name(v); }
std::string_view name_of(IconShape v) { return enum_name(v); }
std::string_view invocation_name(std::size_t index) { return kInvocationNames[index]; }
std::string_view notification_name(std::size_t index) { return kNotificationNames[index]; }
std::string_view response_name(std::size_t index) { return kResponseNames[index]; }
std::string_view nmh_response_name(std::size_t index) { return kNmhResponseNames[index]; }

}  // namespace qv::nm
