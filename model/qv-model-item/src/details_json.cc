// The details document: notes, password, password history, passkey
// credential, login fields, HTML form and document attributes. Sections are
// in sections_json.cc.
#include <span>
#include <utility>

#include "json_log.h"
#include "qv/model_item/documents.h"

namespace qv::model_item {

using json::Value;

namespace {

// Only the time is required: an entry without a text value reads as an empty password. `log` is
// false when the writer merely tests whether an element is valid, so that writing does not repeat
// the warnings given on reading.
std::optional<PasswordHistory> read_history_entry(const Value& element, std::size_t position,
                                                  bool log, const DocumentText& text = {}) {
  constexpr KeySet kKeys({"time", "value"});
  const auto [time, value] = get_each(element, kKeys);
  std::optional<std::int64_t> t = time != nullptr ? i64_of(*time) : std::nullopt;
  if (!t) {
    if (log) QV_ITEM_LOG(kWarn, 1606, "invalid time value for PasswordHistory item");
    return std::nullopt;
  }
  return PasswordHistory{position,
                         SecretText(text_view_of(value).value_or(std::string_view()), text), *t};
}

// The order must match the structured binding in read_login_field_into, which takes the values by
// slot.
constexpr KeySet kLoginFieldKeys({"value", "id", "name", "type", "designation"});

// Reads `element` into the fresh `out`; false, with `out` untouched, when it
// has none of a login field's texts.
bool read_login_field_into(const Value& element, std::size_t position, LoginField& out,
                           const DocumentText& text = {}) {
  const auto [value_v, id_v, name_v, type_v, designation_v] = get_each(element, kLoginFieldKeys);
  std::optional<std::string_view> value = text_view_of(value_v);
  std::optional<std::string_view> id = text_view_of(id_v);
  std::optional<std::string_view> name = text_view_of(name_v);
  std::optional<std::string_view> type = text_view_of(type_v);
  // Presence counts, not content: an element with just an empty "value" is a login field, one with
  // just a "designation" is not.
  if (!value && !id && !name && !type) return false;
  out.position = position;
  out.value = SecretText(value.value_or(std::string_view()), text);
  out.id = id.value_or(std::string_view());
  out.name = name.value_or(std::string_view());
  out.type = type.value_or(std::string_view());
  std::optional<std::string_view> designation = text_view_of(designation_v);
  // An empty designation reads as none, and set_login_field_keys removes the key in both cases.
  if (designation && !designation->empty()) out.designation = std::string(*designation);
  return true;
}

// The writer's validity test. It goes through the same reader as loading, so an element that could
// not have become a record is not taken for one the caller deleted.
std::optional<LoginField> read_login_field(const Value& element, std::size_t position) {
  std::optional<LoginField> field(std::in_place);
  if (!read_login_field_into(element, position, *field)) field.reset();
  return field;
}

void set_login_field_keys(Value& obj, const LoginField& field) {
  set_text(obj, "value", field.value.view());
  set_text(obj, "id", field.id);
  set_text(obj, "name", field.name);
  set_text(obj, "type", field.type);
  if (field.designation && !field.designation->empty()) {
    set_text(obj, "designation", *field.designation);
  } else {
    remove(obj, "designation");
  }
}

void set_history_keys(Value& obj, const PasswordHistory& entry) {
  set_text(obj, "value", entry.value.view());
  set_i64(obj, "time", entry.time);
}

// The list merge by position of the password history and the login fields:
// records read from this document update their element, new ones are
// appended, and the valid elements no record names any more are removed.
template <class Record, class SetKeys, class IsValid, class LogBadIndex>
void merge_by_position(Value& doc, std::string_view key, const std::vector<Record>& records,
                       SetKeys set_keys, IsValid is_valid, LogBadIndex log_bad_index) {
  // An empty list removes the whole key, and with it any elements that did not read as records.
  if (records.empty()) {
    remove(doc, key);
    return;
  }
  Value& array = make_array(doc, key);
  // The length before anything is appended. Only these elements can be dropped later; those added
  // below are new records and have no entry in `named`.
  const std::size_t n = array.size();
  std::vector<bool> named(n, false);
  for (const Record& record : records) {
    if (record.position) {
      const std::size_t p = *record.position;
      if (p < array.size() && array.elements()[p].is_object()) {
        set_keys(array.elements()[p], record);
        // The array may have grown by now, so a position can pass the check against its current
        // size and still lie beyond `named`.
        if (p < n) named[p] = true;
      } else {
        // The record is skipped, not appended: a position that finds no object, as in an empty
        // array, leaves it unwritten.
        log_bad_index(p);
      }
    } else {
      Value obj = Value::object();
      set_keys(obj, record);
      array.push_back(std::move(obj));
    }
  }
  // Removing from the end down keeps the lower positions, so one pass decides.
  std::vector<bool> drop(array.size(), false);
  bool any = false;
  for (std::size_t q = n; q-- > 0;) {
    const Value& element = array.elements()[q];
    // Elements that do not read as records are kept, since no record could ever name them. With
    // [A, bad, B] stored and the records B at position 2 and a new C, A is dropped and the result
    // is [bad, B, C].
    if (!named[q] && element.is_object() && is_valid(element, q)) drop[q] = any = true;
  }
  if (!any) return;
  Value kept = Value::array();
  kept.reserve(array.size());
  std::span<Value> elements = array.elements();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (!drop[i]) kept.push_back(std::move(elements[i]));
  }
  array = std::move(kept);
}

// Both spellings count as the default algorithm. read_passkey_prf leaves `alg` unset for them, and
// the writer then puts "HMAC_SHA256".
bool is_hmac_sha256(std::string_view alg) { return alg == "HMAC_SHA256" || alg == "HMAC-SHA256"; }

// A byte string of a passkey: base64url, else base64; anything else is empty.
SecretBytes passkey_bytes(const Value& obj, std::string_view key) {
  std::optional<std::string_view> text = text_view_of(obj, key);
  if (!text) return SecretBytes();
  std::optional<Bytes> bytes = decode_bytes(*text);
  if (!bytes) return SecretBytes();
  SecretBytes out(*bytes);
  // Wipes the plain decoded buffer, which must wait until `out` has been built from it.
  secure_wipe(bytes->data(), bytes->size());
  return out;
}

// The credential secret makes the extension; a missing algorithm text stands
// for HMAC-SHA256, so that a record without one keeps its secret.
std::optional<PasskeyPrf> read_passkey_prf(const Value& prf) {
  std::optional<std::string> alg = text_of(prf, "alg");
  std::optional<std::string_view> cred = text_view_of(prf, "credWithUv");
  // Without a secret that is present and decodes there is no extension at all, whatever the
  // algorithm says.
  if (!cred) return std::nullopt;
  std::optional<Bytes> bytes = decode_bytes(*cred);
  if (!bytes) return std::nullopt;
  PasskeyPrf out;
  // Only a foreign algorithm name is stored, so that it can be written back unchanged.
  if (alg && !is_hmac_sha256(*alg)) out.alg = std::move(alg);
  out.cred_with_uv = SecretBytes(*bytes);
  secure_wipe(bytes->data(), bytes->size());
  return out;
}

}  // namespace

