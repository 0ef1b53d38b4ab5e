// File: qv/model_item/json_object.h
//
// The editing rules of item documents, over the engine's buffered tree. An
// item document is a JSON object whose keys keep their insertion order:
//
//   qv::json::Value doc = qv::json::Value::object();
//   qv::model_item::set_text(doc, "a", "1");      // appended
//   qv::model_item::set_text(doc, "b", "2");
//   qv::model_item::set_text(doc, "c", "3");
//   qv::model_item::set_text(doc, "a", "4");      // replaced where it stands
//   qv::model_item::remove(doc, "a");             // {"c":"3","b":"2"}: the last key fills the hole
//
// Typed reads never convert: a key of another JSON type reads as absent.
// Byte strings are read as base64url, else standard base64 (padding optional
// in both) and written as base64url without padding. A non-finite double is
// written as null.
//
// Every value the model keeps from a document is an owned copy or, for a
// preserved object read from a document text the records share
// (DocumentText), that object's span of the text: the model never points
// into a text it does not hold.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qv/json/value.h"
#include "qv/secret.h"

namespace qv::model_item {

using Bytes = std::vector<std::uint8_t>;

// A document's decrypted text, shared by the records that keep spans of it
// and wiped when the last of them goes.
using DocumentText = std::shared_ptr<const SecretBuffer>;

// The JSON object a record was read from, kept so that keys unknown to the
// model survive a write. Read from a tree of `text`, it keeps the object's
// bytes there and reads them again when it is written (reading a document
// costs no copy of every element); otherwise it is an owned copy. Either way
// value() gives what an owned copy of the object would be. A copy is an
// owned copy: the text, which holds every secret of its document, lives no
// longer than the records read from it (and moved on).
class PreservedObject {
 public:
  PreservedObject() = default;
  PreservedObject(std::nullopt_t) {}  // none, as for an optional
  PreservedObject(const PreservedObject& o) : kept_(o.text_ ? o.value() : o.kept_) {}
  PreservedObject(PreservedObject&&) noexcept = default;
  PreservedObject& operator=(const PreservedObject& o) {
    if (this != &o) *this = PreservedObject(o);
    return *this;
  }
  PreservedObject& operator=(PreservedObject&&) noexcept = default;
  // `obj` without its members named `left_out` (a static text): its span
  // when `obj` was read from `text`, else an owned copy.
  static PreservedObject of(const json::Value& obj, const DocumentText& text,
                            std::string_view left_out = {});
  // The object whose bytes are `span` of `text` (it reads as JSON), without
  // its members named `left_out` (a static text): for a reader that reads
  // the object from the text itself.
  static PreservedObject spanning(const DocumentText& text, std::string_view span,
                                  std::string_view left_out = {});

