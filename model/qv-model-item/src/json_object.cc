#include "qv/model_item/json_object.h"

#include <cmath>
#include <limits>
#include <utility>

#include "json_log.h"
#include "qv/encoding/encoding.h"
#include "qv/json/writer.h"

namespace qv::model_item {

using json::Value;

const Value* get(const Value& obj, std::string_view key) { return obj.find(key); }
Value* get(Value& obj, std::string_view key) { return obj.find(key); }

std::optional<std::string> text_of(const Value& obj, std::string_view key) {
  const Value* v = obj.find(key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return std::string(v->as_string());
}

std::string text_or_empty(const Value& obj, std::string_view key) {
  return text_of(obj, key).value_or(std::string());
}

bool flag_of(const Value& obj, std::string_view key) {
  const Value* v = obj.find(key);
  return v != nullptr && v->is_bool() && v->as_bool();
}

std::optional<std::int64_t> i64_of(const Value& v) {
  if (v.is_i64()) return v.as_i64();
  if (v.is_u64() &&
      v.as_u64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(v.as_u64());
  return std::nullopt;
}

std::optional<Bytes> decode_bytes(std::string_view text) {
  if (auto url = encoding::base64url_decode(text)) return std::move(*url);
  if (auto std64 = encoding::base64_decode(text)) return std::move(*std64);
  return std::nullopt;
}

void set(Value& obj, std::string_view key, Value value) {
  if (!obj.is_object()) obj = Value::object();
  (void)obj.insert(key, std::move(value));
}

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
  obj.append(key, Value::null());
  return obj.members().back().value;
}

Value& make_object(Value& obj, std::string_view key) {
  Value& v = get_or_insert(obj, key);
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

void assign_object(Value& target, const std::optional<Value>& source) {
  if (source && source->is_object()) {
    target = *source;
  } else {
    target = Value::object();
  }
}

Value owned_copy(const Value& v) {
  switch (v.kind()) {
    case json::Kind::kString:
      return v.is_borrowed_string() ? Value::string(v.as_string()) : v;
    case json::Kind::kArray: {
      Value out = Value::array();
      out.reserve(v.size());
      for (const Value& e : v.elements()) out.push_back(owned_copy(e));
      return out;
    }
    case json::Kind::kObject: {
      Value out = Value::object();
      out.reserve(v.size());
      for (const json::Member& m : v.members()) out.append(m.key(), owned_copy(m.value));
      return out;
    }
    case json::Kind::kNull:
    case json::Kind::kBool:
    case json::Kind::kU64:
    case json::Kind::kI64:
    case json::Kind::kF64:
      return v;
  }
  return v;
}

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
void log_merge_overflow(std::string_view key) {
  QV_ITEM_LOG(
      kError, 1467,
      "while saving a '{}' array into for an item, the destination array was too long, even "
      "though it was resized to match the source array. This shouldn't be possible.",
      key);
}
}  // namespace internal

}  // namespace qv::model_item
