/*
 * Looks up, edits and copies the JSON trees of the item documents. The typed setters all end in
 * set() or remove(), and the make_ functions in get_or_insert(), so the handling of a target that
 * is not an object sits in those three. PreservedObject keeps an element as it was read, either as
 * a span of the shared document text that is parsed again on demand or as a tree made by
 * owned_copy(). Such trees take their strings from a static word table or own them. Edits can
 * rebuild an object or array, so look pointers and references into it up again afterwards.
 */
#include "qv/model_item/json_object.h"

#include <array>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "json_log.h"
#include "qv/encoding/encoding.h"
#include "qv/json/reader.h"
#include "qv/json/writer.h"

namespace qv::model_item {

using json::Value;

const Value* get(const Value& obj, std::string_view key) { return obj.find(key); }
Value* get(Value& obj, std::string_view key) { return obj.find(key); }

namespace internal {
// Finds many keys in one pass over the members. Bit i of by_length[n] says that keys[i] is n bytes
// long, and the last entry, 31, also stands for all longer keys, so there can be at most 32 keys.
// With the keys "id" and "url", by_length[2] is 0b01 and by_length[3] is 0b10, and a member "url"
// is compared with keys[1] only. The caller must fill `out` with nulls first, one slot for each
// key, because null means not found yet; a key that is missing leaves its slot as it was.
void find_each(const Value& obj, std::span<const std::string_view> keys,
               std::span<const std::uint32_t, 32> by_length, std::span<const Value*> out) {
  if (!obj.is_object()) return;
  std::size_t left = keys.size();
  for (const json::Member& m : obj.members()) {
    const std::string_view key = m.key();
    std::uint32_t candidates = by_length[std::min(key.size(), by_length.size() - 1)];
    while (candidates != 0) {
      const int i = std::countr_zero(candidates);
      // Clears the lowest set bit, so 0b0110 becomes 0b0100 and the next round tries the next key
      // of this length.
      candidates &= candidates - 1;
      if (key != keys[i]) continue;
      // A later member with a key already found is passed by, as find() does.
      if (out[i] == nullptr) {
        out[i] = &m.value;
        // Every key has its member, so the rest of the object need not be read.
        if (--left == 0) return;
      }
      break;
    }
  }
}
}  // namespace internal

std::optional<std::string_view> text_view_of(const Value& obj, std::string_view key) {
  return text_view_of(obj.find(key));
}

// A caller that must tell a missing text from an empty one needs text_view_of() instead, as both
// come back empty here.
std::string_view text_view_or_empty(const Value& obj, std::string_view key) {
  return text_view_of(obj, key).value_or(std::string_view());
}

std::optional<std::string> text_of(const Value& obj, std::string_view key) {
  std::optional<std::string_view> text = text_view_of(obj, key);
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::string text_or_empty(const Value& obj, std::string_view key) {
  return std::string(text_view_or_empty(obj, key));
}

// Only a JSON true counts: a missing member, null, the number 1 or the text "true" all give false.
bool flag_of(const Value& obj, std::string_view key) {
  const Value* v = obj.find(key);
  return v != nullptr && v->is_bool() && v->as_bool();
}

std::optional<std::int64_t> i64_of(const Value& v) {
  if (v.is_i64()) return v.as_i64();
  // An unsigned number is taken up to 9223372036854775807; one more would turn negative in the
  // cast, so it gives nullopt. Floating-point values are not converted, even whole ones.
  if (v.is_u64() &&
      v.as_u64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(v.as_u64());
  return std::nullopt;
}

std::optional<Bytes> decode_bytes(std::string_view text) {
  // The URL alphabet goes first because set_bytes() writes it; the standard alphabet is the
  // fallback. Bytes read from the second form therefore change their spelling when set_bytes()
  // writes them back.
  if (auto url = encoding::base64url_decode(text)) return std::move(*url);
  if (auto std64 = encoding::base64_decode(text)) return std::move(*std64);
  return std::nullopt;
}

void set(Value& obj, std::string_view key, Value value) {
  // Whatever a non-object held before is dropped here, be it null, a text or an array.
  if (!obj.is_object()) obj = Value::object();
  (void)obj.insert(key, std::move(value));
}

// Rebuilds the object without the key and puts the last member into the gap, so the order is not
// kept: removing b from a, b, c, d leaves a, d, c. Only the first member with the key goes. A
// missing key or a non-object changes nothing.
void remove(Value& obj, std::string_view key) {
  if (!obj.is_object()) return;
  std::span<json::Member> members = obj.members();
  std::size_t hole = members.size();
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].key() == key) {
      hole = i;
      break;
    }
  }
  if (hole == members.size()) return;
  const std::size_t last = members.size() - 1;
  Value out = Value::object();
  out.reserve(last);
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i == hole) {
      // When the hole is the last member there is nothing to fill it with, and the member is
      // simply left behind.
      if (hole != last)
        out.append(std::move(members[last].key_text), std::move(members[last].value));
    } else if (i != last) {
      out.append(std::move(members[i].key_text), std::move(members[i].value));
    }
  }
  obj = std::move(out);
}

