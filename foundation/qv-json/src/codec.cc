/*
 * Converts JSON to and from basic C++ types: booleans, integers, doubles, strings, whole trees and
 * unit. Reading goes either through a parsed Value tree or straight from the text through a
 * Reader, and writing goes through a Writer. The integer codecs share range-checking templates,
 * which widen first and narrow only after the check, so a failed read leaves the target untouched.
 * The helpers in `internal` bound array reservations and close a container after its contents were
 * read, whether or not that reading succeeded.
 */
#include "qv/json/codec.h"

#include <algorithm>
#include <limits>

namespace qv::json {

namespace internal {

// Limits a reservation to 1 MiB worth of elements, whatever count is asked for: with 24-byte
// elements, at most 1048576 / 24 = 43690. An element size of 0 counts as 1, which keeps the
// division defined.
size_t capped_reserve(size_t n, size_t element_size) {
  constexpr size_t kFirstReservationBytes = 1 << 20;
  return std::min(n, kFirstReservationBytes / std::max<size_t>(element_size, 1));
}

// Takes the lesser of the elements counted ahead and what twice the scanned bytes would hold, plus
// one. With 100 bytes scanned and 40-byte elements the bound is 200 / 40 + 1 = 6, so many tiny
// items in the text cannot reserve far more memory than the text takes.
size_t reserve_ahead(const Reader& r, size_t element_size) {
  const Reader::Ahead ahead = r.scan_elements();
  return std::min(ahead.elements, 2 * ahead.bytes / std::max<size_t>(element_size, 1) + 1);
}

// A failure inside an array read from text gets the position after the
// array's end (skipping whitespace and consuming ']' if it comes next).
Status end_array_after(Reader& r, Status s) {
  if (!s) {
    Error e = std::move(s).error();
    // An error that already has a position keeps it, and the reader is then not moved. Otherwise
    // the result of closing the array is dropped on purpose: the earlier error is the one to
    // report.
    if (!e.has_position()) {
      (void)r.end_array();
      e = r.with_position(std::move(e));
    }
    return Err(std::move(e));
  }
  return r.end_array();
}

// Same rule as end_array_after(), for an object: the closing brace is consumed before the position
// is taken, and a failure to close never replaces the error in `s`.
Status end_object_after(Reader& r, Status s) {
  if (!s) {
    Error e = std::move(s).error();
    if (!e.has_position()) {
      (void)r.end_object();
      e = r.with_position(std::move(e));
    }
    return Err(std::move(e));
  }
  return r.end_object();
}

}  // namespace internal

namespace {

// Unsigned integers from a tree: negative or too large is an invalid value,
// anything that is not an integer an invalid type.
template <class U>
Status read_unsigned(const Value& v, U& out, std::string_view expected) {
  if (v.is_u64() && v.as_u64() <= std::numeric_limits<U>::max()) {
    out = static_cast<U>(v.as_u64());
    return {};
  }
  if (v.is_integer()) return Err(invalid_value(describe(v), expected));
  return Err(invalid_type(describe(v), expected));
}

// The two branches split by how the tree holds the number. The i64 branch tests only the lower
// bound, so it relies on such values being negative; non-negative ones are expected as u64 and
// tested against the maximum. For int32_t, 2147483648 passes neither and ends as an invalid value,
// while 1.5 is an invalid type.
template <class S>
Status read_signed(const Value& v, S& out, std::string_view expected) {
  if (v.is_i64() && v.as_i64() >= std::numeric_limits<S>::min()) {
    out = static_cast<S>(v.as_i64());
    return {};
  }
  if (v.is_u64() && v.as_u64() <= static_cast<uint64_t>(std::numeric_limits<S>::max())) {
    out = static_cast<S>(v.as_u64());
    return {};
  }
  if (v.is_integer()) return Err(invalid_value(describe(v), expected));
  return Err(invalid_type(describe(v), expected));
}

// Reads the full 64 bits, then narrows: 300 for a uint8_t gets through read_u64() and fails here
// against 255. The number is wrapped in a Value so that describe() words the error as it does for
// a tree.
template <class U>
Status read_unsigned(Reader& r, U& out, std::string_view expected) {
  QV_ASSIGN_OR_RETURN(uint64_t n, r.read_u64(expected));
  if (n > std::numeric_limits<U>::max()) {
    return Err(r.with_position(invalid_value(describe(Value::u64(n)), expected)));
  }
  out = static_cast<U>(n);
  return {};
}

template <class S>
Status read_signed(Reader& r, S& out, std::string_view expected) {
  QV_ASSIGN_OR_RETURN(int64_t n, r.read_i64(expected));
  // Unlike the tree's version, both bounds are tested here, as read_i64() delivers either sign in
  // one type.
  if (n < std::numeric_limits<S>::min() || n > std::numeric_limits<S>::max()) {
    return Err(r.with_position(invalid_value(describe(Value::i64(n)), expected)));
  }
  out = static_cast<S>(n);
  return {};
}

}  // namespace

Status Codec<bool>::read(Value& v, Mode, bool& out) {
  if (!v.is_bool()) return Err(invalid_type(describe(v), "a boolean"));
  out = v.as_bool();
  return {};
}
void Codec<bool>::write(Writer& w, const bool& v) { w.boolean(v); }

// The argument type, Value or Reader, picks the read_unsigned() overload. EXPECTED is the type
// name that error messages show.
#define QV_JSON_UNSIGNED_(T, EXPECTED)                                                      \
  Status Codec<T>::read(Value& v, Mode, T& out) { return read_unsigned(v, out, EXPECTED); } \
  Status Codec<T>::read(Reader& r, T& out) { return read_unsigned(r, out, EXPECTED); }      \
  void Codec<T>::write(Writer& w, const T& v) { w.u64(v); }
QV_JSON_UNSIGNED_(uint8_t, "u8")
QV_JSON_UNSIGNED_(uint16_t, "u16")
QV_JSON_UNSIGNED_(uint32_t, "u32")
QV_JSON_UNSIGNED_(uint64_t, "u64")
#undef QV_JSON_UNSIGNED_

#define QV_JSON_SIGNED_(T, EXPECTED)                                                      \
  Status Codec<T>::read(Value& v, Mode, T& out) { return read_signed(v, out, EXPECTED); } \
  Status Codec<T>::read(Reader& r, T& out) { return read_signed(r, out, EXPECTED); }      \
  void Codec<T>::write(Writer& w, const T& v) { w.i64(v); }
QV_JSON_SIGNED_(int32_t, "i32")
QV_JSON_SIGNED_(int64_t, "i64")
#undef QV_JSON_SIGNED_

Status Codec<double>::read(Value& v, Mode, double& out) {
  switch (v.kind()) {
    // Integers are accepted for a double, and above 2^53 they may be rounded: 9007199254740993
    // becomes 9007199254740992.
    case Kind::kU64:
      out = static_cast<double>(v.as_u64());
      return {};
    case Kind::kI64:
      out = static_cast<double>(v.as_i64());
      return {};
    case Kind::kF64:
      out = v.as_f64();
      return {};
    default:
      return Err(invalid_type(describe(v), "f64"));
  }
}
Status Codec<double>::read(Reader& r, double& out) {
  QV_ASSIGN_OR_RETURN(out, r.read_f64("f64"));
  return {};
}
void Codec<double>::write(Writer& w, const double& v) { w.f64(v); }

Status Codec<std::string>::read(Value& v, Mode m, std::string& out) {
  if (!v.is_string()) return Err(invalid_type(describe(v), "a string"));
  // Consuming moves the text out of the tree, so the node must not be read for it afterwards. In
  // place, the tree keeps its text and can be read again as something else.
  if (m == Mode::kConsume) {
    out = v.take_string();
  } else {
    out.assign(v.as_string());
  }
  return {};
}
Status Codec<std::string>::read(Reader& r, std::string& out) {
  QV_ASSIGN_OR_RETURN(std::string_view s, r.read_string("a string"));
  out.assign(s);
  return {};
}
void Codec<std::string>::write(Writer& w, const std::string& v) { w.string(v); }

// The tree wipes the text it held when it is freed, so the value is copied
// into wiped storage in both modes.
Status Codec<SecretString>::read(Value& v, Mode, SecretString& out) {
  if (!v.is_string()) return Err(invalid_type(describe(v), "a string"));
  out = SecretString(v.as_string());
  return {};
}
Status Codec<SecretString>::read(Reader& r, SecretString& out) {
  QV_ASSIGN_OR_RETURN(std::string_view s, r.read_string("a string"));
  out = SecretString(s);
  return {};
}
void Codec<SecretString>::write(Writer& w, const SecretString& v) { w.string(v.view()); }

Status Codec<Text>::read(Value& v, Mode, Text& out) {
  if (!v.is_string()) return Err(invalid_type(describe(v), "a string"));
  // A borrowed string stays borrowed, so `out` is then valid only as long as the text the tree
  // borrowed from.
  out = v.is_borrowed_string() ? Text::borrowed(v.as_string()) : Text::owned(v.as_string());
  return {};
}
void Codec<Text>::write(Writer& w, const Text& v) { w.string(v.view()); }

// Identifiers kept as shared text read like any string.
Status Codec<SharedString>::read(Value& v, Mode, SharedString& out) {
  if (!v.is_string()) return Err(invalid_type(describe(v), "a string"));
  out = SharedString::copy_of(v.as_string());
  return {};
}
Status Codec<SharedString>::read(Reader& r, SharedString& out) {
  QV_ASSIGN_OR_RETURN(std::string_view s, r.read_string("a string"));
  out = SharedString::copy_of(s);
  return {};
}
void Codec<SharedString>::write(Writer& w, const SharedString& v) { w.string(v.view()); }

Status Codec<Value>::read(Value& v, Mode m, Value& out) {
  // Consuming leaves `v` moved from; in place, the whole subtree is copied.
  if (m == Mode::kConsume) {
    out = std::move(v);
  } else {
    out = v;
  }
  return {};
}
Status Codec<Value>::read(Reader& r, Value& out) {
  QV_ASSIGN_OR_RETURN(out, r.read_value());
  return {};
}
void Codec<Value>::write(Writer& w, const Value& v) { w.value(v); }

Status Codec<Unit>::read(Value& v, Mode, Unit&) {
  if (!v.is_null()) return Err(invalid_type(describe(v), "unit"));
  return {};
}
Status Codec<Unit>::read(Reader& r, Unit&) {
  // Another kind of value makes read_null() answer false rather than fail, so the type error is
  // raised here.
  QV_ASSIGN_OR_RETURN(bool null, r.read_null());
  if (!null) return Err(r.invalid_type_here("unit"));
  return {};
}
void Codec<Unit>::write(Writer& w, const Unit&) { w.null(); }

Status Codec<std::string_view>::read(Value& v, Mode, std::string_view& out) {
  // `out` owns nothing: a view of text held by the tree itself would dangle once the tree is
  // freed, so only borrowed strings are accepted.
  if (!v.is_borrowed_string()) return Err(invalid_type(describe(v), "a borrowed string"));
  out = v.as_string();
  return {};
}
Status Codec<std::string_view>::read(Reader& r, std::string_view& out) {
  bool borrowed = false;
  QV_ASSIGN_OR_RETURN(std::string_view s, r.read_string("a borrowed string", &borrowed));
  // The same rule as for the tree: a string the reader does not report as borrowed is refused,
  // even though its characters were read correctly.
  if (!borrowed) return Err(r.with_position(invalid_type(describe_string(s), "a borrowed string")));
  out = s;
  return {};
}
void Codec<std::string_view>::write(Writer& w, const std::string_view& v) { w.string(v); }

namespace {
// 9007199254740991, the end of the range in which a double represents each integer exactly and
// distinctly.
constexpr uint64_t kSafeMax = (uint64_t{1} << 53) - 1;
// Carries no position, even when reading from text; inside an array or object, end_array_after()
// or end_object_after() adds one.
Error conversion_fail() { return Error::data("Integer type conversion fail"); }

Status check_safe_u(uint64_t n, uint64_t& out) {
  if (n > kSafeMax) return Err(conversion_fail());
  out = n;
  return {};
}
Status check_safe_i(int64_t n, int64_t& out) {
  // The limit is made signed before comparing. Against the unsigned constant, -1 would convert to
  // 2^64 - 1 and be refused. The range is symmetric: -9007199254740991 passes and
  // -9007199254740992 fails.
  if (n > static_cast<int64_t>(kSafeMax) || n < -static_cast<int64_t>(kSafeMax)) {
    return Err(conversion_fail());
  }
  out = n;
  return {};
}
}  // namespace

Status SafeU53::read(Value& v, Mode, uint64_t& out) {
  if (v.is_u64()) return check_safe_u(v.as_u64(), out);
  // A signed value fails as out of range for u64, which is a different error from the conversion
  // failure given to an unsigned one above kSafeMax.
  if (v.is_i64()) return Err(invalid_value(describe(v), "u64"));
  return Err(invalid_type(describe(v), "u64"));
}
Status SafeU53::read(Reader& r, uint64_t& out) {
  QV_ASSIGN_OR_RETURN(uint64_t n, r.read_u64("u64"));
  return check_safe_u(n, out);
}
Status SafeI53::read(Value& v, Mode, int64_t& out) {
  if (v.is_i64()) return check_safe_i(v.as_i64(), out);
  if (v.is_u64()) {
    // Must come before the cast: 2^64 - 1 would turn into -1 and pass check_safe_i(). Values from
    // 2^53 up to the int64_t maximum go on and get the conversion failure instead.
    if (v.as_u64() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return Err(invalid_value(describe(v), "i64"));
    }
    return check_safe_i(static_cast<int64_t>(v.as_u64()), out);
  }
  return Err(invalid_type(describe(v), "i64"));
}
Status SafeI53::read(Reader& r, int64_t& out) {
  QV_ASSIGN_OR_RETURN(int64_t n, r.read_i64("i64"));
  return check_safe_i(n, out);
}

}  // namespace qv::json
