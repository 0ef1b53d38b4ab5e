// File: qv/json/codec.h
//
// Typed reading and writing. A `Codec<T>` knows how to read a T from a
// buffered Value (in place or consuming), straight from a Reader, and how to
// write it. Codecs exist for bool, the integer types, double, std::string, Text,
// Value, std::optional<X>, std::vector<X>, and every type described with
// describe.h (records, enumerations).
//
//   auto n = qv::json::from_json<uint32_t>("4294967296");
//   // n.error().to_string() ==
//   //   "invalid value: integer `4294967296`, expected u32 at line 1 column 10"
//   auto ids = qv::json::from_value<std::vector<std::string>>(tree);  // in place
//   auto rec = qv::json::from_value<MyRecord>(std::move(tree));       // consuming
//   std::string out = qv::json::to_json(rec.value());
//
// Modes: in-place reading leaves the tree as it is and copies what it keeps;
// consuming reading moves strings and nested values out of it. Both accept
// the same input and give the same errors, but for one rule: a unit name
// given as {"Name": {}} is accepted only when consuming (content that a
// tagged reader had to hold back is read that way; the tag of a choice
// described with Adjacent::tag_needs_null never takes it).
//
// A qv::SecretString reads a JSON string like std::string does.
//
// Expectation texts of the built-in codecs: "a boolean", "u8", "u16", "u32",
// "u64", "i32", "i64", "f64", "a string", "a sequence"; optional values read
// null as absent.
//
// A codec of your own: a struct with
//   static Status read(Value& v, Mode m, T& out);   // must not modify v in kInPlace
//   static Status read(Reader& r, T& out);          // may use read_buffered()
//   static void write(Writer& w, const T& v);
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qv/json/error.h"
#include "qv/shared_string.h"
#include "qv/json/reader.h"
#include "qv/json/value.h"
#include "qv/json/writer.h"