  bool has_value() const { return !kept_.is_null() || text_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  // The object as an owned tree (an empty object when there is none).
  json::Value value() const;

  // The same objects, whichever way each is kept.
  friend bool operator==(const PreservedObject& a, const PreservedObject& b);

 private:
  DocumentText text_;
  std::string_view span_;      // in *text_
  std::string_view left_out_;  // members not kept
  json::Value kept_;           // the owned copy; null when there is none
};

// Whether `span` lies in the bytes of `text`.
bool holds(const DocumentText& text, std::string_view span);

// An array element that the model cannot read, kept verbatim with its
// position in the source array and written back there.
struct PreservedElement {
  std::size_t position = 0;
  json::Value value;
  friend bool operator==(const PreservedElement&, const PreservedElement&) = default;
};

// --- Reads -----------------------------------------------------------------

// The value of `key` in `obj` (nullptr when absent or when `obj` is not an object).
const json::Value* get(const json::Value& obj, std::string_view key);
json::Value* get(json::Value& obj, std::string_view key);
// Keys looked up together by get_each(): distinct, not empty, at most 32.
// Made at compile time, with the keys of each length marked, so that a
// member's key is only compared with the keys as long as it.
template <std::size_t N>
struct KeySet {
  static_assert(N <= 32);
  static constexpr std::size_t kLengths = 32;  // longer keys share the last mark
  consteval KeySet(const std::string_view (&list)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
      if (list[i].empty()) throw "an empty key";
      keys[i] = list[i];
      by_length[std::min(list[i].size(), kLengths - 1)] |= std::uint32_t{1} << i;
    }
  }
  std::array<std::string_view, N> keys{};
  std::array<std::uint32_t, kLengths> by_length{};
};
// The values of several keys of `obj` in one pass over its members: slot i
// gets what get(obj, keys[i]) gives. For a reader of many keys of one object,
// where a lookup per key would walk the members once for each.
//
//   constexpr KeySet kKeys({"u", "l", "m"});
//   const auto [u, l, m] = get_each(element, kKeys);
template <std::size_t N>
std::array<const json::Value*, N> get_each(const json::Value& obj, const KeySet<N>& keys);
// The string value of `key`, copied; none for every other type.
std::optional<std::string> text_of(const json::Value& obj, std::string_view key);
std::string text_or_empty(const json::Value& obj, std::string_view key);
// The same as views into `obj`'s tree, valid while it lives: for a value that
// goes into a wiping buffer or is only compared, so that no plain copy of it
// is left behind in freed memory.
std::optional<std::string_view> text_view_of(const json::Value& obj, std::string_view key);
std::string_view text_view_or_empty(const json::Value& obj, std::string_view key);
// The boolean value of `key`; false for every other type.
bool flag_of(const json::Value& obj, std::string_view key);
// A signed 64-bit integer: an i64, or a u64 up to 2^63-1.
std::optional<std::int64_t> i64_of(const json::Value& v);
// Bytes of a base64url (else base64) text, padding optional.
std::optional<Bytes> decode_bytes(std::string_view text);

// A string value's text; none for another type or no value.
inline std::optional<std::string_view> text_view_of(const json::Value* v) {
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->as_string();
}

namespace internal {
void find_each(const json::Value& obj, std::span<const std::string_view> keys,
               std::span<const std::uint32_t, 32> by_length, std::span<const json::Value*> out);
}

template <std::size_t N>
std::array<const json::Value*, N> get_each(const json::Value& obj, const KeySet<N>& keys) {
  std::array<const json::Value*, N> out{};
  internal::find_each(obj, keys.keys, keys.by_length, out);
  return out;
}

// --- Edits -----------------------------------------------------------------

// Replaces the value of an existing key in place, or appends the key.
void set(json::Value& obj, std::string_view key, json::Value value);
// Takes the key out; the object's last key moves into its position.
void remove(json::Value& obj, std::string_view key);
// The value of `key`, after appending it as null when absent.
json::Value& get_or_insert(json::Value& obj, std::string_view key);
// The object under `key`; a value of another type is replaced in place by {}.
json::Value& make_object(json::Value& obj, std::string_view key);
// The same with arrays.
json::Value& make_array(json::Value& obj, std::string_view key);

void set_text(json::Value& obj, std::string_view key, std::string_view text);
// None removes the key.
void set_optional_text(json::Value& obj, std::string_view key,
                       std::optional<std::string_view> text);
// The empty text removes the key.
void set_text_unless_empty(json::Value& obj, std::string_view key, std::string_view text);
void set_i64(json::Value& obj, std::string_view key, std::int64_t n);
void set_u64(json::Value& obj, std::string_view key, std::uint64_t n);
void set_bool(json::Value& obj, std::string_view key, bool b);
// A non-finite value is written as null.
void set_double(json::Value& obj, std::string_view key, double d);
// base64url without padding; none removes the key.
void set_optional_bytes(json::Value& obj, std::string_view key,
                        std::optional<std::span<const std::uint8_t>> bytes);
void set_bytes(json::Value& obj, std::string_view key, std::span<const std::uint8_t> bytes);

// Makes `target` an object holding a copy of `source` (keys, values, order),
// or an empty object when there is no source.
void assign_object(json::Value& target, const PreservedObject& source);

// A deep copy that points into no parsed text: its strings are owned, or
// static for the words the item documents use.
json::Value owned_copy(const json::Value& v);
// An owned copy of the object `obj` without its members named `left_out`.
json::Value owned_copy_except(const json::Value& obj, std::string_view left_out);
// Cuts an array to `n` elements or appends nulls up to `n`.
void array_resize(json::Value& array, std::size_t n);
// Removes element `i`; later elements move down by one.
void array_erase(json::Value& array, std::size_t i);

// Compact JSON text of a document.
std::string to_compact_text(const json::Value& doc);

// --- Array merge -----------------------------------------------------------

namespace internal {
void log_merge_overflow(std::string_view key);
}

// Writes `records` and `preserved` (ascending positions) into the array under
// `key` of `parent`: the array is made exactly as long as both lists, each
// preserved element goes back to its position as far as the records before it
// still exist, and every other slot gets the next record through
// `write_slot(slot, record)`. An empty result removes the key.
template <class Record, class SlotWriter>
void merge_json_array(json::Value& parent, std::string_view key, const std::vector<Record>& records,
                      const std::vector<PreservedElement>& preserved, SlotWriter&& write_slot) {
  json::Value& array = make_array(parent, key);
  array_resize(array, records.size() + preserved.size());
  std::size_t next_record = 0;
  std::size_t next_preserved = 0;
  std::span<json::Value> slots = array.elements();
  for (std::size_t p = 0; p < slots.size(); ++p) {
    if (next_preserved < preserved.size() && preserved[next_preserved].position <= p) {
      slots[p] = preserved[next_preserved++].value;
    } else if (next_record < records.size()) {
      write_slot(slots[p], records[next_record++]);
    } else if (next_preserved < preserved.size()) {
      slots[p] = preserved[next_preserved++].value;
    } else {
      internal::log_merge_overflow(key);
      break;
    }
  }
  if (array.size() == 0) remove(parent, key);
}

}  // namespace qv::model_item
