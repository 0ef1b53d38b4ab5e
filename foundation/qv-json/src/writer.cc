#include "qv/json/writer.h"

#include <cmath>
#include <cstring>

#include "plain_run.h"

namespace qv::json {

namespace {
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The letter after the backslash of a byte that ends a plain run; 'u' for
// \u00xx.
struct EscapeTable {
  char e[256] = {};
  constexpr EscapeTable() {
    for (int c = 0; c < 0x20; ++c) e[c] = 'u';
    e[static_cast<unsigned char>('\b')] = 'b';
    e[static_cast<unsigned char>('\t')] = 't';
    e[static_cast<unsigned char>('\n')] = 'n';
    e[static_cast<unsigned char>('\f')] = 'f';
    e[static_cast<unsigned char>('\r')] = 'r';
    e[static_cast<unsigned char>('"')] = '"';
    e[static_cast<unsigned char>('\\')] = '\\';
  }
};
constexpr EscapeTable kEscape;
}  // namespace

void write_u64(std::string& out, uint64_t n) {
  char buf[20];
  char* end = buf + sizeof buf;
  char* p = end;
  while (n >= 100) {
    unsigned k = static_cast<unsigned>(n % 100) * 2;
    n /= 100;
    *--p = kDigitPairs[k + 1];
    *--p = kDigitPairs[k];
  }
  if (n >= 10) {
    unsigned k = static_cast<unsigned>(n) * 2;
    *--p = kDigitPairs[k + 1];
    *--p = kDigitPairs[k];
  } else {
    *--p = static_cast<char>('0' + n);
  }
  out.append(p, static_cast<size_t>(end - p));
}

namespace {

// The characters of `s` as a string literal holds them, without its quotes.
// kTwice: those of a literal that holds that literal's text, for a string
// inside a text that is itself written as a string (a backslash and what
// follows it are escaped again). Plain runs are found by the reader's scan
// and copied whole; most strings are one run.
template <bool kTwice>
void append_escaped(std::string& out, std::string_view s) {
  const char* const p = s.data();
  const size_t n = s.size();
  bool unused = false;
  size_t start = 0;
  for (;;) {
    const size_t i = internal::plain_run<false>(p, start, n, unused);
    out.append(p + start, i - start);
    if (i == n) break;
    const unsigned char c = static_cast<unsigned char>(p[i]);
    const char e = kEscape.e[c];
    if (e == 'u') {
      static constexpr char kHex[] = "0123456789abcdef";
      const char u[7] = {'\\', '\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(u + (kTwice ? 0 : 1), kTwice ? 7 : 6);
    } else if (!kTwice) {
      const char two[2] = {'\\', e};
      out.append(two, sizeof two);
    } else if (e == '"' || e == '\\') {
      const char four[4] = {'\\', '\\', '\\', e};
      out.append(four, sizeof four);
    } else {
      const char three[3] = {'\\', '\\', e};
      out.append(three, sizeof three);
    }
    start = i + 1;
  }
}

}  // namespace

void write_escaped(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  append_escaped<false>(out, s);
  out += '"';
}

// A separator, a line break and the indentation of up to 32 levels, taken
// in one append: as they stand, and as they stand in a string.
constexpr std::string_view kBreak =
    ",\n                                                                ";
constexpr std::string_view kBreakInString =
    ",\\n                                                                ";
constexpr size_t kBreakDepth = 32;

// The line break before an entry at `depth`, after a comma when `comma`.
void Writer::newline_indent(size_t depth, bool comma) {
  std::string_view line = in_string_ ? kBreakInString : kBreak;
  if (!comma) line.remove_prefix(1);
  const size_t lead = line.size() - 2 * kBreakDepth;
  if (depth <= kBreakDepth) {
    out_.append(line.data(), lead + depth * 2);
    return;
  }
  out_.append(line.data(), lead);
  out_.append(depth * 2, ' ');
}

// A string or key and then `tail`: its literal, or in a string that literal
// escaped again. A short string without escapes goes out in one append.
void Writer::quoted(std::string_view s, std::string_view tail) {
  constexpr size_t kShort = 64, kTail = 2;  // the longest tail is ": "
  bool unused = false;
  if (s.size() <= kShort && tail.size() <= kTail &&
      internal::plain_run<false>(s.data(), 0, s.size(), unused) == s.size()) {
    char piece[kShort + 2 * 2 + kTail];
    char* at = piece;
    if (in_string_) *at++ = '\\';
    *at++ = '"';
    if (!s.empty()) std::memcpy(at, s.data(), s.size());
    at += s.size();
    if (in_string_) *at++ = '\\';
    *at++ = '"';
    if (!tail.empty()) std::memcpy(at, tail.data(), tail.size());
    at += tail.size();
    out_.append(piece, static_cast<size_t>(at - piece));
    return;
  }
  if (in_string_) {
    out_.append("\\\"", 2);
    append_escaped<true>(out_, s);
    out_.append("\\\"", 2);
  } else {
    write_escaped(out_, s);
  }
  out_.append(tail);
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  const bool comma = has_items_.back();
  has_items_.back() = true;
  if (style_ == Style::kPretty) {
    newline_indent(has_items_.size(), comma);
  } else if (comma) {
    out_ += ',';
  }
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  has_items_.push_back(false);
}

void Writer::end_object() {
  bool items = has_items_.back();
  has_items_.pop_back();
  if (items && style_ == Style::kPretty) newline_indent(has_items_.size(), false);
  out_ += '}';
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  has_items_.push_back(false);
}

void Writer::end_array() {
  {
    bool items = has_items_.back();
    has_items_.pop_back();
    if (items && style_ == Style::kPretty) newline_indent(has_items_.size(), false);
    out_ += ']';
  }
}

void Writer::key(std::string_view k) {
  before_value();
  quoted(k, style_ == Style::kPretty ? std::string_view(": ") : std::string_view(":"));
  after_key_ = true;
}

void Writer::null() {
  before_value();
  out_ += "null";
}
void Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}
void Writer::u64(uint64_t n) {
  before_value();
  write_u64(out_, n);
}
void Writer::i64(int64_t n) {
  before_value();
  if (n < 0) {
    out_ += '-';
    write_u64(out_, 0 - static_cast<uint64_t>(n));
  } else {
    write_u64(out_, static_cast<uint64_t>(n));
  }
}
void Writer::f64(double d) {
  before_value();
  if (!std::isfinite(d)) {
    out_ += "null";
  } else {
    out_ += format_float(d);
  }
}
void Writer::string(std::string_view s) {
  before_value();
  quoted(s, {});
}
void Writer::raw(std::string_view json) {
  before_value();
  if (in_string_) {
    append_escaped<false>(out_, json);
  } else {
    out_ += json;
  }
}
void Writer::escaped_string(std::string_view escaped) {
  before_value();
  if (in_string_) {
    out_.reserve(out_.size() + escaped.size() + 4);
    out_ += "\\\"";
    append_escaped<false>(out_, escaped);
    out_ += "\\\"";
    return;
  }
  out_.reserve(out_.size() + escaped.size() + 2);
  out_ += '"';
  out_ += escaped;
  out_ += '"';
}

void Writer::value(const Value& v) {
  switch (v.kind()) {
    case Kind::kNull:
      null();
      break;
    case Kind::kBool:
      boolean(v.as_bool());
      break;
    case Kind::kU64:
      u64(v.as_u64());
      break;
    case Kind::kI64:
      i64(v.as_i64());
      break;
    case Kind::kF64:
      f64(v.as_f64());
      break;
    case Kind::kString:
      string(v.as_string());
      break;
    case Kind::kArray:
      begin_array();
      for (const Value& e : v.elements()) value(e);
      end_array();
      break;
    case Kind::kObject:
      begin_object();
      for (const Member& m : v.members()) {
        key(m.key());
        value(m.value);
      }
      end_object();
      break;
  }
}

std::string to_json(const Value& v, Style style) {
  std::string out;
  Writer w(out, style);
  w.value(v);
  return out;
}

}  // namespace qv::json