std::vector<PasswordHistory> read_password_history(const Value* array, const DocumentText& text) {
  std::vector<PasswordHistory> out;
  if (array == nullptr || !array->is_array()) return out;
  out.reserve(array->size());
  std::size_t position = 0;
  for (const Value& element : array->elements()) {
    std::optional<PasswordHistory> entry =
        element.is_object() ? read_history_entry(element, position, true, text) : std::nullopt;
    if (entry) {
      out.push_back(std::move(*entry));
    } else {
      QV_ITEM_LOG(kWarn, 791, "unable to load invalid PasswordHistory object data");
    }
    // Counts every element, also those that failed to load, because merge_by_position uses the
    // number as an index into the stored array. In [bad, ok] the single record gets position 1.
    ++position;
  }
  return out;
}

std::vector<LoginField> read_login_fields(const Value* array, const DocumentText& text) {
  std::vector<LoginField> out;
  if (array == nullptr || !array->is_array()) return out;
  out.reserve(array->size());
  std::size_t position = 0;
  for (const Value& element : array->elements()) {
    // Read in place; the list has room, so a field that does not read is
    // taken off again without moving anything.
    if (!element.is_object() ||
        !read_login_field_into(element, position, out.emplace_back(), text)) {
      // The new last place exists only if the element was an object: for anything else the
      // condition stops before emplace_back is evaluated, and popping would take off the previous
      // field.
      if (element.is_object()) out.pop_back();
      QV_ITEM_LOG(kWarn, 992, "unable to load LoginField as object");
    }
    ++position;
  }
  return out;
}