Value& get_or_insert(Value& obj, std::string_view key) {
  if (!obj.is_object()) obj = Value::object();
  if (Value* v = obj.find(key)) return *v;
  // The null is a placeholder that the caller overwrites through the returned reference. Appending
  // cannot create a second member with this key, since find() has just failed.
  obj.append(key, Value::null());
  return obj.members().back().value;
}

Value& make_object(Value& obj, std::string_view key) {
  Value& v = get_or_insert(obj, key);
  // An existing object keeps its members, which lets a writer update some keys and leave unknown
  // ones in place; a value of another type is replaced.
  if (!v.is_object()) v = Value::object();
  return v;
}

Value& make_array(Value& obj, std::string_view key) {
  Value& v = get_or_insert(obj, key);
  if (!v.is_array()) v = Value::array();
  return v;
}

void set_text(Value& obj, std::string_view key, std::string_view text) {
  set(obj, key, Value::string(text));
}

// Only nullopt removes the member; a text that is present but empty is still written.
// set_text_unless_empty() differs in just that case.
void set_optional_text(Value& obj, std::string_view key, std::optional<std::string_view> text) {
  if (text) {
    set_text(obj, key, *text);
  } else {
    remove(obj, key);
  }
}

void set_text_unless_empty(Value& obj, std::string_view key, std::string_view text) {
  if (text.empty()) {
    remove(obj, key);
  } else {
    set_text(obj, key, text);
  }
}

void set_i64(Value& obj, std::string_view key, std::int64_t n) { set(obj, key, Value::i64(n)); }
void set_u64(Value& obj, std::string_view key, std::uint64_t n) { set(obj, key, Value::u64(n)); }
void set_bool(Value& obj, std::string_view key, bool b) { set(obj, key, Value::boolean(b)); }

// JSON has no notation for NaN or the infinities, so those are written as null.
void set_double(Value& obj, std::string_view key, double d) {
  set(obj, key, std::isfinite(d) ? Value::f64(d) : Value::null());
}

void set_bytes(Value& obj, std::string_view key, std::span<const std::uint8_t> bytes) {
  set_text(obj, key, encoding::base64url_encode_nopad(bytes));
}

void set_optional_bytes(Value& obj, std::string_view key,
                        std::optional<std::span<const std::uint8_t>> bytes) {
  if (bytes) {
    set_bytes(obj, key, *bytes);
  } else {
    remove(obj, key);
  }
}

// Replaces the whole target, so known keys must be set after this call, on top of the preserved
// ones.
void assign_object(Value& target, const PreservedObject& source) {
  Value v = source.value();
  target = v.is_object() ? std::move(v) : Value::object();
}

// Tells whether the span lies inside the document's buffer, not whether its characters occur
// there. The addresses are compared as integers because ordering pointers into unrelated buffers
// is unspecified.
bool holds(const DocumentText& text, std::string_view span) {
  if (!text || span.empty()) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(span.data());
  const auto begin = reinterpret_cast<std::uintptr_t>(text->data());
  // Subtracting instead of adding keeps the sums from overflowing: for a text of 100 bytes and a
  // span of 10, the offset may be at most 90.
  return at >= begin && span.size() <= text->size() && at - begin <= text->size() - span.size();
}

