#include "qv/json/value.h"

#include "qv/text.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <charconv>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>
#include <vector>


#include "qv/json/writer.h"
#include "qv/secret.h"

namespace qv::json {

// ---- Text -------------------------------------------------------------

Text Text::borrowed(std::string_view s) {
  Text t;
  t.data_ = s.data();
  t.size_ = static_cast<uint32_t>(s.size());
  return t;
}

Text Text::owned(std::string_view s) {
  Text t;
  if (s.empty()) return t;
  char* p = new char[s.size()];
  std::memcpy(p, s.data(), s.size());
  t.data_ = p;
  t.size_ = static_cast<uint32_t>(s.size());
  t.owned_ = 1;
  return t;
}

void Text::release() noexcept {
  secure_wipe(const_cast<char*>(data_), size_);
  delete[] data_;
}

Text::Text(const Text& o) {
  if (o.owned_) {
    *this = owned(o.view());
  } else {
    data_ = o.data_;
    size_ = o.size_;
  }
}

// ---- Value construction -----------------------------------------------

Value Value::boolean(bool b) {
  Value v;
  v.kind_ = Kind::kBool;
  v.u_.b = b;
  return v;
}
Value Value::u64(uint64_t n) {
  Value v;
  v.kind_ = Kind::kU64;
  v.u_.u = n;
  return v;
}
Value Value::i64(int64_t n) {
  if (n >= 0) return u64(static_cast<uint64_t>(n));
  Value v;
  v.kind_ = Kind::kI64;
  v.u_.i = n;
  return v;
}
Value Value::f64(double d) {
  Value v;
  v.kind_ = Kind::kF64;
  v.u_.d = d;
  return v;
}
Value Value::adopt_text(Text t) {
  Value v;
  v.kind_ = Kind::kString;
  v.u_.s = Str{t.data_, t.size_, t.owned_};
  t.data_ = nullptr;
  t.size_ = 0;
  t.owned_ = 0;
  return v;
}
Value Value::string(std::string_view s) { return adopt_text(Text::owned(s)); }
Value Value::borrowed(std::string_view s) { return adopt_text(Text::borrowed(s)); }
Value Value::array() {
  Value v;
  v.kind_ = Kind::kArray;
  v.u_.a = Arr{nullptr, 0, 0};
  return v;
}
Value Value::object() {
  Value v;
  v.kind_ = Kind::kObject;
  v.u_.o = Obj{nullptr, 0, 0};
  return v;
}
Value Value::adopt_array(Value* data, uint32_t n) {
  Value v;
  v.kind_ = Kind::kArray;
  v.u_.a = Arr{data, n, n};
  return v;
}
Value Value::adopt_object(Member* data, uint32_t n) {
  Value v;
  v.kind_ = Kind::kObject;
  v.u_.o = Obj{data, n, n};
  return v;
}
Value Value::adopt_array(Value* data, uint32_t n, uint32_t cap) {
  Value v = adopt_array(data, n);
  v.u_.a.cap = cap;
  return v;
}
Value Value::adopt_object(Member* data, uint32_t n, uint32_t cap) {
  Value v = adopt_object(data, n);
  v.u_.o.cap = cap;
  return v;
}

// Element storage is raw memory with placement-constructed elements, so a
// container costs one allocation of exactly its capacity.
namespace {
template <class T>
T* allocate(uint32_t n) {
  return static_cast<T*>(::operator new(sizeof(T) * n));
}
// Freed storage is wiped: a moved-from element still holds the bytes of
// numbers and the addresses of borrowed text.
template <class T>
void free_storage(T* p, uint32_t cap) {
  secure_wipe(p, sizeof(T) * cap);
  ::operator delete(p);
}
template <class T>
void release(T* p, uint32_t n, uint32_t cap) {
  for (uint32_t i = 0; i < n; ++i) p[i].~T();
  free_storage(p, cap);
}
template <class T>
T* grow(T* p, uint32_t n, uint32_t cap, uint32_t new_cap) {
  T* q = allocate<T>(new_cap);
  for (uint32_t i = 0; i < n; ++i) {
    new (&q[i]) T(std::move(p[i]));
    p[i].~T();
  }
  if (p) free_storage(p, cap);
  return q;
}
}  // namespace

void Value::destroy() {
  switch (kind_) {
    case Kind::kString:
      if (u_.s.owned) {
        secure_wipe(const_cast<char*>(u_.s.p), u_.s.n);
        delete[] u_.s.p;
      }
      break;
    case Kind::kArray:
      if (u_.a.p) release(u_.a.p, u_.a.n, u_.a.cap);
      break;
    case Kind::kObject:
      if (u_.o.p) release(u_.o.p, u_.o.n, u_.o.cap);
      break;
    default:
      break;
  }
  kind_ = Kind::kNull;
}

Value::Value(const Value& o) : kind_(o.kind_), src_n_(o.src_n_), u_(o.u_), src_p_(o.src_p_) {
  switch (kind_) {
    case Kind::kString:
      if (o.u_.s.owned) {
        kind_ = Kind::kNull;
        *this = string(o.as_string());
      }
      break;
    case Kind::kArray: {
      uint32_t n = o.u_.a.n;
      Value* p = n ? allocate<Value>(n) : nullptr;
      for (uint32_t i = 0; i < n; ++i) new (&p[i]) Value(o.u_.a.p[i]);
      u_.a = Arr{p, n, n};
      break;
    }
    case Kind::kObject: {
      uint32_t n = o.u_.o.n;
      Member* p = n ? allocate<Member>(n) : nullptr;
      for (uint32_t i = 0; i < n; ++i) new (&p[i]) Member(o.u_.o.p[i]);
      u_.o = Obj{p, n, n};
      break;
    }
    default:
      break;
  }
}

Value& Value::operator=(const Value& o) {
  if (this != &o) {
    Value copy(o);
    *this = std::move(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& o) noexcept {
  if (this != &o) {
    if (kind_ >= Kind::kString) destroy();
    kind_ = o.kind_;
    u_ = o.u_;
    src_p_ = o.src_p_;
    src_n_ = o.src_n_;
    o.kind_ = Kind::kNull;
  }
  return *this;
}

// ---- accessors ---------------------------------------------------------

bool Value::as_bool() const {
  assert(kind_ == Kind::kBool);
  return u_.b;
}
uint64_t Value::as_u64() const {
  assert(kind_ == Kind::kU64);
  return u_.u;
}
int64_t Value::as_i64() const {
  assert(kind_ == Kind::kI64 || kind_ == Kind::kU64);
  return u_.i;
}
double Value::as_f64() const {
  assert(kind_ == Kind::kF64);
  return u_.d;
}
std::string_view Value::as_string() const {
  assert(kind_ == Kind::kString);
  return {u_.s.p, u_.s.n};
}
bool Value::is_borrowed_string() const { return kind_ == Kind::kString && !u_.s.owned; }
std::string Value::take_string() {
  assert(kind_ == Kind::kString);
  std::string s(as_string());
  destroy();
  return s;
}

size_t Value::size() const {
  if (kind_ == Kind::kArray) return u_.a.n;
  if (kind_ == Kind::kObject) return u_.o.n;
  return 0;
}
std::span<Value> Value::elements() {
  assert(kind_ == Kind::kArray);
  return {u_.a.p, u_.a.n};
}
std::span<const Value> Value::elements() const {
  assert(kind_ == Kind::kArray);
  return {u_.a.p, u_.a.n};
}
void Value::reserve(size_t n) {
  if (kind_ == Kind::kArray && n > u_.a.cap) {
    u_.a.p = grow(u_.a.p, u_.a.n, u_.a.cap, static_cast<uint32_t>(n));
    u_.a.cap = static_cast<uint32_t>(n);
  } else if (kind_ == Kind::kObject && n > u_.o.cap) {
    u_.o.p = grow(u_.o.p, u_.o.n, u_.o.cap, static_cast<uint32_t>(n));
    u_.o.cap = static_cast<uint32_t>(n);
  }
}
void Value::push_back(Value v) {
  assert(kind_ == Kind::kArray);
  if (u_.a.n == u_.a.cap) reserve(u_.a.cap ? u_.a.cap * 2 : 4);
  new (&u_.a.p[u_.a.n++]) Value(std::move(v));
}
std::span<Member> Value::members() {
  assert(kind_ == Kind::kObject);
  return {u_.o.p, u_.o.n};
}
std::span<const Member> Value::members() const {
  assert(kind_ == Kind::kObject);
  return {u_.o.p, u_.o.n};
}
void Value::append(Text key, Value v) {
  assert(kind_ == Kind::kObject);
  if (u_.o.n == u_.o.cap) reserve(u_.o.cap ? u_.o.cap * 2 : 4);
  new (&u_.o.p[u_.o.n++]) Member{std::move(key), std::move(v)};
}
void Value::append(std::string_view key, Value v) { append(Text::owned(key), std::move(v)); }
std::optional<Value> Value::insert(std::string_view key, Value v) {
  if (Value* old = find(key)) {
    Value prev = std::move(*old);
    *old = std::move(v);
    return prev;
  }
  append(key, std::move(v));
  return std::nullopt;
}
const Value* Value::find(std::string_view key) const {
  if (kind_ != Kind::kObject) return nullptr;
  for (const Member& m : members())
    if (m.key() == key) return &m.value;
  return nullptr;
}
Value* Value::find(std::string_view key) {
  return const_cast<Value*>(std::as_const(*this).find(key));
}

void Value::merge_repeated_keys() {
  if (kind_ == Kind::kArray) {
    for (Value& e : elements()) e.merge_repeated_keys();
    return;
  }
  if (kind_ != Kind::kObject) return;
  std::span<Member> ms = members();
  for (Member& m : ms) m.value.merge_repeated_keys();
  // Repeats are found by sorting member positions by key (stable, so equal
  // keys stay in input order): n log n on any input, no hash to attack.
  std::vector<uint32_t> order(ms.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return ms[a].key() < ms[b].key(); });
  // For each first occurrence, the position whose value it takes; others are dropped.
  constexpr uint32_t kDropped = UINT32_MAX;
  std::vector<uint32_t> take(ms.size(), kDropped);
  bool repeated = false;
  for (size_t g = 0; g < order.size();) {
    size_t end = g + 1;
    while (end < order.size() && ms[order[end]].key() == ms[order[g]].key()) ++end;
    take[order[g]] = order[end - 1];
    repeated = repeated || end - g > 1;
    g = end;
  }
  if (!repeated) return;
  Value merged = object();
  merged.reserve(ms.size());
  for (uint32_t i = 0; i < ms.size(); ++i) {
    if (take[i] == kDropped) continue;
    merged.append(std::move(ms[i].key_text), std::move(ms[take[i]].value));
  }
  *this = std::move(merged);
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Kind::kNull:
      return true;
    case Kind::kBool:
      return a.u_.b == b.u_.b;
    case Kind::kU64:
    case Kind::kI64:
      return a.u_.u == b.u_.u;
    case Kind::kF64:
      return a.u_.d == b.u_.d && std::signbit(a.u_.d) == std::signbit(b.u_.d);
    case Kind::kString:
      return a.as_string() == b.as_string();
    case Kind::kArray: {
      auto x = a.elements(), y = b.elements();
      return std::equal(x.begin(), x.end(), y.begin(), y.end());
    }
    case Kind::kObject: {
      auto x = a.members(), y = b.members();
      return std::equal(x.begin(), x.end(), y.begin(), y.end());
    }
  }
  return false;
}

// ---- descriptions ------------------------------------------------------

std::string format_float(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  // buf = [-]D[.DDD]e(+|-)XX
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  std::string out;
  if (s.front() == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  size_t e = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e))
    if (c != '.') digits += c;
  int exp10 = 0;
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exp10);
  if (d == 0) {
    out += "0.0";
    return out;
  }
  // value = 0.digits * 10^kk
  int length = static_cast<int>(digits.size());
  int kk = exp10 + 1;
  if (kk >= length && kk <= 16) {
    out += digits;
    out.append(static_cast<size_t>(kk - length), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

namespace {
// Decodes one UTF-8 sequence; the input is valid UTF-8.
char32_t decode(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  char32_t cp = c & (0x3F >> (len - 1));
  for (int k = 1; k < len && i + k < s.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += static_cast<size_t>(len);
  return cp;
}

}  // namespace

namespace {
thread_local std::size_t t_quote_limit = SIZE_MAX;
}  // namespace

BoundedQuotes::BoundedQuotes(std::size_t limit) : saved_(t_quote_limit) {
  t_quote_limit = std::min(limit, saved_);
}
BoundedQuotes::~BoundedQuotes() { t_quote_limit = saved_; }
std::size_t BoundedQuotes::current() { return t_quote_limit; }

std::string describe_string(std::string_view s) {
  std::string out = "string \"";
  const std::size_t limit = BoundedQuotes::current();
  for (size_t i = 0; i < s.size();) {
    if (i >= limit) {
      out += "...";
      break;
    }
    size_t start = i;
    char32_t c = decode(s, i);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case 0:
        out += "\\0";
        continue;
      default:
        break;
    }
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c >= 0x80 && qv::unicode_printable(c)) {
      out.append(s.substr(start, i - start));
    } else {
      char buf[16];
      auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint32_t>(c), 16);
      out += "\\u{";
      out.append(buf, r.ptr);
      out += '}';
    }
  }
  out += '"';
  return out;
}

std::string describe(const Value& v) {
  switch (v.kind()) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::kU64:
      return "integer `" + std::to_string(v.as_u64()) + "`";
    case Kind::kI64:
      return "integer `" + std::to_string(v.as_i64()) + "`";
    case Kind::kF64:
      return "floating point `" + format_float(v.as_f64()) + "`";
    case Kind::kString:
      return describe_string(v.as_string());
    case Kind::kArray:
      return "sequence";
    case Kind::kObject:
      return "map";
  }
  return "map";
}

std::ostream& operator<<(std::ostream& os, const Value& v) { return os << to_json(v); }

}  // namespace qv::json