// An object with none of the four texts still gives a form, which is written back as an empty
// object; only a missing or non-object value gives none.
std::optional<HtmlForm> read_html_form(const Value* form) {
  if (form == nullptr || !form->is_object()) return std::nullopt;
  return HtmlForm{text_of(*form, "htmlName"), text_of(*form, "htmlMethod"),
                  text_of(*form, "htmlID"), text_of(*form, "htmlAction")};
}

std::optional<PasskeyCredential> read_passkey_credential(const Value* passkey) {
  if (passkey == nullptr || !passkey->is_object()) return std::nullopt;
  std::optional<std::string> type = text_of(*passkey, "type");
  // A passkey without a type text is treated as no passkey, unlike one of an unfamiliar type,
  // which becomes kOther below.
  if (!type) return std::nullopt;
  PasskeyCredential out;
  if (const Value* created = get(*passkey, "createdAt"))
    out.created_at = i64_of(*created).value_or(0);
  // The key and handle are read for the two known types alone. An undecodable one becomes empty
  // and does not reject the credential.
  if (*type == "webauthn" || *type == "veilgate") {
    out.private_key = passkey_bytes(*passkey, "privateKey");
    SecretBytes handle = passkey_bytes(*passkey, "userHandle");
    out.user_handle.assign(handle.bytes().begin(), handle.bytes().end());
  }
  if (*type == "webauthn") {
    out.kind = PasskeyCredential::Kind::kWebAuthn;
    if (const Value* prf = get(*passkey, "prf"); prf != nullptr && prf->is_object())
      out.prf = read_passkey_prf(*prf);
  } else if (*type == "veilgate") {
    out.kind = PasskeyCredential::Kind::kVeilgate;
    out.veilgate_identifier = text_or_empty(*passkey, "veilgateIdentifier");
  } else {
    // Of such a credential only the kind and the creation time are held, which is why
    // write_passkey_credential does not try to write it.
    out.kind = PasskeyCredential::Kind::kOther;
  }
  return out;
}

void write_passkey_credential(Value& details, const std::optional<PasskeyCredential>& passkey) {
  if (!passkey) {
    remove(details, "passkey");
    return;
  }
  // The record lacks the other fields of this passkey, so the stored object is left exactly as it
  // stands.
  if (passkey->kind == PasskeyCredential::Kind::kOther) return;
  Value& obj = make_object(details, "passkey");
  const bool webauthn = passkey->kind == PasskeyCredential::Kind::kWebAuthn;
  set_text(obj, "type", webauthn ? "webauthn" : "veilgate");
  set_i64(obj, "createdAt", passkey->created_at);
  set_bytes(obj, "privateKey", passkey->private_key.bytes());
  set_bytes(obj, "userHandle", passkey->user_handle);
  if (!webauthn) {
    set_text(obj, "veilgateIdentifier", passkey->veilgate_identifier);
  } else if (passkey->prf) {
    Value& prf = make_object(obj, "prf");
    set_text(prf, "alg", passkey->prf->alg ? std::string_view(*passkey->prf->alg) : "HMAC_SHA256");
    set_bytes(prf, "credWithUv", passkey->prf->cred_with_uv.bytes());
  } else {
    // Clears an extension left in the stored object when the record no longer has one.
    remove(obj, "prf");
  }
}