PreservedObject PreservedObject::of(const Value& obj, const DocumentText& text,
                                    std::string_view left_out) {
  PreservedObject out;
  const std::string_view span = obj.is_object() ? obj.source() : std::string_view();
  // Sharing the text avoids copying the tree, but it needs a span that this very text keeps alive;
  // a value built or changed elsewhere is copied instead.
  if (holds(text, span)) {
    out.text_ = text;
    out.span_ = span;
    out.left_out_ = left_out;
  } else {
    // An empty name means that nothing is left out. It must not reach owned_copy_except(), which
    // would take it as a key and drop a member of that name.
    out.kept_ = left_out.empty() ? owned_copy(obj) : owned_copy_except(obj, left_out);
  }
  return out;
}

// Does not run the check of holds(), so the caller must pass a span of `text` that reads as one
// complete JSON value.
PreservedObject PreservedObject::spanning(const DocumentText& text, std::string_view span,
                                          std::string_view left_out) {
  PreservedObject out;
  out.text_ = text;
  out.span_ = span;
  out.left_out_ = left_out;
  return out;
}

Value PreservedObject::value() const {
  // The kept tree wins when there is one. With neither tree nor text, or with a span that does not
  // parse, the result is an empty object, so callers need no failure path.
  if (!kept_.is_null()) return kept_;
  if (!text_) return Value::object();
  // The span read as part of its document, so it reads again; the tree is
  // merged as the document's was.
  json::Reader reader(span_);
  auto obj = reader.read_document();
  if (!obj) return Value::object();
  obj->merge_repeated_keys();
  return left_out_.empty() ? owned_copy(*obj) : owned_copy_except(*obj, left_out_);
}

bool operator==(const PreservedObject& a, const PreservedObject& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a.has_value()) return true;
  // The same span of the same text with the same key left out is equal without parsing. Other
  // pairs are compared by value, which can mean parsing both sides.
  if (a.text_ != nullptr && a.text_ == b.text_ && a.span_.data() == b.span_.data() &&
      a.span_.size() == b.span_.size() && a.left_out_ == b.left_out_)
    return true;
  return a.value() == b.value();
}

namespace {

// The keys of the item documents and the words most often found as their
// values (field kinds, website modes). A copy borrows these
// from static storage instead of allocating a text for each: most of a kept
// element's texts are its keys, and the copy still never points into the
// parsed text.
// clang-format off
constexpr std::string_view kStaticTexts[] = {
    "URL", "URLs", "a", "accountId", "address", "ainfo", "alertAt", "alg", "aliasId", "appIds",
    "applicationUuid", "attributes", "autocapitalization", "autocorrection", "autosubmit", "c",
    "caseSensitive", "cctype", "city", "clipboardFilter", "concealed", "content", "contentFormat",
    "contentType", "country", "createdAt", "credWithUv", "credentialId", "ctx", "data", "date",
    "default", "designation", "detail", "documentAttributes", "documentId", "email",
    "encryptedSize", "encryptionKey", "ext", "fields", "file", "fileId", "fileName", "fingerprint",
    "formatVersion", "formattedText", "gender", "generate", "guarded", "h", "hideAddAnotherField",
    "host", "htmlAction", "htmlDisplayValue", "htmlForm", "htmlID", "htmlMethod", "htmlName", "i",
    "icons", "id", "inputTraits", "integrityHash", "item", "itemUuid", "k", "keyType", "key_ops",
    "keyboard", "kid", "kty", "l", "lat", "lh", "locations", "loginInitiationUrl", "lon", "m",
    "managedApplication", "menu", "monthYear", "multiline", "n", "name", "never", "nonce",
    "notesPlain", "numCreds", "passkey", "passkeyId", "password", "passwordHistory", "pbe", "pgrng",
    "phone", "placeholder", "plainTextDisplayValue", "prf", "privateKey", "provider", "ps",
    "publicKey", "reference", "rpId", "scope", "sections", "shortcut", "signingKey", "sshKey",
    "sshKeyAttributes", "ssoLogin", "state", "street", "string", "t", "tags", "time", "title",
    "type", "u", "unencryptedSize", "url", "userHandle", "user_handle", "uuid", "v", "value",
    "vaultUuid", "veilgateIdentifier", "vigilonExclusions", "zip",
};
// clang-format on

// The texts in an open-addressed table, so that a lookup costs less than the
// allocation it saves: a slot from the length and the end bytes, then the
// next slots up to an empty one.
constexpr std::size_t kSlots = 512;
// Keeps the table less than half full, so there is always an empty slot to end a probe; without
// one, looking up an unknown text would never stop.
static_assert(std::size(kStaticTexts) * 2 < kSlots);

// Reads the first and last byte, so the text must not be empty. For "id" this is (2 * 131 + 105 *
// 31 + 100) % 512 = 3617 % 512 = 33.
constexpr std::size_t slot_of(std::string_view text) {
  return (text.size() * 131 + static_cast<unsigned char>(text.front()) * 31 +
          static_cast<unsigned char>(text.back())) %
         kSlots;
}

constexpr std::array<std::string_view, kSlots> kStaticSlots = [] {
  std::array<std::string_view, kSlots> slots{};
  for (std::string_view text : kStaticTexts) {
    std::size_t i = slot_of(text);
    while (!slots[i].empty()) i = (i + 1) % kSlots;
    slots[i] = text;
  }
  return slots;
}();

// The static text equal to `text`, if there is one.
std::optional<std::string_view> static_text(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Follows the same steps as the filling loop: an empty slot proves that the text is not in the
  // table, because it would have been placed there at the latest.
  for (std::size_t i = slot_of(text); !kStaticSlots[i].empty(); i = (i + 1) % kSlots) {
    if (kStaticSlots[i] == text) return kStaticSlots[i];
  }
  return std::nullopt;
}

// The object's members but those named `left_out`, copied.
Value copy_members(const Value& obj, std::optional<std::string_view> left_out) {
  Value out = Value::object();
  out.reserve(obj.size());
  for (const json::Member& m : obj.members()) {
    // Comparing with nullopt is never equal, so owned_copy() keeps all members by passing it.
    if (m.key() == left_out) continue;
    std::optional<std::string_view> key = static_text(m.key());
    out.append(key ? json::Text::borrowed(*key) : json::Text::owned(m.key()), owned_copy(m.value));
  }
  return out;
}

}  // namespace