namespace qv::json {

enum class Mode { kInPlace, kConsume };

template <class T>
struct Codec;

// Hook for describing a type that cannot have a static `json()` member (an
// enum, a std::variant): specialise with `static const auto& get();`.
template <class T>
struct Description;

// The one way to attach a description to a type, kept out of the type's own
// header (model types carry no JSON code). In the vocabulary component's
// header, at global scope:
//   QV_JSON_DECLARE(qv::json::Record, qv::nm::ItemSpecifier);
// and in its *_json.cc:
//   QV_JSON_DEFINE(qv::nm::ItemSpecifier) {
//     return qv::json::Record<qv::nm::ItemSpecifier>("ItemSpecifier")
//         .field("accountUuid", &qv::nm::ItemSpecifier::account_uuid);
//   }
// The engine builds the description on first use and keeps it.
#define QV_JSON_DECLARE(KIND, ...)            \
  template <>                                 \
  struct qv::json::Description<__VA_ARGS__> { \
    using Desc = KIND<__VA_ARGS__>;           \
    static const Desc& get();                 \
    static Desc make();                       \
  }
#define QV_JSON_DEFINE(...)                                                                     \
  const ::qv::json::Description<__VA_ARGS__>::Desc& qv::json::Description<__VA_ARGS__>::get() { \
    static const Desc desc = make();                                                            \
    return desc;                                                                                \
  }                                                                                             \
  ::qv::json::Description<__VA_ARGS__>::Desc qv::json::Description<__VA_ARGS__>::make()

template <class T>
concept HasDescription = requires {
  Description<T>::get();
}
|| requires { T::json(); };

template <class T>
const auto& description_of() {
  if constexpr (requires { Description<T>::get(); }) {
    return Description<T>::get();
  } else {
    return T::json();
  }
}

template <HasDescription T>
struct Codec<T> {
  // Reads exactly as the description does (a codec of its own may not).
  static constexpr bool kByDescription = true;
  static Status read(Value& v, Mode m, T& out) { return description_of<T>().read(v, m, out); }
  static Status read(Reader& r, T& out) { return description_of<T>().read(r, out); }
  static void write(Writer& w, const T& v) { description_of<T>().write(w, v); }
};

// Reads the next value whole into a tree and hands it to `read` (for readers
// that must look ahead). Errors of `read` carry no position. A reader that
// reads as consumed hands the tree over in the consuming mode.
template <class F>
Status read_buffered(Reader& r, Mode m, F&& read) {
  QV_ASSIGN_OR_RETURN(Value v, r.read_value());
  return read(v, r.reads_as_consumed() ? Mode::kConsume : m);
}

// The payload of a variant that carries none (reads and writes null).
using Unit = ::qv::Unit;

#define QV_JSON_SCALAR_CODEC_(T)                  \
  template <>                                     \
  struct Codec<T> {                               \
    static Status read(Value& v, Mode m, T& out); \
    static Status read(Reader& r, T& out);        \
    static void write(Writer& w, const T& v);     \
  }
// Read from text inline: a record has many.
template <>
struct Codec<bool> {
  static Status read(Value& v, Mode m, bool& out);
  [[gnu::always_inline]] static Status read(Reader& r, bool& out) {
    QV_ASSIGN_OR_RETURN(out, r.read_bool("a boolean"));
    return {};
  }
  static void write(Writer& w, const bool& v);
};
QV_JSON_SCALAR_CODEC_(uint8_t);
QV_JSON_SCALAR_CODEC_(uint16_t);
QV_JSON_SCALAR_CODEC_(uint32_t);
QV_JSON_SCALAR_CODEC_(uint64_t);
QV_JSON_SCALAR_CODEC_(int32_t);
QV_JSON_SCALAR_CODEC_(int64_t);
QV_JSON_SCALAR_CODEC_(double);
QV_JSON_SCALAR_CODEC_(std::string);
QV_JSON_SCALAR_CODEC_(SharedString);
// A secret text (a key, a session id): read into wiped storage, no other copy kept.
QV_JSON_SCALAR_CODEC_(SecretString);
// A string borrowed from the input where it has no escapes, else an owned
// copy of its value (the same errors as std::string): no copy of the common
// string, so a Text lives no longer than the text, or the tree's input, it
// was read from. For a record's wire form, turned into what is kept while
// that text is still there.
template <>
struct Codec<Text> {
  static Status read(Value& v, Mode m, Text& out);
  // Inline, as most members of the records read from text are texts.
  [[gnu::always_inline]] static Status read(Reader& r, Text& out) {
    bool borrowed = false;
    QV_ASSIGN_OR_RETURN(std::string_view s, r.read_string("a string", &borrowed));
    out = borrowed ? Text::borrowed(s) : Text::owned(s);
    return {};
  }
  static void write(Writer& w, const Text& v);
};
QV_JSON_SCALAR_CODEC_(Value);
QV_JSON_SCALAR_CODEC_(Unit);
#undef QV_JSON_SCALAR_CODEC_

namespace internal {
// First reservation for a list read from input, capped so that a hostile
// length cannot reserve much before any element is read.
size_t capped_reserve(size_t n, size_t element_size);
// Ends an array or object read from text after `s`; a failure of `s`
// without a position gets the position reached after the closing bracket.
Status end_array_after(Reader& r, Status s);
Status end_object_after(Reader& r, Status s);
// A list read from text grows as usual while small; once its elements take
// this many bytes, the rest of its elements are counted ahead and reserved
// at once, so that the list ends at its size rather than with the old and
// the new block of a reallocation held together.
inline constexpr size_t kCountAheadFromBytes = 4096;
// How many more elements of `element_size` bytes to reserve for the open
// array at `r`: those counted ahead, but never more bytes than twice the
// text they span (a text of many small values that will not read as the
// elements reserves little).
size_t reserve_ahead(const Reader& r, size_t element_size);
}  // namespace internal

// A field codec `C` under an optional or a list:
// .field<OptionalOf<SafeI53>>("pid", &T::pid). The codecs of std::optional<X>
// and std::vector<X> are these over X's own codec.
template <class C>
struct OptionalOf {
  template <class X>
  static Status read(Value& v, Mode m, std::optional<X>& out) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    QV_TRY(C::read(v, m, out.emplace()));
    return {};
  }
  // Inlined into the member's read: most of a record's members are optional.
  template <class X>
  [[gnu::always_inline]] static Status read(Reader& r, std::optional<X>& out) {
    QV_ASSIGN_OR_RETURN(bool null, r.read_null());
    if (null) {
      out.reset();
      return {};
    }
    QV_TRY(C::read(r, out.emplace()));
    return {};
  }
  template <class X>
  static void write(Writer& w, const std::optional<X>& v) {
    if (v) {
      C::write(w, *v);
    } else {
      w.null();
    }
  }
};

template <class C>
struct ListOf {
  template <class X>
  static Status read(Value& v, Mode m, std::vector<X>& out) {
    if (!v.is_array()) return Err(invalid_type(describe(v), "a sequence"));
    out.clear();
    out.reserve(internal::capped_reserve(v.size(), sizeof(X)));
    for (Value& e : v.elements()) QV_TRY(C::read(e, m, out.emplace_back()));
    return {};
  }
  template <class X>
  static Status read(Reader& r, std::vector<X>& out) {
    QV_ASSIGN_OR_RETURN(char c, r.peek_value());
    if (c != '[') return Err(r.invalid_type_here("a sequence"));
    QV_TRY(r.begin_array());
    out.clear();
    Status s = [&]() -> Status {
      bool counted = false;
      for (;;) {
        QV_ASSIGN_OR_RETURN(bool more, r.next_element());
        if (!more) return {};
        if (!counted && out.size() == out.capacity() &&
            out.size() * sizeof(X) >= internal::kCountAheadFromBytes) {
          counted = true;
          out.reserve(out.size() + internal::reserve_ahead(r, sizeof(X)));
        }
        QV_TRY(C::read(r, out.emplace_back()));
      }
    }();
    return internal::end_array_after(r, std::move(s));
  }
  template <class X>
  static void write(Writer& w, const std::vector<X>& v) {
    w.begin_array();
    for (const X& x : v) C::write(w, x);
    w.end_array();
  }
};

