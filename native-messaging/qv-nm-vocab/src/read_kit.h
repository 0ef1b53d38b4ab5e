// Internal: the reading rules that every record of the vocabulary shares, over a
// buffered value. One reader serves both the in-place and the consuming callers;
// the only difference between them, the empty object accepted under a variant
// name given as a single-member object, is the `Form` passed down.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qv/json/error.h"
#include "qv/json/value.h"
#include "qv/nm/read.h"
#include "qv/shared_string.h"

namespace qv::nm::kit {

using json::Error;
using json::Value;
template <class T>
using R = json::Result<T>;
using Names = std::span<const std::string_view>;

using Form = ReadForm;

Error invalid_type(const Value& v, std::string_view expected);
Error invalid_value(const Value& v, std::string_view expected);
Error integer_conversion_error();  // "Integer type conversion fail"

// Scalars.
R<std::string> read_string(const Value& v);
R<SharedString> read_shared_str(const Value& v);
R<bool> read_bool(const Value& v);
R<std::uint32_t> read_u32(const Value& v);
R<std::uint64_t> read_u64(const Value& v);
R<std::int64_t> read_i64(const Value& v);
// 0..2^53-1 (the browser-safe range).
R<std::uint64_t> read_js_safe_uint(const Value& v);
// -(2^53-1)..2^53-1.
R<std::int64_t> read_js_safe_int(const Value& v);
R<std::vector<std::string>> read_string_list(const Value& v);
// A base64url text (trailing "=" ignored) decoded to bytes, "not a base64url string".
R<std::string> read_base64url_bytes(const Value& v);
// An object of texts; a repeated name keeps its last value.
R<std::unordered_map<std::string, std::string>> read_string_map(const Value& v);
// The content of a variant without payload: null only.
json::Status read_unit_content(const Value& v, std::string_view expecting);

// Optional: null reads as absent, any other value goes to `read`.
template <class F>
auto read_opt(const Value& v, F&& read) -> R<std::optional<typename decltype(read(v))::value_type>> {
  using T = typename decltype(read(v))::value_type;
  if (v.is_null()) return std::optional<T>();
  auto r = read(v);
  if (!r) return tl::make_unexpected(std::move(r).error());
  return std::optional<T>(std::move(*r));
}

// A list of records: every element by `read`; the first failure fails the list.
template <class F>
auto read_list(const Value& v, F&& read) -> R<std::vector<typename decltype(read(v))::value_type>> {
  using T = typename decltype(read(v))::value_type;
  if (!v.is_array()) return tl::make_unexpected(invalid_type(v, "a sequence"));
  std::vector<T> out;
  out.reserve(v.size());
  for (const Value& e : v.elements()) {
    auto r = read(e);
    if (!r) return tl::make_unexpected(std::move(r).error());
    out.push_back(std::move(*r));
  }
  return out;
}

// Index of `name` in `names`, or the unknown-variant error.
R<std::size_t> match_name(std::string_view name, Names names);

// A bare name: a string, or an object whose single member is the name with the
// value null (and, in the consuming form, an empty object).
R<std::size_t> read_bare_name(const Value& v, Form form, Names names);
// The first element of the array form of a tagged value: a name, or an index.
R<std::size_t> read_variant_id(const Value& v, Names names);

// A non-owning reference to a callable, valid while the callable lives (the
// readers only call it during the call they were given it in).
template <class Sig>
class FnRef;
template <class Ret, class... Args>
class FnRef<Ret(Args...)> {
 public:
  template <class F>
  FnRef(F&& f)  // NOLINT: implicit by design
      : obj_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* o, Args... a) -> Ret {
          return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(a)...);
        }) {}
  Ret operator()(Args... a) const { return call_(obj_, std::forward<Args>(a)...); }

 private:
  void* obj_;
  Ret (*call_)(void*, Args...);
};

// Reads the payload of variant `index`; `content` is null when the content key was
// absent. The Form is the one the payload must be read in.
using ContentReader = FnRef<json::Status(std::size_t index, const Value* content, Form form)>;

struct TaggedShape {
  Names names;
  std::string_view expecting;  // "adjacently tagged enum X"
  std::string_view tag_key = "type";
  std::string_view content_key = "content";
};

// An adjacently tagged value in the object form (either order, other members
// skipped, duplicate tag/content refused) or the array form [tag, content].
json::Status read_tagged(const Value& v, Form form, const TaggedShape& shape,
                         const ContentReader& content);

// A record: `fields` in declaration order. `required` flags the fields that must be
// given; `min_array` is the shortest array form accepted (fields past it take their
// defaults). `read_field(i, value)` reads field i. Object form: unknown keys
// skipped, a known key twice is a duplicate; `object_only` refuses arrays.
struct RecordShape {
  std::string_view name;  // "struct X" / "struct variant E::V"
  Names fields;
  std::uint64_t required = 0;  // bit i: field i required
  std::size_t min_array = SIZE_MAX;  // SIZE_MAX: all fields
  bool object_only = false;
};
using FieldReader = FnRef<json::Status(std::size_t index, const Value& value)>;
json::Status read_record(const Value& v, const RecordShape& shape, const FieldReader& read_field);

// Wraps a Result-returning read into a Status that stores the value in `out`.
template <class T, class F>
json::Status into(T& out, F&& read) {
  auto r = read();
  if (!r) return tl::make_unexpected(std::move(r).error());
  out = std::move(*r);
  return {};
}

constexpr std::uint64_t bits(std::initializer_list<int> positions) {
  std::uint64_t b = 0;
  for (int p : positions) b |= std::uint64_t{1} << p;
  return b;
}

}  // namespace qv::nm::kit

namespace qv::nm::kit {

// Stores the value of `r` in `out`, or passes its error on.
template <class T, class U>
json::Status set(T& out, R<U>&& r) {
  if (!r) return tl::make_unexpected(std::move(r).error());
  out = std::move(*r);
  return {};
}

template <class T>
R<T> fail(Error e) {
  return tl::make_unexpected(std::move(e));
}

// Where raw payloads are cut from: the parsed document and its text.
struct RawSource {
  const Value* root = nullptr;
  std::string_view body;
};

}  // namespace qv::nm::kit
