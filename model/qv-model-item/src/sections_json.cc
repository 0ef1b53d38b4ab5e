// The details' "sections" and the fields inside them.
#include <array>
#include <charconv>
#include <limits>
#include <utility>

#include "json_log.h"
#include "qv/model_item/documents.h"
#include "reading.h"

namespace qv::model_item {

using json::Value;

namespace {

struct KindName {
  std::string_view text;
  FieldKind kind;
};

// The kinds chosen by "k"; "string" and "concealed" are refined by the id.
constexpr std::array<KindName, 17> kKindNames = {{
    {"address", FieldKind::kAddress},
    {"concealed", FieldKind::kConcealed},
    {"cctype", FieldKind::kCreditCardType},
    {"date", FieldKind::kDate},
    {"monthYear", FieldKind::kMonthYear},
    {"email", FieldKind::kEmail},
    {"gender", FieldKind::kGender},
    {"menu", FieldKind::kMenu},
    {"phone", FieldKind::kPhone},
    {"reference", FieldKind::kReference},
    {"string", FieldKind::kString},
    {"formattedText", FieldKind::kFormattedText},
    {"URL", FieldKind::kUrl},
    {"file", FieldKind::kFile},
    {"ssoLogin", FieldKind::kSsoLogin},
    {"sshKey", FieldKind::kSshKey},
    {"managedApplication", FieldKind::kManagedApplication},
}};

}  // namespace

FieldKind internal::field_kind_of(std::string_view k, std::string_view id) {
  for (const KindName& n : kKindNames) {
    if (n.text != k) continue;
    if (n.kind == FieldKind::kString && id.starts_with("ccnum"))
      return FieldKind::kCreditCardNumber;
    if (n.kind == FieldKind::kConcealed && id.starts_with("TOTP")) return FieldKind::kTotp;
    return n.kind;
  }
  return FieldKind::kUnknown;
}

namespace {

// A decimal text with an optional sign; every other character fails.
template <class Int>
std::optional<Int> parse_decimal(std::string_view text, bool allow_minus) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  } else if (!allow_minus && !text.empty() && text.front() == '-') {
    return std::nullopt;
  }
  if (text.empty() || text == "-") return std::nullopt;
  Int out{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

std::optional<std::int64_t> read_date(const Value* v) {
  if (v == nullptr) return std::nullopt;
  if (v->is_string()) return parse_decimal<std::int64_t>(v->as_string(), true);
  return i64_of(*v);
}

std::optional<std::uint32_t> read_month_year(const Value* v) {
  if (v == nullptr) return std::nullopt;
  if (v->is_string()) return parse_decimal<std::uint32_t>(v->as_string(), false);
  if (!v->is_u64() || v->as_u64() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  const auto d = static_cast<std::uint32_t>(v->as_u64());
  const std::uint32_t month = d % 100;
  const std::uint32_t year = d / 100 + (d < 10000 ? 2000 : 0);
  if (month < 1 || month > 12 || year < 1000 || year > 2999) return std::nullopt;
  // Four digits are YYMM.
  return d < 10000 ? d + 200000 : d;
}

std::optional<EmailAliasProvider> read_email_provider(const Value* a) {
  if (a == nullptr || !a->is_object()) return std::nullopt;
  const Value* provider = get(*a, "provider");
  if (provider == nullptr || !provider->is_object()) return std::nullopt;
  if (text_view_of(*provider, "type") != "fastmail") return std::nullopt;
  const Value* data = get(*provider, "data");
  if (data == nullptr || !data->is_object()) return std::nullopt;
  std::optional<std::string> alias = text_of(*data, "aliasId");
  std::optional<std::string> account = text_of(*data, "accountId");
  if (!alias || !account) return std::nullopt;
  return EmailAliasProvider{std::move(*alias), std::move(*account)};
}

std::optional<SsoLoginValue> read_sso_login(const Value* v) {
  if (v == nullptr || !v->is_object()) return std::nullopt;
  std::optional<std::string> provider = text_of(*v, "provider");
  if (!provider) return std::nullopt;
  SsoLoginValue out;
  out.provider = SsoLoginProvider::from_json_text(std::move(*provider));
  if (const Value* item = get(*v, "item"); item != nullptr && item->is_object()) {
    std::optional<std::string_view> vault = text_view_of(*item, "vaultUuid");
    std::optional<std::string_view> id = text_view_of(*item, "itemUuid");
    if (vault && id)
      out.item = SsoLoginItemLink{shared_str_from_str(*vault), shared_str_from_str(*id)};
  }
  return out;
}

// False when the value cannot be read: the field then has the unknown kind.
bool read_managed_application(const Value* v, ManagedApplicationValue& out) {
  if (v == nullptr || !v->is_object()) {
    QV_ITEM_LOG(kError, 2109,
                "Failed to deserialize a managed application field value - 'v' could not be "
                "represented as a {}",
                "JSON object");
    return false;
  }
  std::optional<std::string_view> uuid = text_view_of(*v, "applicationUuid");
  if (!uuid) {
    QV_ITEM_LOG(kError, 2118, "Failed to load application UUID for managed application field");
    return false;
  }
  out.application_uuid = shared_str_from_str(*uuid);
  std::optional<std::string> email = text_of(*v, "email");
  if (!email) QV_ITEM_LOG(kError, 2126, "Failed to load email for managed application field");
  out.email = email.value_or(std::string());
  std::optional<std::string> url = text_of(*v, "loginInitiationUrl");
  if (!url)
    QV_ITEM_LOG(kError, 2132, "Failed to load login initiation url for managed application field");
  out.login_initiation_url = url.value_or(std::string());
  return true;
}

// An input trait: a string, or an object whose single key holds null.
template <class Enum, std::size_t N>
Enum read_trait(const Value* traits, std::string_view key,
                const std::array<std::pair<std::string_view, Enum>, N>& names) {
  if (traits == nullptr) return Enum::kUnset;
  const Value* v = get(*traits, key);
  if (v == nullptr) return Enum::kUnset;
  std::string_view name;
  if (v->is_string()) {
    name = v->as_string();
  } else if (v->is_object() && v->size() == 1 && v->members()[0].value.is_null()) {
    name = v->members()[0].key();
  } else {
    return Enum::kUnset;
  }
  for (const auto& [text, value] : names) {
    if (text == name) return value;
  }
  return Enum::kUnset;
}

template <class Enum, std::size_t N>
void write_trait(Value& traits, std::string_view key, Enum value,
                 const std::array<std::pair<std::string_view, Enum>, N>& names) {
  for (const auto& [text, v] : names) {
    if (v == value) {
      set_text(traits, key, text);
      return;
    }
  }
  remove(traits, key);
}

constexpr std::array<std::pair<std::string_view, Keyboard>, 5> kKeyboards = {{
    {"NumberPad", Keyboard::kNumberPad},
    {"NamePhonePad", Keyboard::kNamePhonePad},
    {"NumbersAndPunctuation", Keyboard::kNumbersAndPunctuation},
    {"EmailAddress", Keyboard::kEmailAddress},
    {"URL", Keyboard::kUrl},
}};
constexpr std::array<std::pair<std::string_view, Autocorrection>, 2> kAutocorrections = {{
    {"yes", Autocorrection::kYes},
    {"no", Autocorrection::kNo},
}};
constexpr std::array<std::pair<std::string_view, Autocapitalization>, 4> kAutocapitalizations = {{
    {"none", Autocapitalization::kNone},
    {"Words", Autocapitalization::kWords},
    {"Sentences", Autocapitalization::kSentences},
    {"AllCharacters", Autocapitalization::kAllCharacters},
}};

void write_address(Value& v, const AddressValue& a) {
  set_text_unless_empty(v, "street", a.street);
  set_text_unless_empty(v, "city", a.city);
  set_text_unless_empty(v, "state", a.state);
  set_text_unless_empty(v, "country", a.country);
  set_text_unless_empty(v, "zip", a.zip);
}

bool address_empty(const AddressValue& a) {
  return a.street.empty() && a.city.empty() && a.country.empty() && a.zip.empty() &&
         a.state.empty();
}

void write_formatted_text(Value& v, const FormattedTextValue& f) {
  set_text(v, "content", f.content.view());
  set_text(v, "contentType",
           f.content_type == FormattedTextContentType::kLexical ? "lexical" : "text");
  set_u64(v, "formatVersion", f.format_version);
  set_text(v, "contentFormat",
           f.content_format == FormattedTextContentFormat::kFormattedText ? "formattedText"
                                                                          : "plainText");
  set_text_unless_empty(v, "plainTextDisplayValue", f.plain_text_display_value.view());
  set_text_unless_empty(v, "htmlDisplayValue", f.html_display_value.view());
}

void write_ssh_key_attributes(Value& a, const std::optional<SshKeyFieldAttributes>& attributes) {
  if (!attributes) {
    remove(a, "sshKeyAttributes");
    return;
  }
  Value& obj = make_object(a, "sshKeyAttributes");
  set_text(obj, "privateKey", attributes->private_key.view());
  set_text(obj, "publicKey", attributes->public_key);
  set_text(obj, "fingerprint", attributes->fingerprint);
  Value& key_type = make_object(obj, "keyType");
  if (attributes->key_type.kind() == SshKeyType::Kind::kEd25519) {
    set_text(key_type, "t", "ed25519");
    remove(key_type, "c");
  } else {
    set_text(key_type, "t", "rsa");
    set_u64(key_type, "c", attributes->key_type.bits());
  }
}

void write_value(Value& target, const SectionFieldValue& value) {
  const FieldKind kind = value.kind;
  if (kind == FieldKind::kUnknown) return;  // "k" and "v" stay as read
  set_text(target, "k", field_kind_text(kind));
  if (is_text_kind(kind)) {
    set_text_unless_empty(target, "v", value.text.view());
    return;
  }
  switch (kind) {
    case FieldKind::kReference:
      set_text_unless_empty(target, "v", value.reference.view());
      return;
    case FieldKind::kDate:
      if (value.date) {
        set_i64(target, "v", value.date->seconds);
      } else {
        remove(target, "v");
      }
      return;
    case FieldKind::kMonthYear:
      if (value.month_year) {
        set_u64(target, "v", value.month_year->value.value);
      } else {
        remove(target, "v");
      }
      return;
    case FieldKind::kAddress:
      if (!value.address || address_empty(*value.address)) {
        remove(target, "v");
      } else {
        write_address(make_object(target, "v"), *value.address);
      }
      return;
    case FieldKind::kFormattedText:
      if (value.formatted_text.content.empty()) {
        remove(target, "v");
      } else {
        write_formatted_text(make_object(target, "v"), value.formatted_text);
      }
      return;
    case FieldKind::kFile:
      if (value.file) {
        write_document_attributes(make_object(target, "v"), *value.file);
      } else {
        remove(target, "v");
      }
      return;
    case FieldKind::kSsoLogin:
      if (!value.sso_login) {
        remove(target, "v");
      } else {
        Value& v = make_object(target, "v");
        set_text_unless_empty(v, "provider", value.sso_login->provider.json_text());
        if (value.sso_login->item) {
          Value& item = make_object(v, "item");
          set_text(item, "vaultUuid", value.sso_login->item->vault_uuid.view());
          set_text(item, "itemUuid", value.sso_login->item->item_uuid.view());
        } else {
          remove(v, "item");
        }
      }
      return;
    case FieldKind::kManagedApplication: {
      Value& v = make_object(target, "v");
      set_text_unless_empty(v, "applicationUuid",
                            value.managed_application.application_uuid.view());
      set_text_unless_empty(v, "email", value.managed_application.email);
      set_text_unless_empty(v, "loginInitiationUrl",
                            value.managed_application.login_initiation_url);
      return;
    }
    case FieldKind::kUnknown:
    default:  // the text kinds, written above
      return;
  }
}

void write_attributes(Value& target, const SectionField& field) {
  Value& a = make_object(target, "a");
  if (field.guarded) {
    set_text(a, "guarded", "yes");
  } else {
    remove(a, "guarded");
  }
  set_optional_text(a, "clipboardFilter", field.clipboard_filter);
  if (field.multiline) {
    set_text(a, "multiline", "yes");
  } else {
    remove(a, "multiline");
  }
  if (field.generate_off) {
    set_text(a, "generate", "off");
  } else {
    remove(a, "generate");
  }
  set_optional_text(a, "placeholder", field.placeholder);
  const SectionFieldValue& value = field.value;
  switch (value.kind) {
    case FieldKind::kDate:
      write_expiry_alert(a, value.date ? value.date->alert : std::nullopt);
      break;
    case FieldKind::kMonthYear:
      write_expiry_alert(a, value.month_year ? value.month_year->alert : std::nullopt);
      break;
    case FieldKind::kEmail:
      if (!value.email_provider) {
        remove(a, "provider");
      } else {
        Value& provider = make_object(a, "provider");
        set_text(provider, "type", "fastmail");
        Value& data = make_object(provider, "data");
        set_text(data, "aliasId", value.email_provider->alias_id);
        set_text(data, "accountId", value.email_provider->account_id);
      }
      break;
    case FieldKind::kSshKey:
      write_ssh_key_attributes(a, value.ssh_key);
      break;
    default:
      break;
  }
  if (a.size() == 0) remove(target, "a");
}

void write_input_traits(Value& target, const SectionField& field) {
  Value& traits = make_object(target, "inputTraits");
  write_trait(traits, "keyboard", field.keyboard, kKeyboards);
  write_trait(traits, "autocorrection", field.autocorrection, kAutocorrections);
  write_trait(traits, "autocapitalization", field.autocapitalization, kAutocapitalizations);
  if (traits.size() == 0) remove(target, "inputTraits");
}

// Reads `element` into the fresh `field`; false, with `field` untouched, when
// it is not a section field.
bool read_section_field_into(const Value& element, SectionField& field, const DocumentText& text) {
  constexpr KeySet kKeys({"k", "n", "t", "v", "a", "inputTraits"});
  const auto [k_v, n_v, t, v, a, traits] = get_each(element, kKeys);
  std::optional<std::string_view> k = text_view_of(k_v);
  std::optional<std::string_view> n = text_view_of(n_v);
  if (!k || !n) {
    QV_ITEM_LOG(kWarn, 1822, "unable to load invalid SectionField object data");
    return false;
  }
  field.title = text_view_of(t).value_or(std::string_view());
  field.id = *n;
  const std::string_view v_text = text_view_of(v).value_or(std::string_view());
  SectionFieldValue& value = field.value;
  value.kind = internal::field_kind_of(*k, field.id);
  if (is_text_kind(value.kind)) {
    value.text = SecretText(v_text, text);
    if (value.kind == FieldKind::kEmail) value.email_provider = read_email_provider(a);
    if (value.kind == FieldKind::kSshKey) value.ssh_key = read_ssh_key_field_attributes(a);
  }
  switch (value.kind) {
    case FieldKind::kReference:
      if (!v_text.empty()) value.reference = shared_str_from_str(v_text);
      break;
    case FieldKind::kDate:
      if (std::optional<std::int64_t> seconds = read_date(v))
        value.date = DateValue{*seconds, read_expiry_alert(a)};
      break;
    case FieldKind::kMonthYear:
      if (std::optional<std::uint32_t> my = read_month_year(v))
        value.month_year = MonthYearValue{MonthYear{*my}, read_expiry_alert(a)};
      break;
    case FieldKind::kAddress:
      if (v != nullptr && v->is_object()) value.address = read_address_value(*v);
      break;
    case FieldKind::kFormattedText:
      value.formatted_text = read_formatted_text_value(v);
      break;
    case FieldKind::kFile:
      if (v != nullptr && v->is_object()) value.file = read_document_attributes(*v);
      break;
    case FieldKind::kSsoLogin:
      value.sso_login = read_sso_login(v);
      break;
    case FieldKind::kManagedApplication:
      if (!read_managed_application(v, value.managed_application)) {
        value.kind = FieldKind::kUnknown;
        value.managed_application = ManagedApplicationValue{};
      }
      break;
    case FieldKind::kUnknown:
      break;
    default:  // the text kinds (is_text_kind), read above
      break;
  }
  if (a != nullptr && a->is_object()) {
    constexpr KeySet kAttributeKeys(
        {"guarded", "clipboardFilter", "multiline", "generate", "placeholder"});
    const auto [guarded, clipboard_filter, multiline, generate, placeholder] =
        get_each(*a, kAttributeKeys);
    field.guarded = text_view_of(guarded) == "yes";
    if (std::optional<std::string_view> filter = text_view_of(clipboard_filter))
      field.clipboard_filter = std::string(*filter);
    field.multiline = text_view_of(multiline) == "yes";
    field.generate_off = text_view_of(generate) == "off";
    if (std::optional<std::string_view> text = text_view_of(placeholder))
      field.placeholder = std::string(*text);
  }
  if (traits != nullptr && traits->is_object()) {
    field.keyboard = read_trait(traits, "keyboard", kKeyboards);
    field.autocorrection = read_trait(traits, "autocorrection", kAutocorrections);
    field.autocapitalization = read_trait(traits, "autocapitalization", kAutocapitalizations);
  }
  field.preserved = PreservedObject::of(element, text);
  return true;
}

void read_fields(const Value* fields, Section& out, const DocumentText& text) {
  if (fields == nullptr || !fields->is_array()) return;
  out.fields.reserve(fields->size());
  std::size_t position = 0;
  for (const Value& element : fields->elements()) {
    // Read in place: a field is large, and moving it into the list cost a
    // good part of reading it. The list has room, so the field stays put.
    if (!read_section_field_into(element, out.fields.emplace_back(), text)) {
      out.fields.pop_back();
      out.bad_fields.push_back(PreservedElement{position, owned_copy(element)});
    }
    ++position;
  }
}

}  // namespace

std::optional<SectionField> read_section_field(const Value& element) {
  std::optional<SectionField> field(std::in_place);
  if (!read_section_field_into(element, *field, {})) field.reset();
  return field;
}

void write_section_field(Value& target, const SectionField& field) {
  if (field.preserved) {
    assign_object(target, field.preserved);
  } else if (!target.is_object()) {
    target = Value::object();
  }
  set_text(target, "t", field.title);
  set_text(target, "n", field.id);
  write_value(target, field.value);
  write_attributes(target, field);
  write_input_traits(target, field);
}

void read_sections(const Value* array, const Value& details, std::vector<Section>& sections,
                   std::vector<PreservedElement>& preserved, const DocumentText& text) {
  if (array == nullptr || !array->is_array()) return;
  sections.reserve(array->size());
  std::size_t position = 0;
  constexpr KeySet kKeys({"name", "title", "attributes", "fields"});
  for (const Value& element : array->elements()) {
    const auto [name_v, title_v, attributes, fields] = get_each(element, kKeys);
    std::optional<std::string_view> name = text_view_of(name_v);
    std::optional<std::string_view> title = text_view_of(title_v);
    if (!name && !title) {
      QV_ITEM_LOG(kWarn, 611, "failed to load Section for item {}", text_or_empty(details, "uuid"));
      preserved.push_back(PreservedElement{position, owned_copy(element)});
      ++position;
      continue;
    }
    Section& section = sections.emplace_back();
    section.name = name.value_or(std::string_view());
    section.title = title.value_or(std::string_view());
    if (attributes != nullptr && attributes->is_object())
      section.hide_add_another_field = flag_of(*attributes, "hideAddAnotherField");
    read_fields(fields, section, text);
    section.preserved = PreservedObject::of(element, text, "fields");
    ++position;
  }
}

void write_sections(Value& details, const std::vector<Section>& sections,
                    const std::vector<PreservedElement>& preserved) {
  merge_json_array(
      details, "sections", sections, preserved, [](Value& slot, const Section& section) {
        assign_object(slot, section.preserved);
        set_text(slot, "name", section.name);
        set_text(slot, "title", section.title);
        merge_json_array(slot, "fields", section.fields, section.bad_fields, write_section_field);
        if (section.hide_add_another_field) {
          set_bool(make_object(slot, "attributes"), "hideAddAnotherField", true);
        } else if (Value* attributes = get(slot, "attributes");
                   attributes != nullptr && attributes->is_object()) {
          remove(*attributes, "hideAddAnotherField");
        }
      });
}

}  // namespace qv::model_item