// A value kept only when `C` reads it whole: any failure leaves the optional
// empty and is not reported (a best-effort part of a record).
template <class C>
struct OrNone {
  template <class X>
  static Status read(Value& v, Mode m, std::optional<X>& out) {
    X x{};
    if (C::read(v, m, x)) {
      out = std::move(x);
    } else {
      out.reset();
    }
    return {};
  }
  template <class X>
  static Status read(Reader& r, std::optional<X>& out) {
    QV_ASSIGN_OR_RETURN(Value v, r.read_value());
    return read(v, Mode::kConsume, out);
  }
  template <class X>
  static void write(Writer& w, const std::optional<X>& v) {
    OptionalOf<C>::write(w, v);
  }
};

template <class X>
struct Codec<std::optional<X>> : OptionalOf<Codec<X>> {};
template <class X>
struct Codec<std::vector<X>> : ListOf<Codec<X>> {};

// A string that must point into the input (no escapes): "a borrowed string".
template <>
struct Codec<std::string_view> {
  static Status read(Value& v, Mode m, std::string_view& out);
  static Status read(Reader& r, std::string_view& out);
  static void write(Writer& w, const std::string_view& v);
};

// An object read as a map: every value by X's codec, a later repeated key
// replacing the earlier value; anything else "invalid type: ..., expected a
// map".
template <class Map, class X>
struct MapCodec {
  static Status read(Value& v, Mode m, Map& out) {
    if (!v.is_object()) return Err(invalid_type(describe(v), "a map"));
    out.clear();
    if constexpr (requires { out.reserve(size_t{1}); })
      out.reserve(internal::capped_reserve(v.size(), sizeof(X)));
    for (Member& mem : v.members()) {
      X x{};
      QV_TRY(Codec<X>::read(mem.value, m, x));
      out.insert_or_assign(std::string(mem.key()), std::move(x));
    }
    return {};
  }
  static Status read(Reader& r, Map& out) {
    QV_ASSIGN_OR_RETURN(char c, r.peek_value());
    if (c != '{') return Err(r.invalid_type_here("a map"));
    QV_TRY(r.begin_object());
    out.clear();
    Status s = [&]() -> Status {
      for (;;) {
        QV_ASSIGN_OR_RETURN(std::optional<std::string_view> key, r.next_key());
        if (!key) return {};
        std::string k(*key);
        X x{};
        QV_TRY(Codec<X>::read(r, x));
        out.insert_or_assign(std::move(k), std::move(x));
      }
    }();
    return internal::end_object_after(r, std::move(s));
  }
  static void write(Writer& w, const Map& v) {
    w.begin_object();
    for (const auto& [k, x] : v) {
      w.key(k);
      Codec<X>::write(w, x);
    }
    w.end_object();
  }
};

template <class X>
struct Codec<std::map<std::string, X>> : MapCodec<std::map<std::string, X>, X> {};
template <class X, class H, class Eq>
struct Codec<std::unordered_map<std::string, X, H, Eq>>
    : MapCodec<std::unordered_map<std::string, X, H, Eq>, X> {};

// Integers a browser's numbers hold exactly, at most 2^53 - 1 in magnitude.
// Beyond that: "Integer type conversion fail"; otherwise the u64/i64 errors.
// Use as a field codec: .field<SafeU53>("callbackId", &T::callback_id).
struct SafeU53 {
  static Status read(Value& v, Mode m, uint64_t& out);
  static Status read(Reader& r, uint64_t& out);
  static void write(Writer& w, const uint64_t& v) { w.u64(v); }
};
struct SafeI53 {
  static Status read(Value& v, Mode m, int64_t& out);
  static Status read(Reader& r, int64_t& out);
  static void write(Writer& w, const int64_t& v) { w.i64(v); }
};

// ---- entry points ----

// Reads a T from a tree in place; the tree is left as it is.
template <class T>
Result<T> from_value(const Value& v) {
  T out{};
  QV_TRY(Codec<T>::read(const_cast<Value&>(v), Mode::kInPlace, out));
  return out;
}

// Reads a T from a tree, moving strings and values out of it.
template <class T>
Result<T> from_value(Value&& v) {
  T out{};
  QV_TRY(Codec<T>::read(v, Mode::kConsume, out));
  return out;
}

// Reads a T straight from JSON text; only whitespace may follow.
template <class T>
Result<T> from_json(std::string_view text, Reader::Utf8 utf8 = Reader::Utf8::kCheck) {
  Reader r(text, utf8);
  T out{};
  QV_TRY(Codec<T>::read(r, out));
  QV_TRY(r.finish());
  return out;
}

template <class T>
void write_json(Writer& w, const T& v) {
  Codec<T>::write(w, v);
}

template <class T>
requires(!std::is_same_v<T, Value>) std::string to_json(const T& v, Style style = Style::kCompact) {
  std::string out;
  Writer w(out, style);
  Codec<T>::write(w, v);
  return out;
}

}  // namespace qv::json