Value owned_copy_except(const Value& obj, std::string_view left_out) {
  return copy_members(obj, left_out);
}

Value owned_copy(const Value& v) {
  switch (v.kind()) {
    case json::Kind::kString: {
      // A string that is not borrowed already has its own storage, so copying the value is enough.
      if (!v.is_borrowed_string()) return v;
      if (std::optional<std::string_view> word = static_text(v.as_string()))
        return Value::borrowed(*word);
      return Value::string(v.as_string());
    }
    case json::Kind::kArray: {
      Value out = Value::array();
      out.reserve(v.size());
      for (const Value& e : v.elements()) out.push_back(owned_copy(e));
      return out;
    }
    case json::Kind::kObject:
      return copy_members(v, std::nullopt);
    case json::Kind::kNull:
    case json::Kind::kBool:
    case json::Kind::kU64:
    case json::Kind::kI64:
    case json::Kind::kF64:
      return v;
  }
  return v;
}

// Growing pads with nulls and shrinking keeps the first n elements, so 3 elements resized to 5 end
// in two nulls. A value that is not an array becomes one.
void array_resize(Value& array, std::size_t n) {
  if (!array.is_array()) array = Value::array();
  if (array.size() == n) return;
  if (array.size() < n) {
    array.reserve(n);
    while (array.size() < n) array.push_back(Value::null());
    return;
  }
  Value out = Value::array();
  out.reserve(n);
  std::span<Value> elements = array.elements();
  for (std::size_t i = 0; i < n; ++i) out.push_back(std::move(elements[i]));
  array = std::move(out);
}

// Later elements move down by one and keep their order; an index past the end changes nothing.
void array_erase(Value& array, std::size_t i) {
  if (!array.is_array() || i >= array.size()) return;
  Value out = Value::array();
  out.reserve(array.size() - 1);
  std::span<Value> elements = array.elements();
  for (std::size_t j = 0; j < elements.size(); ++j) {
    if (j != i) out.push_back(std::move(elements[j]));
  }
  array = std::move(out);
}

std::string to_compact_text(const Value& doc) { return json::to_json(doc, json::Style::kCompact); }

namespace internal {
// Only reports the case and returns; `key` fills the placeholder in the message.
void log_merge_overflow(std::string_view key) {
  QV_ITEM_LOG(
      kError, 1467,
      "while saving a '{}' array into for an item, the destination array was too long, even "
      "though it was resized to match the source array. This shouldn't be possible.",
      key);
}
}  // namespace internal

}  // namespace qv::model_item