namespace {

// The details' keys, looked up together; a DetailsKey names its slot.
enum DetailsKey : std::size_t {
  kSections,
  kNotesPlain,
  kPassword,
  kPasswordHistory,
  kPasskey,
  kFields,
  kHtmlForm,
  kDocumentAttributes,
};
constexpr KeySet kDetailsKeys({
    "sections",
    "notesPlain",
    "password",
    "passwordHistory",
    "passkey",
    "fields",
    "htmlForm",
    "documentAttributes",
});
static_assert(kDetailsKeys.keys.size() == kDocumentAttributes + 1);

}  // namespace

// A value that is no object leaves `out` untouched. Notes and password are assigned only when
// present as text, so `out` should be fresh, or earlier ones would remain.
void read_item_details_into(const Value& details, ItemDetails& out, const DocumentText& text) {
  if (!details.is_object()) return;
  const auto v = get_each(details, kDetailsKeys);
  read_sections(v[kSections], details, out.sections, out.sections_preserved, text);
  if (std::optional<std::string_view> notes = text_view_of(v[kNotesPlain]))
    out.notes_plain = SecretText(*notes, text);
  if (std::optional<std::string_view> password = text_view_of(v[kPassword]))
    out.password = SecretText(*password, text);
  out.password_history = read_password_history(v[kPasswordHistory], text);
  out.passkey = read_passkey_credential(v[kPasskey]);
  out.login_fields = read_login_fields(v[kFields], text);
  out.html_form = read_html_form(v[kHtmlForm]);
  if (const Value* doc = v[kDocumentAttributes]; doc != nullptr && doc->is_object())
    out.document_attributes = read_document_attributes(*doc);
}

ItemDetails item_details_from_json_map(const Value& details) {
  ItemDetails out;
  read_item_details_into(details, out);
  return out;
}

// Updates `details` in place. Positions in the password history and login fields must come from
// this same document, because they select the elements to overwrite; records without a position
// are appended.
void write_item_details(Value& details, const ItemDetails& record) {
  // A value of another type cannot hold keys, so it is replaced before the first write.
  if (!details.is_object()) details = Value::object();
  set_optional_text(details, "notesPlain",
                    record.notes_plain ? std::optional<std::string_view>(record.notes_plain->view())
                                       : std::nullopt);
  set_optional_text(
      details, "password",
      record.password ? std::optional<std::string_view>(record.password->view()) : std::nullopt);
  // Validity is tested with logging off, by the same function that loads the entries.
  merge_by_position(
      details, "passwordHistory", record.password_history, set_history_keys,
      [](const Value& e, std::size_t q) { return read_history_entry(e, q, false).has_value(); },
      [](std::size_t p) {
        QV_ITEM_LOG(kError, 2626, "failed to retrieve and update PasswordHistory at index: {}", p);
      });
  write_passkey_credential(details, record.passkey);
  merge_by_position(
      details, "fields", record.login_fields, set_login_field_keys,
      [](const Value& e, std::size_t q) { return read_login_field(e, q).has_value(); },
      [](std::size_t p) {
        QV_ITEM_LOG(kError, 2678, "failed to retrieve and update LoginField at index: {}", p);
      });
  if (record.html_form) {
    // The form is written afresh: keys of an earlier form object are not kept.
    Value form = Value::object();
    const HtmlForm& f = *record.html_form;
    if (f.html_name) form.append("htmlName", Value::string(*f.html_name));
    if (f.html_method) form.append("htmlMethod", Value::string(*f.html_method));
    if (f.html_id) form.append("htmlID", Value::string(*f.html_id));
    if (f.html_action) form.append("htmlAction", Value::string(*f.html_action));
    set(details, "htmlForm", std::move(form));
  } else {
    remove(details, "htmlForm");
  }
  write_sections(details, record.sections, record.sections_preserved);
  // No attributes in the record means the key goes, so a reader finds none either.
  if (record.document_attributes) {
    write_document_attributes(make_object(details, "documentAttributes"),
                              *record.document_attributes);
  } else {
    remove(details, "documentAttributes");
  }
}

}  // namespace qv::model_item
