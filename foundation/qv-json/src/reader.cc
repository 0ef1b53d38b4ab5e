#include "qv/json/reader.h"

#include "qv/secret.h"

#include "qv/text.h"

#include "plain_run.h"
#include "scan.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::json {

namespace {

using internal::is_digit;
using internal::read_short_unsigned;
using internal::same_bytes;

// Double arithmetic rounds each operation once, to double (no wider
// intermediate), as the exact float fast path needs.
constexpr bool kExactFloats = FLT_EVAL_METHOD == 0 && std::numeric_limits<double>::is_iec559;

// Whitespace is rare between tokens: one compare passes the common byte.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// UTF-8 of a code point (at most U+10FFFF) at `q` (room for four bytes);
// returns the end.
char* put_code_point(char* q, uint32_t cp) {
  auto byte = [](uint32_t b) { return static_cast<char>(static_cast<uint8_t>(b)); };
  if (cp < 0x80) {
    *q++ = byte(cp);
  } else if (cp < 0x800) {
    *q++ = byte(0xC0 | (cp >> 6));
    *q++ = byte(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *q++ = byte(0xE0 | (cp >> 12));
    *q++ = byte(0x80 | ((cp >> 6) & 0x3F));
    *q++ = byte(0x80 | (cp & 0x3F));
  } else {
    *q++ = byte(0xF0 | (cp >> 18));
    *q++ = byte(0x80 | ((cp >> 12) & 0x3F));
    *q++ = byte(0x80 | ((cp >> 6) & 0x3F));
    *q++ = byte(0x80 | (cp & 0x3F));
  }
  return q;
}

// UTF-8 of a code point onto the unescaped text.
void append_code_point(SecretBuffer& out, uint32_t cp) {
  char b[4];
  const char* end = put_code_point(b, cp);
  out.append(std::string_view(b, static_cast<size_t>(end - b)));
  secure_wipe(b, sizeof b);
}

// What a two-byte escape stands for, by its second byte; 0 for the others.
struct UnescapeTable {
  char to[256] = {};
  constexpr UnescapeTable() {
    to[static_cast<unsigned char>('"')] = '"';
    to[static_cast<unsigned char>('\\')] = '\\';
    to[static_cast<unsigned char>('/')] = '/';
    to[static_cast<unsigned char>('b')] = '\b';
    to[static_cast<unsigned char>('f')] = '\f';
    to[static_cast<unsigned char>('n')] = '\n';
    to[static_cast<unsigned char>('r')] = '\r';
    to[static_cast<unsigned char>('t')] = '\t';
  }
};
inline constexpr UnescapeTable kUnescape;

// The four hex digits at `p` as a number, or -1.
inline int32_t hex4_at(const char* p) {
  int32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    const int h = hex_value(p[k]);
    if (h < 0) return -1;
    v = (v << 4) | h;
  }
  return v;
}

// The code point of the \u escape at p[i], with the low half of a pair
// for a character past the Basic Multilingual Plane, and i past it; false
// for one the general path reads (or reports), i then anywhere.
[[gnu::always_inline]] inline bool take_u_escape(const char* p, size_t n, size_t& i, uint32_t& cp) {
  if (n - i < 6) return false;
  const int32_t n1 = hex4_at(p + i + 2);
  if (n1 < 0 || (n1 >= 0xDC00 && n1 <= 0xDFFF)) return false;
  cp = static_cast<uint32_t>(n1);
  i += 6;
  if (n1 >= 0xD800 && n1 <= 0xDBFF) {
    if (n - i < 6 || p[i] != '\\' || p[i + 1] != 'u') return false;
    const int32_t n2 = hex4_at(p + i + 2);
    if (n2 < 0xDC00 || n2 > 0xDFFF) return false;
    cp = (((cp - 0xD800) << 10) | static_cast<uint32_t>(n2 - 0xDC00)) + 0x10000;
    i += 6;
  }
  return true;
}

// Unescapes a string's text, from the backslash at p[i] up to its closing
// quote, onto `q` (which ends before `end`): true with `i` at the quote and
// `q` past the text; false, `q` past what was written, for a string that
// does not read so simply (an error, the end of the input) or does not fit.
// An escape's text never decodes to more bytes than it has, but the room is
// checked before each write all the same.
[[gnu::always_inline]] inline bool unescape_onto(const char* const p, const size_t n, size_t& i,
                                                 char*& q, char* const end, bool& non_ascii) {
  auto run = [&](size_t from) {
    const size_t k = i - from;
    if (k > static_cast<size_t>(end - q)) return false;
    if (k != 0) std::memcpy(q, p + from, k);
    q += k;
    return true;
  };
  for (;;) {
    // At a backslash.
    if (n - i < 2 || end - q < 4) return false;
    const char c = p[i + 1];
    if (const char to = kUnescape.to[static_cast<unsigned char>(c)]; to != 0) {
      *q++ = to;
      i += 2;
    } else if (uint32_t cp; c == 'u' && take_u_escape(p, n, i, cp)) {
      q = put_code_point(q, cp);
    } else {
      return false;
    }
    if (i == n) return false;
    // The string often ends, or has another escape, right after one.
    if (p[i] == '"') return true;
    if (p[i] == '\\') continue;
    const size_t from = i;
    i = internal::plain_run<true>(p, i, n, non_ascii);
    if (!run(from) || i == n) return false;
    if (p[i] == '"') return true;
    if (p[i] != '\\') return false;  // a control byte
  }
}

// Whether the first bracket within the 64 bytes after the '{' at p[at] is
// its '}': a hint, blind to strings, that the object is small and flat,
// taken before a try at reading it so (a large object, tried, would be read
// twice in part).
[[gnu::always_inline]] inline bool closes_soon(const char* p, size_t at, size_t n) {
#if defined(__SSE2__)
  if (n - at < 65) return false;
  // '[' and '{', ']' and '}' differ only in the 0x20 bit.
  const __m128i fold = _mm_set1_epi8(0x20);
  for (size_t k = at + 1; k < at + 65; k += 16) {
    const __m128i w = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), fold);
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(w, _mm_set1_epi8('{')), _mm_cmpeq_epi8(w, _mm_set1_epi8('}')))));
    if (hits != 0) return p[k + static_cast<size_t>(std::countr_zero(hits))] == '}';
  }
  return false;
#else
  for (size_t k = at + 1; k < n && k < at + 65; ++k) {
    if (p[k] == '}') return true;
    if (p[k] == '{' || p[k] == '[' || p[k] == ']') return false;
  }
  return false;
#endif
}

// Wipes a few bytes of the stack, inline.
template <size_t N>
[[gnu::always_inline]] inline void wipe_local(char (&b)[N]) {
  std::memset(b, 0, N);
  // The barrier makes the stores observable, so they are not elided as dead.
  __asm__ __volatile__("" : : "r"(b) : "memory");
}

}  // namespace

Reader::Reader(std::string_view input, Utf8 utf8)
    : p_(input.data()), n_(input.size()), check_utf8_(utf8 == Utf8::kCheck), arena_(p_, n_) {}

// Elements moved out of the staging stacks leave their bytes behind: the
// stacks wipe their blocks when they free them.
Reader::~Reader() = default;

// ---- positions ---------------------------------------------------------

Error Reader::error_at(ErrorCode code, size_t index) const {
  uint32_t line = 1;
  size_t line_start = 0;
  for (const char* q = p_; q < p_ + index;) {
    const void* nl = std::memchr(q, '\n', static_cast<size_t>(p_ + index - q));
    if (!nl) break;
    ++line;
    q = static_cast<const char*>(nl) + 1;
    line_start = static_cast<size_t>(q - p_);
  }
  return Error(code, line, static_cast<uint32_t>(index - line_start));
}

Error Reader::error_here(ErrorCode code) const { return error_at(code, i_); }

Error Reader::peek_error(ErrorCode code) const { return error_at(code, i_ < n_ ? i_ + 1 : n_); }

Error Reader::with_position(Error e) const {
  if (!e.has_position() && e.placeable()) {
    Error at = error_here(ErrorCode::kData);
    e.set_position(at.line(), at.column());
  }
  return e;
}

// ---- small steps -------------------------------------------------------

[[gnu::always_inline]] inline void Reader::skip_ws() { i_ = internal::skip_ws_at(p_, i_, n_); }

std::optional<char> Reader::peek() {
  skip_ws();
  if (i_ == n_) return std::nullopt;
  return p_[i_];
}

inline Status Reader::eat_colon_if_pending() {
  if (!colon_pending_) return {};
  colon_pending_ = false;
  skip_ws();
  if (i_ == n_) return Err(peek_error(ErrorCode::kEofWhileParsingObject));
  if (p_[i_] != ':') return Err(peek_error(ErrorCode::kExpectedColon));
  ++i_;
  return {};
}

Result<char> Reader::peek_value_slow() {
  QV_TRY(eat_colon_if_pending());
  skip_ws();
  if (i_ == n_) return Err(peek_error(ErrorCode::kEofWhileParsingValue));
  return p_[i_];
}

Status Reader::parse_ident(const char* rest) {
  for (; *rest; ++rest) {
    if (i_ == n_) return Err(error_here(ErrorCode::kEofWhileParsingValue));
    if (p_[i_++] != *rest) return Err(error_here(ErrorCode::kExpectedSomeIdent));
  }
  return {};
}

Status Reader::finish() {
  skip_ws();
  if (i_ < n_) return Err(peek_error(ErrorCode::kTrailingCharacters));
  return {};
}

// ---- numbers -----------------------------------------------------------

Result<Reader::Number> Reader::parse_number() {
  size_t start = i_;
  bool positive = true;
  if (p_[i_] == '-') {
    positive = false;
    ++i_;
  }
  if (i_ == n_) return Err(error_here(ErrorCode::kEofWhileParsingValue));
  char c = p_[i_++];
  uint64_t sig = 0;
  bool overflow = false;
  size_t digits = 1;  // of the integer part
  if (c == '0') {
    if (i_ < n_ && is_digit(p_[i_])) return Err(peek_error(ErrorCode::kInvalidNumber));
  } else if (c >= '1' && c <= '9') {
    sig = static_cast<uint64_t>(c - '0');
    while (i_ < n_ && is_digit(p_[i_])) {
      uint64_t d = static_cast<uint64_t>(p_[i_] - '0');
      // Nineteen digits always fit; past them each is checked.
      if (digits >= 19 && !overflow && sig > (std::numeric_limits<uint64_t>::max() - d) / 10)
        overflow = true;
      if (!overflow) sig = sig * 10 + d;
      ++digits;
      ++i_;
    }
  } else {
    return Err(error_here(ErrorCode::kInvalidNumber));
  }
  if (i_ < n_ && (p_[i_] == '.' || p_[i_] == 'e' || p_[i_] == 'E')) {
    // The digits are gathered as they are checked: when they fit in 53
    // bits and the decimal exponent is small, the double is one exact
    // operation away (both operands are exact, so the one rounding is
    // correct); any other number is converted from its text.
    constexpr uint64_t kExact = uint64_t{1} << 53;
    uint64_t m = sig;
    size_t kept = digits;  // nineteen digits always fit in m
    int64_t exp10 = 0;
    if (p_[i_] == '.') {
      ++i_;
      const size_t first = i_;
      while (i_ < n_ && is_digit(p_[i_])) {
        if (kept < 19) {
          m = m * 10 + static_cast<uint64_t>(p_[i_] - '0');
          --exp10;
        }
        ++kept;
        ++i_;
      }
      if (i_ == first) {
        return Err(
            peek_error(i_ < n_ ? ErrorCode::kInvalidNumber : ErrorCode::kEofWhileParsingValue));
      }
    }
    if (i_ < n_ && (p_[i_] == 'e' || p_[i_] == 'E')) {
      ++i_;
      bool negative = false;
      if (i_ < n_ && (p_[i_] == '+' || p_[i_] == '-')) negative = p_[i_++] == '-';
      if (i_ == n_) return Err(error_here(ErrorCode::kEofWhileParsingValue));
      if (!is_digit(p_[i_])) {
        ++i_;
        return Err(error_here(ErrorCode::kInvalidNumber));
      }
      int64_t e = 0;
      while (i_ < n_ && is_digit(p_[i_])) {
        if (e < 100000) e = e * 10 + (p_[i_] - '0');
        ++i_;
      }
      exp10 += negative ? -e : e;
    }
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    Number num;
    num.kind = Kind::kF64;
    const bool exact = !overflow && kept <= 19 && m <= kExact;
    if (kExactFloats && exact && exp10 >= -22 && exp10 <= 22) {
      const auto v = static_cast<double>(m);
      const double d = exp10 < 0 ? v / kPow10[-exp10] : v * kPow10[exp10];
      num.d = positive ? d : -d;
      return num;
    }
    QV_ASSIGN_OR_RETURN(num.d, parse_float_tail(positive, start));
    return num;
  }
  Number num;
  if (overflow) {
    QV_ASSIGN_OR_RETURN(double d, parse_float_tail(positive, start));
    num.kind = Kind::kF64;
    num.d = d;
  } else if (positive) {
    num.kind = Kind::kU64;
    num.u = sig;
  } else if (sig == 0 || sig > (uint64_t{1} << 63)) {
    num.kind = Kind::kF64;  // minus zero, or below the signed range
    num.d = -static_cast<double>(sig);
  } else {
    num.kind = Kind::kI64;
    num.i = static_cast<int64_t>(0 - sig);
  }
  return num;
}

// Converts the number text [start, i_) with correct rounding. Magnitudes
// beyond the double range fail; tiny ones become zero.
Result<double> Reader::parse_float_tail(bool positive, size_t start) {
  const char* b = p_ + start;
  const char* e = p_ + i_;
  double d = 0;
  auto r = std::from_chars(b, e, d);
  if (r.ec == std::errc() && r.ptr == e) return d;
  // Out of range: find the decimal order of the first significant digit.
  const char* q = b + (positive ? 0 : 1);
  int64_t order = 0;
  bool seen_point = false, nonzero = false;
  for (; q < e && *q != 'e' && *q != 'E'; ++q) {
    if (*q == '.') {
      seen_point = true;
      continue;
    }
    if (!nonzero) {
      if (*q != '0') {
        nonzero = true;
        if (!seen_point) ++order;
      } else if (seen_point) {
        --order;
      }
    } else if (!seen_point) {
      ++order;
    }
  }
  int64_t exp = 0;
  if (q < e) {
    ++q;
    bool neg = false;
    if (*q == '+' || *q == '-') neg = *q++ == '-';
    for (; q < e; ++q) {
      if (exp < 100000000) exp = exp * 10 + (*q - '0');
    }
    if (neg) exp = -exp;
  }
  if (nonzero && order + exp > 0) return Err(error_here(ErrorCode::kNumberOutOfRange));
  return positive ? 0.0 : -0.0;
}

// ---- strings -----------------------------------------------------------

Status Reader::check_utf8(std::string_view s) const {
  if (check_utf8_ && !qv::is_valid_utf8(s))
    return Err(error_here(ErrorCode::kInvalidUnicodeCodePoint));
  return {};
}

Status Reader::parse_escape() {
  if (i_ == n_) return Err(error_here(ErrorCode::kEofWhileParsingString));
  char c = p_[i_++];
  if (keep_escapes_) {
    // The same checks, with the unescaped text left unbuilt.
    if (c != 'u') {
      if (kUnescape.to[static_cast<unsigned char>(c)] != 0) return {};
      return Err(error_here(ErrorCode::kInvalidEscape));
    }
    const size_t before = scratch_.size();
    QV_TRY(parse_escape_u());
    scratch_.resize(before);
    return {};
  }
  if (const char to = kUnescape.to[static_cast<unsigned char>(c)]; to != 0) {
    scratch_.push_back(to);
    return {};
  }
  if (c == 'u') return parse_escape_u();
  return Err(error_here(ErrorCode::kInvalidEscape));
}

// After "\u": the code point, or the surrogate pair, appended to the scratch text.
Status Reader::parse_escape_u() {
  auto hex4 = [this]() -> Result<uint32_t> {
    if (n_ - i_ < 4) {
      i_ = n_;
      return Err(error_here(ErrorCode::kEofWhileParsingString));
    }
    const int32_t v = hex4_at(p_ + i_);
    i_ += 4;
    if (v < 0) return Err(error_here(ErrorCode::kInvalidEscape));
    return static_cast<uint32_t>(v);
  };
  QV_ASSIGN_OR_RETURN(uint32_t n1, hex4());
  if (n1 >= 0xDC00 && n1 <= 0xDFFF) {
    return Err(error_here(ErrorCode::kLoneLeadingSurrogateInHexEscape));
  }
  if (n1 < 0xD800 || n1 > 0xDBFF) {
    append_code_point(scratch_, n1);
    return {};
  }
  for (char want : {'\\', 'u'}) {
    if (i_ == n_) return Err(error_here(ErrorCode::kEofWhileParsingString));
    if (p_[i_++] != want) return Err(error_here(ErrorCode::kUnexpectedEndOfHexEscape));
  }
  QV_ASSIGN_OR_RETURN(uint32_t n2, hex4());
  if (n2 < 0xDC00 || n2 > 0xDFFF) {
    return Err(error_here(ErrorCode::kLoneLeadingSurrogateInHexEscape));
  }
  append_code_point(scratch_, (((n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  return {};
}

// Advances over plain string content: stops at '"', '\\' or a control
// byte; notes whether a byte above 0x7F was passed (UTF-8 is then checked).
inline void Reader::scan_plain(bool& non_ascii) {
  i_ = internal::plain_run<true>(p_, i_, n_, non_ascii);
}

// The common string, one plain run up to its closing quote, is borrowed.
inline Status Reader::parse_string_raw(std::string_view& out, bool& borrowed) {
  const size_t start = i_;
  bool non_ascii = false;
  scan_plain(non_ascii);
  if (i_ < n_ && p_[i_] == '"') [[likely]] {
    out = std::string_view(p_ + start, i_ - start);
    borrowed = true;
    ++i_;
    if (non_ascii) return check_utf8(out);
    return {};
  }
  return parse_string_rest(start, non_ascii, out, borrowed);
}

// The common case of parse_string_raw(), inlined into the typed steps: plain
// ASCII up to the closing quote, borrowed; its length, the quote consumed.
// npos, with nothing consumed, for parse_string_raw() to take. A length, not
// a view written through a reference: the callers return the view straight
// from registers, rather than reading back in one load what was just stored
// in two (a stalled store forward).
[[gnu::always_inline]] inline size_t Reader::plain_string() {
  const size_t start = i_;
  bool non_ascii = false;
  const size_t end = internal::plain_run<true>(p_, i_, n_, non_ascii);
  if (end == n_ || p_[end] != '"' || non_ascii) return std::string_view::npos;
  i_ = end + 1;
  return end - start;
}

Status Reader::parse_string_rest(size_t start, bool non_ascii, std::string_view& out,
                                 bool& borrowed) {
  bool escaped = false;
  for (;;) {
    if (i_ == n_) return Err(error_here(ErrorCode::kEofWhileParsingString));
    char c = p_[i_];
    if (c == '"') {
      if (!escaped) {
        out = std::string_view(p_ + start, i_ - start);
        borrowed = true;
      } else if (keep_escapes_) {
        // The text as it came. Escapes decode to whole UTF-8 sequences, so
        // it is valid UTF-8 exactly when the string is.
        out = std::string_view(p_ + keep_from_, i_ - keep_from_);
        borrowed = false;
        ++i_;
        if (non_ascii) return check_utf8(out);
        return {};
      } else {
        scratch_.append(std::string_view(p_ + start, i_ - start));
        out = scratch_.view();
        borrowed = false;
      }
      ++i_;
      if (non_ascii) return check_utf8(out);
      return {};
    }
    if (c == '\\') {
      if (!escaped) scratch_.clear();
      escaped = true;
      if (!keep_escapes_) scratch_.append(std::string_view(p_ + start, i_ - start));
      ++i_;
      QV_TRY(parse_escape());
      start = i_;
      scan_plain(non_ascii);
      continue;
    }
    ++i_;
    return Err(error_here(ErrorCode::kControlCharacterWhileParsingString));
  }
}

const char* Reader::unescape_in_arena(size_t start, bool non_ascii, size_t& size) {
  // Room for the plain start and a good deal more; a string that outgrows
  // what is left of the chunk takes the general path.
  size_t room = 0;
  char* const text = arena_.begin_text(i_ - start + 64, n_ - i_, room);
  if (text == nullptr) {
    i_ = start;
    return nullptr;
  }
  // In locals: the text's bytes are written through a char pointer, which
  // may alias any member.
  const char* const p = p_;
  const size_t n = n_;
  size_t i = i_;
  char* q = text;
  char* const end = text + room;
  auto fail = [&]() -> const char* {
    arena_.drop_text(text, static_cast<size_t>(q - text));
    i_ = start;
    return nullptr;
  };
  const size_t plain = i - start;
  if (plain > static_cast<size_t>(end - q)) return fail();
  if (plain != 0) std::memcpy(q, p + start, plain);
  q += plain;
  if (!unescape_onto(p, n, i, q, end, non_ascii)) return fail();
  size = static_cast<size_t>(q - text);
  // Escapes decode to whole UTF-8 sequences: the text is valid exactly
  // when the string is.
  if (check_utf8_ && non_ascii && !qv::is_valid_utf8(std::string_view(text, size))) return fail();
  i_ = i + 1;
  arena_.keep_text(text, size);
  return text;
}

Status Reader::ignore_string() {
  // A skipped string is often the largest member of a message (a relayed
  // payload): its plain runs take the word-wide scan, not a byte at a time.
  bool non_ascii_unused = false;
  for (;;) {
    i_ = internal::plain_run<false>(p_, i_, n_, non_ascii_unused);
    if (i_ == n_) return Err(error_here(ErrorCode::kEofWhileParsingString));
    char c = p_[i_++];
    if (c == '"') return {};
    if (c != '\\') {
      // A skipped string reports a control character before it, not after.
      --i_;
      return Err(error_here(ErrorCode::kControlCharacterWhileParsingString));
    }
    if (i_ == n_) return Err(error_here(ErrorCode::kEofWhileParsingString));
    const char e = p_[i_++];
    if (kUnescape.to[static_cast<unsigned char>(e)] != 0) continue;
    if (e != 'u') return Err(error_here(ErrorCode::kInvalidEscape));
    if (n_ - i_ < 4) {
      i_ = n_;
      return Err(error_here(ErrorCode::kEofWhileParsingString));
    }
    const bool ok = hex4_at(p_ + i_) >= 0;
    i_ += 4;
    if (!ok) return Err(error_here(ErrorCode::kInvalidEscape));
  }
}

// Syntax-only number check of the skipping rules: no range check, and a
// number cut off by the end of the input is "invalid number".
Status Reader::ignore_number() {
  if (p_[i_] == '-') ++i_;
  char c = i_ < n_ ? p_[i_++] : '\0';
  if (c == '0') {
    if (i_ < n_ && is_digit(p_[i_])) return Err(peek_error(ErrorCode::kInvalidNumber));
  } else if (c >= '1' && c <= '9') {
    while (i_ < n_ && is_digit(p_[i_])) ++i_;
  } else {
    return Err(error_here(ErrorCode::kInvalidNumber));
  }
  if (i_ < n_ && p_[i_] == '.') {
    ++i_;
    bool digit = false;
    while (i_ < n_ && is_digit(p_[i_])) {
      ++i_;
      digit = true;
    }
    if (!digit) return Err(peek_error(ErrorCode::kInvalidNumber));
  }
  if (i_ < n_ && (p_[i_] == 'e' || p_[i_] == 'E')) {
    ++i_;
    if (i_ < n_ && (p_[i_] == '+' || p_[i_] == '-')) ++i_;
    char d = i_ < n_ ? p_[i_++] : '\0';
    if (!is_digit(d)) return Err(error_here(ErrorCode::kInvalidNumber));
    while (i_ < n_ && is_digit(p_[i_])) ++i_;
  }
  return {};
}

// ---- skipping ----------------------------------------------------------

Status Reader::skip_value() {
  if (check_skipped_) return check_value();
  QV_TRY(eat_colon_if_pending());
  skip_stack_.clear();
  char enclosing = 0;
  for (;;) {
    skip_ws();
    if (i_ == n_) return Err(peek_error(ErrorCode::kEofWhileParsingValue));
    char frame = 0;
    switch (p_[i_]) {
      case 'n':
        ++i_;
        QV_TRY(parse_ident("ull"));
        break;
      case 't':
        ++i_;
        QV_TRY(parse_ident("rue"));
        break;
      case 'f':
        ++i_;
        QV_TRY(parse_ident("alse"));
        break;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        QV_TRY(ignore_number());
        break;
      case '"':
        ++i_;
        QV_TRY(ignore_string());
        break;
      case '[':
      case '{':
        if (enclosing) skip_stack_.push_back(enclosing);
        enclosing = 0;
        frame = p_[i_++];
        break;
      default:
        return Err(peek_error(ErrorCode::kExpectedSomeValue));
    }
    bool accept_comma;
    if (frame) {
      accept_comma = false;
    } else if (enclosing) {
      frame = enclosing;
      enclosing = 0;
      accept_comma = true;
    } else if (!skip_stack_.empty()) {
      frame = skip_stack_.back();
      skip_stack_.pop_back();
      accept_comma = true;
    } else {
      return {};
    }
    for (;;) {
      skip_ws();
      if (i_ == n_) {
        return Err(peek_error(frame == '[' ? ErrorCode::kEofWhileParsingList
                                           : ErrorCode::kEofWhileParsingObject));
      }
      char c = p_[i_];
      if (c == ',' && accept_comma) {
        ++i_;
        break;
      }
      if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
        ++i_;
        if (skip_stack_.empty()) return {};
        frame = skip_stack_.back();
        skip_stack_.pop_back();
        accept_comma = true;
        continue;
      }
      if (accept_comma) {
        return Err(peek_error(frame == '[' ? ErrorCode::kExpectedListCommaOrEnd
                                           : ErrorCode::kExpectedObjectCommaOrEnd));
      }
      break;
    }
    if (frame == '{') {
      skip_ws();
      if (i_ == n_) return Err(peek_error(ErrorCode::kEofWhileParsingObject));
      if (p_[i_] != '"') return Err(peek_error(ErrorCode::kKeyMustBeAString));
      ++i_;
      QV_TRY(ignore_string());
      skip_ws();
      if (i_ == n_) return Err(peek_error(ErrorCode::kEofWhileParsingObject));
      if (p_[i_] != ':') return Err(peek_error(ErrorCode::kExpectedColon));
      ++i_;
    }
    enclosing = frame;
  }
}

// ---- the tree ----------------------------------------------------------

Result<Value> Reader::read_document() {
  QV_ASSIGN_OR_RETURN(Value v, read_value());
  QV_TRY(finish());
  return v;
}

// What walk() does with what it reads: the tree builder, the checker and the
// checker that reports events all share its syntax rules and positions.
namespace {
// What a closing container is placed in.
enum class Parent { kNone, kArray, kObject };
}  // namespace

struct Reader::TreeSink {
  Reader& r;
  Value v;  // the top-level value
  // A scalar or empty container is made in place where it goes, as the
  // member's value after a key or as the array's next element: one made
  // aside and moved in costs a store-to-load stall on its narrow fields. Only
  // the top-level value is made in `v`.
  enum class Slot : uint8_t { kAside, kMember, kElement };
  Slot slot = Slot::kAside;
  [[gnu::always_inline]] Value* target() {
    const Slot s = slot;
    slot = Slot::kAside;
    if (s == Slot::kAside) return &v;
    if (s == Slot::kMember) return &r.members_.back().value;  // null since key()
    make_room(r.values_);
    return static_cast<Value*>(r.values_.next_slot());
  }
  void null() { new (target()) Value(); }
  // The next value read is an element of the open array.
  void element() { slot = Slot::kElement; }
  void boolean(bool b) { new (target()) Value(Value::boolean(b)); }
  [[gnu::always_inline]] void number(const Number& num) {
    switch (num.kind) {
      case Kind::kU64:
        if (!Value::inline_u64(num.u)) [[unlikely]]
          return boxed(Kind::kU64, num.u);
        new (target()) Value(Value::u64(num.u));
        break;
      case Kind::kI64:
        if (!Value::inline_i64(num.i)) [[unlikely]]
          return boxed(Kind::kI64, static_cast<uint64_t>(num.i));
        new (target()) Value(Value::i64(num.i));
        break;
      default:
        if (!Value::inline_f64(num.d)) [[unlikely]]
          return boxed(Kind::kF64, std::bit_cast<uint64_t>(num.d));
        new (target()) Value(Value::f64(num.d));
        break;
    }
  }
  // A number too large for its Value's word: its box goes into the chunk
  // (one word always has room in one).
  [[gnu::noinline]] void boxed(Kind kind, uint64_t bits) {
    Value* at = target();
    void* p = r.arena_.allocate(8, 1, r.p_, r.n_ - r.i_);
    assert(p != nullptr);
    std::memcpy(p, &bits, sizeof bits);
    new (at) Value(Value::adopt_arena_number(kind, static_cast<const uint64_t*>(p)));
  }
  void string(std::string_view s, bool borrowed) {
    Value* at = target();
    if (borrowed) {
      new (at) Value(Value::borrowed(s));
      return;
    }
    if (s.size() <= Value::kHeldBytes) {
      uint64_t word = 0;
      if (!s.empty()) std::memcpy(&word, s.data(), s.size());
      new (at) Value(Value::adopt_held(word, static_cast<uint32_t>(s.size())));
      return;
    }
    // An unescaped copy goes into the reader's chunk, in whole words so that
    // what is placed after it stays aligned.
    const auto words = static_cast<uint32_t>((s.size() + 7) / 8);
    if (void* p = r.arena_.allocate(8, words, r.p_, r.n_ - r.i_); p != nullptr) {
      if (!s.empty()) std::memcpy(p, s.data(), s.size());
      new (at) Value(
          Value::adopt_arena_string(static_cast<const char*>(p), static_cast<uint32_t>(s.size())));
    } else {
      new (at) Value(Value::string(s));
    }
  }
  // The common strings, read here from after their opening quote: a plain
  // one is borrowed, an escaped one unescaped into its Value when short
  // (held_string()), else straight into the reader's chunk. The place past
  // its closing quote, returned rather than stored so that the walk keeps it
  // in a register; 0, with nothing consumed, for the general path to take.
  [[gnu::always_inline]] size_t quick_string(size_t start) {
    if (const size_t end = internal::short_ascii_run(r.p_, start, r.n_); end != 0) {
      r.i_ = end + 1;
      new (target()) Value(Value::borrowed({r.p_ + start, end - start}));
      return end + 1;
    }
    // A short escaped string often starts with its escape: it needs no scan,
    // and its two-byte escapes are read here, inline.
    if (start != r.n_ && r.p_[start] == '\\') {
      if (const size_t past = held_string<false>(start, false); past != 0) return past;
    }
    bool non_ascii = false;
    const size_t end = internal::plain_run<true>(r.p_, start, r.n_, non_ascii);
    if (end == r.n_) return 0;
    if (r.p_[end] == '"') {
      if (non_ascii && r.check_utf8_ && !qv::is_valid_utf8({r.p_ + start, end - start})) return 0;
      r.i_ = end + 1;
      new (target()) Value(Value::borrowed({r.p_ + start, end - start}));
      return end + 1;
    }
    if (r.p_[end] != '\\') return 0;
    return escaped_string(start, end, non_ascii);
  }
  // The escaped string from `start`, whose plain start ends at a backslash
  // at `end`: kept in its Value when short, else unescaped into the chunk.
  [[gnu::noinline]] size_t escaped_string(size_t start, size_t end, bool non_ascii) {
    if (end - start < Value::kHeldBytes) {
      if (const size_t past = held_string<true>(start, non_ascii); past != 0) return past;
    }
    r.i_ = end;
    size_t size = 0;
    const char* text = r.unescape_in_arena(start, non_ascii, size);
    if (text == nullptr) return 0;
    new (target()) Value(Value::adopt_arena_string(text, static_cast<uint32_t>(size)));
    return r.i_;
  }
  // An escaped string whose text comes to at most Value::kHeldBytes bytes,
  // unescaped a byte at a time into a word, which its Value keeps: it costs
  // neither room in the chunk nor a count in it, nor a store to memory read
  // back whole. From after the opening quote to the place past its closing
  // quote; 0, with nothing consumed, for any other string (the chunk's path
  // or the general one takes it); without kCodePoints, also for one with a
  // \u escape.
  template <bool kCodePoints>
  [[gnu::always_inline]] size_t held_string(size_t start, bool non_ascii) {
    const char* const p = r.p_;
    const size_t n = r.n_;
    uint64_t word = 0;
    uint32_t len = 0;
    auto put = [&](uint32_t byte) {
      const uint32_t at = std::endian::native == std::endian::little ? 8 * len : 56 - 8 * len;
      word |= uint64_t{byte & 0xFF} << at;
      ++len;
    };
    size_t i = start;
    for (;;) {
      if (i == n) return 0;
      const auto c = static_cast<unsigned char>(p[i]);
      if (c == '"') break;
      if (c != '\\') {
        if (c < 0x20 || len == Value::kHeldBytes) return 0;
        if (c >= 0x80) non_ascii = true;
        put(c);
        ++i;
        continue;
      }
      if (n - i < 2) return 0;
      const char e = p[i + 1];
      if (const char to = kUnescape.to[static_cast<unsigned char>(e)]; to != 0) {
        if (len == Value::kHeldBytes) return 0;
        put(static_cast<unsigned char>(to));
        i += 2;
        continue;
      }
      uint32_t cp;
      if (!kCodePoints || e != 'u' || !take_u_escape(p, n, i, cp)) return 0;
      char u[4];
      const auto bytes = static_cast<uint32_t>(put_code_point(u, cp) - u);
      const bool fits = len + bytes <= Value::kHeldBytes;
      if (fits) {
        for (uint32_t k = 0; k < bytes; ++k) put(static_cast<unsigned char>(u[k]));
      }
      wipe_local(u);
      if (!fits) return 0;
    }
    if (non_ascii && r.check_utf8_) {
      // Escapes decode to whole UTF-8 sequences: the text is valid exactly
      // when the string is.
      char b[Value::kHeldBytes];
      std::memcpy(b, &word, sizeof b);
      const bool valid = qv::is_valid_utf8({b, len});
      wipe_local(b);
      if (!valid) return 0;
    }
    r.i_ = i + 1;
    new (target()) Value(Value::adopt_held(word, len));
    return i + 1;
  }
  void empty(bool object, std::string_view source) {
    new (target()) Value(Value::adopt_bare(object, source));
  }
  // `[[]]` or `[{}]` at `open`, inside `around` containers: its one entry
  // placed as close() would place it.
  void single_empty(const char* open, size_t around) {
    Value* at = target();
    const size_t owed = around * (sizeof(internal::ArenaBlock) + sizeof(Value));
    uint32_t offset = 0;
    if (void* e = r.arena_.place_single(open, r.n_ - r.i_, owed, offset); e != nullptr) [[likely]] {
      auto* entry = static_cast<Value*>(e);
      new (entry) Value(Value::adopt_bare(open[1] == '{', {open + 1, 2}));
      new (at) Value(Value::adopt_compact_array(entry, offset));
      return;
    }
    void* q = r.arena_.allocate(sizeof(Value), 1, open, r.n_ - r.i_, owed);
    const bool in_arena = q != nullptr;
    auto* entry = static_cast<Value*>(in_arena ? q : internal::allocate_entries<Value>(1));
    new (entry) Value(Value::adopt_bare(open[1] == '{', {open + 1, 2}));
    if (!in_arena) {
      internal::Block* b = internal::block_of(entry);
      b->src_p = open;
      b->src_n = 4;
    }
    new (at) Value(Value::adopt_array(entry, 1, in_arena));
  }
  // The object whose '{' is at `at`, inside `around` containers, when it
  // has at most Value::kCompactMembers members, each a plain key right
  // before its colon and a value right after it that holds nothing (a plain
  // short string, an unsigned integer that fits the word, a literal), with
  // no whitespace: made where it goes as close() would make it, and the
  // place past its '}' returned. 0, with nothing consumed or made, for any
  // other object, which the general steps then read.
  [[gnu::always_inline]] size_t flat_object(size_t at, size_t around) {
    const char* const p = r.p_;
    const size_t n = r.n_;
    alignas(Member) unsigned char raw[sizeof(Member) * Value::kCompactMembers];
    auto* staged = reinterpret_cast<Member*>(raw);
    uint32_t count = 0;
    size_t i = at + 1;
    for (;;) {
      if (i == n || p[i] != '"' || count == Value::kCompactMembers) return 0;
      const size_t past = internal::plain_string_end(p, i, n);
      if (past == 0 || n - past < 2 || p[past] != ':') return 0;
      const std::string_view key(p + i + 1, past - i - 2);
      if (!internal::word::fits(key.data(), key.size())) return 0;
      i = past + 1;
      Value value;
      if (const char c = p[i]; c == '"') {
        const size_t end = internal::short_ascii_run(p, i + 1, n);
        if (end == 0 || !internal::word::fits(p + i + 1, end - i - 1)) return 0;
        value = Value::borrowed({p + i + 1, end - i - 1});
        i = end + 1;
      } else if (uint64_t u; internal::read_short_unsigned(p, i, n, u)) {
        if (!Value::inline_u64(u)) return 0;
        value = Value::u64(u);
      } else if (c == 't' && literal_at(p, n, i, "true")) {
        value = Value::boolean(true);
      } else if (c == 'f' && literal_at(p, n, i, "false")) {
        value = Value::boolean(false);
      } else if (c != 'n' || !literal_at(p, n, i, "null")) {
        return 0;
      }
      // Nothing staged holds anything: a failure further on leaves nothing
      // to free.
      new (&staged[count++]) Member{Text::borrowed(key), std::move(value)};
      if (i == n) return 0;
      if (p[i] == '}') break;
      if (p[i] != ',') return 0;
      ++i;
    }
    ++i;
    r.i_ = i;
    Value* slot_at = target();
    // Copies of a length known to the compiler: one of a length known only
    // here is a slow string move.
    auto place_at = [&](void* q) __attribute__((always_inline)) {
      switch (count) {
        case 1:
          return std::memcpy(q, raw, sizeof(Member));
        case 2:
          return std::memcpy(q, raw, sizeof(Member) * 2);
        case 3:
          return std::memcpy(q, raw, sizeof(Member) * 3);
        case 4:
          return std::memcpy(q, raw, sizeof(Member) * 4);
        case 5:
          return std::memcpy(q, raw, sizeof(Member) * 5);
        case 6:
          return std::memcpy(q, raw, sizeof(Member) * 6);
        default:
          return std::memcpy(q, raw, sizeof(Member) * 7);
      }
    };
    static_assert(Value::kCompactMembers == 7);
    uint32_t offset = 0;
    if (void* q = r.arena_.allocate_compact(sizeof(Member), count, offset); q != nullptr) {
      place_at(q);
      new (slot_at) Value(Value::adopt_compact_object(static_cast<Member*>(q), count, offset));
      return i;
    }
    const size_t owed = around * (sizeof(internal::ArenaBlock) + sizeof(Value));
    void* q = r.arena_.allocate(sizeof(Member), count, p + at, n - i, owed);
    assert(q != nullptr);  // a few members always fit a chunk
    place_at(q);
    new (slot_at) Value(Value::adopt_object(static_cast<Member*>(q), count, true));
    return i;
  }
  // The flat object at `at`, as flat_object() reads it, and more of them
  // right after bare commas, each placed as the walk's steps would place
  // it: the place past the last one read, or 0 when the first does not
  // read so. With kBroken added when the run ends at a comma and an object
  // that does not read so, which is then the open array's next element:
  // its '{' is after the place and its comma. (A flag in the result, not
  // through a reference: the walk then keeps no local in memory for it.)
  static constexpr size_t kBroken = size_t{1} << 63;
  [[gnu::noinline]] size_t flat_objects(size_t at, size_t around) {
    const char* const p = r.p_;
    const size_t n = r.n_;
    size_t past = 0;  // the last one read
    // One copy of the inlined reader: two would leave its scans outlined.
    for (size_t i = at;; i = past + 1) {
      const size_t next = flat_object(i, around);
      if (next == 0) return past == 0 ? 0 : past | kBroken;
      past = next;
      if (n - past < 2 || p[past] != ',' || p[past + 1] != '{' || !closes_soon(p, past + 1, n))
        return past;
      place(false);
      element();
    }
  }
  size_t open(bool object) {
    slot = Slot::kAside;
    return object ? r.members_.size() : r.values_.size();
  }
  // Before a stack grows past kScanFrom entries, the entries still to come
  // in the open container are counted: a large container is staged in one
  // block of its size, which it then adopts, instead of in doubling blocks
  // (old and new alive at once) and a copy at its end. Smaller stacks just
  // double, which costs less than the count. The count is capped by what the
  // rest of the text could hold, so text that does not read costs no more
  // than text that does.
  static constexpr size_t kScanFrom = 64;
  template <class T>
  [[gnu::always_inline]] void make_room(internal::Staging<T>& stack) {
    if (stack.full()) [[unlikely]]
      grow(stack);
  }
  template <class T>
  [[gnu::noinline]] void grow(internal::Staging<T>& stack) {
    if (stack.size() < kScanFrom) return stack.reserve_more(1);
    const Ahead ahead = r.scan_elements();  // from after this entry's key or value
    const size_t rest = std::min(ahead.elements ? ahead.elements - 1 : 0, ahead.bytes / 2 + 1);
    stack.reserve_more(1 + rest);
  }
  [[gnu::always_inline]] void key(std::string_view k, bool borrowed, size_t) {
    make_room(r.members_);
    auto* m = static_cast<Member*>(r.members_.next_slot());
    new (&m->key_text) Text(borrowed ? Text::borrowed(k) : Text::owned(k));
    new (&m->value) Value();
    r.members_.added();
    slot = Slot::kMember;
  }
  // Every value inside a container was made in its slot: an element is
  // counted once complete.
  void place(bool object) {
    if (!object) r.values_.added();
  }
  // The container of the entries from `base` on, in storage of their size,
  // made in place where it goes (`parent`: the container around it, if any,
  // inside `around` more).
  void close(bool object, size_t base, std::string_view source, Parent parent, size_t around) {
    bool in_arena = false;
    const size_t rest = r.n_ - r.i_;
    // Each container around takes at least a header and one entry.
    const size_t owed = around * (sizeof(internal::ArenaBlock) + sizeof(Value));
    Member* members = nullptr;
    Value* values = nullptr;
    uint32_t n = 0;
    uint32_t compact = 0;
    if (object) {
      n = static_cast<uint32_t>(r.members_.size() - base);
      // A small object whose first key points into the text finds its
      // source from there: it takes no header.
      const bool headless =
          n <= Value::kCompactMembers && r.members_.at(base).key_text.is_borrowed_view();
      members = r.members_.take_from(base, source, r.arena_, rest, owed, in_arena,
                                     headless ? &compact : nullptr);
    } else {
      n = static_cast<uint32_t>(r.values_.size() - base);
      values = r.values_.take_from(base, source, r.arena_, rest, owed, in_arena);
    }
    Value* at = &v;
    if (parent == Parent::kArray) {
      make_room(r.values_);
      at = static_cast<Value*>(r.values_.next_slot());
    } else if (parent == Parent::kObject) {
      at = &r.members_.back().value;  // null since key()
    }
    if (compact != 0) {
      new (at) Value(Value::adopt_compact_object(members, n, compact - 1));
    } else if (object) {
      new (at) Value(Value::adopt_object(members, n, in_arena));
    } else {
      new (at) Value(Value::adopt_array(values, n, in_arena));
    }
  }
};

struct Reader::CheckSink {
  Events* events;
  void scalar(const Value& v) {
    if (events) events->scalar(v);
  }
  void null() { scalar(Value()); }
  void boolean(bool b) { scalar(Value::boolean(b)); }
  void number(const Number& num) {
    if (!events) return;
    switch (num.kind) {
      case Kind::kU64:
        return scalar(Value::u64(num.u));
      case Kind::kI64:
        return scalar(Value::i64(num.i));
      default:
        return scalar(Value::f64(num.d));
    }
  }
  void string(std::string_view s, bool) { scalar(Value::borrowed(s)); }
  size_t quick_string(size_t) { return 0; }
  void element() {}
  void empty(bool object, std::string_view) {
    if (!events) return;
    if (object) {
      events->begin_object();
      events->end_object();
    } else {
      events->begin_array();
      events->end_array();
    }
  }
  size_t open(bool object) {
    if (events) object ? events->begin_object() : events->begin_array();
    return 0;
  }
  static constexpr size_t kBroken = 0;
  size_t flat_objects(size_t, size_t) { return 0; }
  void single_empty(const char* at, size_t) {
    if (!events) return;
    events->begin_array();
    empty(at[1] == '{', {});
    events->end_array();
  }
  void key(std::string_view k, bool, size_t offset) {
    if (events) events->key(k, offset);
  }
  void place(bool) {}
  void close(bool object, size_t, std::string_view, Parent, size_t) {
    if (events) object ? events->end_object() : events->end_array();
  }
};

Result<Value> Reader::read_value() {
  const size_t values_base = values_.size();
  const size_t members_base = members_.size();
  TreeSink sink{*this, Value()};
  if (auto s = walk(sink); !s) {
    values_.shrink_to(values_base);
    members_.shrink_to(members_base);
    return Err(std::move(s).error());
  }
  return std::move(sink.v);
}

Status Reader::check_document(Events* events) {
  CheckSink sink{events};
  QV_TRY(walk(sink));
  return finish();
}

Status Reader::check_value() {
  CheckSink sink{nullptr};
  return walk(sink);
}

template <class Sink>
Status Reader::walk(Sink& sink) {
  QV_TRY(eat_colon_if_pending());
  if (n_ > std::numeric_limits<uint32_t>::max()) return Err(Error::io("input too large"));
  struct Frame {
    bool object;
    char closing;  // its closing bracket
    size_t base;
    size_t start;  // offset of the opening bracket
  };
  // The open containers: fewer than the nesting budget allows.
  Frame frames[kDepthLimit];
  size_t open = 0;
  // The cursor is a local here. The Values and counts stored on the way are
  // words of i_'s own type: kept in the member, it would be read back from
  // memory after each of them, one stalled load after another through every
  // byte of structure. i_ is set before each step that reads it (a sink's
  // room ahead, an error's position, the general paths) and read back after
  // each that moves it.
  const char* const p = p_;
  const size_t n = n_;
  size_t i = i_;
  auto ws = [&]() __attribute__((always_inline)) { i = internal::skip_ws_at(p, i, n); };
  // Errors take the cursor by value: a call that took the local by
  // reference would keep it in memory throughout.
  auto fail_at = [this](size_t at, ErrorCode code) -> Status {
    i_ = at;
    return Err(peek_error(code));
  };
  // Reads a key and its colon; i is at the opening quote.
  // The common key, plain ASCII with its colon right after it, is taken
  // here; false, with nothing consumed, for read_key().
  auto plain_key = [&]() __attribute__((always_inline))->bool {
    const size_t at = i;
    const size_t past = internal::plain_string_end(p, at, n);
    if (past == 0 || past == n || p[past] != ':') return false;
    i = past + 1;
    i_ = i;
    sink.key({p + at + 1, past - at - 2}, true, at);
    return true;
  };
  // The general key, from i_ at its opening quote.
  auto read_key = [this, &sink]() -> Status {
    const size_t at = i_;
    ++i_;
    std::string_view key;
    bool borrowed = false;
    QV_TRY(parse_string_raw(key, borrowed));
    sink.key(key, borrowed, at);
    skip_ws();
    if (i_ == n_) return Err(peek_error(ErrorCode::kEofWhileParsingObject));
    if (p_[i_] != ':') return Err(peek_error(ErrorCode::kExpectedColon));
    ++i_;
    return {};
  };

  // More of one literal right after bare commas in an array, as in
  // [null,null,null], read here as the steps below would take them.
  auto literal_run = [&](std::string_view word, auto&& value) __attribute__((always_inline)) {
    if (open == 0 || frames[open - 1].object) return;
    while (internal::comma_word_at(p, i, n, word)) {
      sink.place(false);
      i += word.size() + 1;
      sink.element();
      i_ = i;
      value();
    }
  };

  for (;;) {
    // A value starts here.
    ws();
    if (i == n) return fail_at(i, ErrorCode::kEofWhileParsingValue);
  // An element whose first byte the steps below have already found.
  at_value:
    char c = p[i];
    switch (c) {
      case 'n':
        if (!literal_at(p, n, i, "null")) {
          i_ = i + 1;
          QV_TRY(parse_ident("ull"));
          i = i_;
        }
        i_ = i;
        sink.null();
        literal_run("null", [&] { sink.null(); });
        break;
      case 't':
        if (!literal_at(p, n, i, "true")) {
          i_ = i + 1;
          QV_TRY(parse_ident("rue"));
          i = i_;
        }
        i_ = i;
        sink.boolean(true);
        literal_run("true", [&] { sink.boolean(true); });
        break;
      case 'f':
        if (!literal_at(p, n, i, "false")) {
          i_ = i + 1;
          QV_TRY(parse_ident("alse"));
          i = i_;
        }
        i_ = i;
        sink.boolean(false);
        literal_run("false", [&] { sink.boolean(false); });
        break;
      case '"': {
        ++i;
        i_ = i;
        if (const size_t past = sink.quick_string(i); past != 0) {
          i = past;
          break;
        }
        i_ = i;
        std::string_view s;
        bool borrowed = false;
        QV_TRY(parse_string_raw(s, borrowed));
        sink.string(s, borrowed);
        i = i_;
        break;
      }
      case '[':
      case '{': {
      open_bracket:
        // An array of one empty container, as each element of [[[]],[{}]]
        // is, is read whole here: it cannot fail once both its levels fit
        // the nesting budget. More of them after bare commas, likewise.
        if (remaining_depth_ > 2 && internal::single_empty_at(p, i, n)) {
          i += 4;
          i_ = i;
          sink.single_empty(p + i - 4, open);
          if (open != 0 && !frames[open - 1].object) {
            while (i != n && p[i] == ',' && internal::single_empty_at(p, i + 1, n)) {
              sink.place(false);
              sink.element();
              i += 5;
              i_ = i;
              sink.single_empty(p + i - 4, open);
            }
          }
          break;
        }
        // A small flat object in compact text, as each record of
        // [{"id":1,"v":"x"},...] is, is read whole when it reads simply.
        // Only an array's elements are tried: a member's object is more
        // often one that does not read so (tried, it is read twice in part).
        if (c == '{' && open != 0 && !frames[open - 1].object && remaining_depth_ > 1 &&
            closes_soon(p, i, n)) {
          // More of them right after bare commas likewise; one that does
          // not read so is left to the steps below, as the element it is.
          if (const size_t past = sink.flat_objects(i, open); past != 0) {
            if ((past & Sink::kBroken) == 0) {
              i = past;
              break;
            }
            i = (past & ~Sink::kBroken) + 1;
            goto general_bracket;
          }
        }
      general_bracket:
        if (--remaining_depth_ == 0) return fail_at(i, ErrorCode::kRecursionLimitExceeded);
        const size_t start = i;
        ++i;
        bool object = c == '{';
        const char closing = static_cast<char>(c + 2);  // ']' and '}' in ASCII
        ws();
        if (i == n) {
          return fail_at(
              i, object ? ErrorCode::kEofWhileParsingObject : ErrorCode::kEofWhileParsingList);
        }
        if (p[i] == closing) {
          ++i;
          ++remaining_depth_;
          i_ = i;
          sink.empty(object, {p + start, i - start});
          // More of them right after bare commas, as in [{},{},{}], are read
          // here as the steps below would take them, at the same depth.
          if (open != 0 && !frames[open - 1].object) {
            while (internal::comma_empty_at(p, i, n)) {
              sink.place(false);
              sink.element();
              object = p[i + 1] == '{';
              i += 3;
              i_ = i;
              sink.empty(object, {p + i - 2, 2});
            }
          }
          break;
        }
        assert(open < std::size(frames));  // the budget above ran out first
        frames[open++] = Frame{object, closing, sink.open(object), start};
        if (object) {
          if (p[i] != '"') return fail_at(i, ErrorCode::kKeyMustBeAString);
          if (!plain_key()) {
            i_ = i;
            QV_TRY(read_key());
            i = i_;
          }
        } else {
          sink.element();
          // A nesting, as in [[[…]]], opens its next level right away.
          if (p[i] == '[') {
            c = '[';
            goto open_bracket;
          }
          goto at_value;
        }
        continue;  // read the first member's value
      }
      default:
        if (Number num; read_short_unsigned(p, i, n, num.u)) {
          num.kind = Kind::kU64;
          i_ = i;
          sink.number(num);
          if (open != 0 && !frames[open - 1].object) {
            // More of them right after a bare comma, as in [1,2,3], are
            // read here: the steps below would take them the same way.
            while (internal::next_short_unsigned(p, i, n, num.u)) {
              sink.place(false);
              sink.element();
              i_ = i;
              sink.number(num);
            }
          }
          break;
        }
        if (c == '-' || is_digit(c)) {
          i_ = i;
          QV_ASSIGN_OR_RETURN(Number num, parse_number());
          i = i_;
          sink.number(num);
          break;
        }
        return fail_at(i, ErrorCode::kExpectedSomeValue);
    }

    // A value is complete: place it and find what comes next.
    for (;;) {
      if (open == 0) {
        i_ = i;
        return {};
      }
      Frame& top = frames[open - 1];
      sink.place(top.object);
      ws();
      if (i == n) {
        return fail_at(
            i, top.object ? ErrorCode::kEofWhileParsingObject : ErrorCode::kEofWhileParsingList);
      }
      char d = p[i];
      if (d == top.closing) {
        ++i;
        ++remaining_depth_;
        const Parent parent = open == 1                 ? Parent::kNone
                              : frames[open - 2].object ? Parent::kObject
                                                        : Parent::kArray;
        i_ = i;
        sink.close(top.object, top.base, {p + top.start, i - top.start}, parent, open - 1);
        --open;
        continue;
      }
      if (d != ',') {
        return fail_at(i, top.object ? ErrorCode::kExpectedObjectCommaOrEnd
                                     : ErrorCode::kExpectedListCommaOrEnd);
      }
      ++i;
      ws();
      if (i == n) return fail_at(i, ErrorCode::kEofWhileParsingValue);
      if (p[i] == top.closing) return fail_at(i, ErrorCode::kTrailingComma);
      if (top.object) {
        if (p[i] != '"') return fail_at(i, ErrorCode::kKeyMustBeAString);
        if (!plain_key()) {
          i_ = i;
          QV_TRY(read_key());
          i = i_;
        }
      } else {
        sink.element();
        goto at_value;
      }
      break;  // read the next member's value
    }
  }
}

// ---- stepwise ----------------------------------------------------------

Status Reader::begin_object() {
  QV_TRY(eat_colon_if_pending());
  skip_ws();
  if (--remaining_depth_ == 0) return Err(peek_error(ErrorCode::kRecursionLimitExceeded));
  ++i_;
  open_container();
  return {};
}

// The open container's flag is first_; those of the containers around it
// wait in first_stack_.
inline void Reader::open_container() {
  if (open_++ > 0) first_stack_.push_back(first_);
  first_ = true;
}

inline void Reader::close_container() {
  if (open_ == 0) return;
  if (--open_ > 0) {
    first_ = first_stack_.back();
    first_stack_.pop_back();
  }
}

Result<std::optional<std::string_view>> Reader::next_key(bool* borrowed) {
  skip_ws();
  if (i_ == n_) return Err(peek_error(ErrorCode::kEofWhileParsingObject));
  char c = p_[i_];
  if (c == '}') return std::optional<std::string_view>();
  if (c == ',' && !first_) {
    ++i_;
    skip_ws();
  } else if (first_) {
    first_ = false;
  } else {
    return Err(peek_error(ErrorCode::kExpectedObjectCommaOrEnd));
  }
  if (i_ == n_) return Err(peek_error(ErrorCode::kEofWhileParsingValue));
  c = p_[i_];
  if (c == '"') {
    ++i_;
    const char* start = p_ + i_;
    if (const size_t n = plain_string(); n != std::string_view::npos) {
      if (borrowed) *borrowed = true;
      colon_pending_ = true;
      return std::optional<std::string_view>(std::string_view(start, n));
    }
    std::string_view key;
    bool b = true;
    QV_TRY(parse_string_raw(key, b));
    if (borrowed) *borrowed = b;
    colon_pending_ = true;
    return std::optional<std::string_view>(key);
  }
  if (c == '}') return Err(peek_error(ErrorCode::kTrailingComma));
  return Err(peek_error(ErrorCode::kKeyMustBeAString));
}

bool Reader::next_key_is(std::string_view key) {
  skip_ws();
  size_t i = i_;
  if (!first_) {
    if (i == n_ || p_[i] != ',') return false;
    ++i;
    i = internal::skip_ws_at(p_, i, n_);
  }
  if (n_ - i < key.size() + 2 || p_[i] != '"' || p_[i + 1 + key.size()] != '"' ||
      !same_bytes(p_ + i + 1, key.data(), key.size()))
    return false;
  i_ = i + key.size() + 2;
  first_ = false;
  colon_pending_ = true;
  return true;
}

bool Reader::next_plain_string_member(std::string_view& key, std::string_view& value) {
  size_t i = i_;
  if (!first_) {
    if (i == n_ || p_[i] != ',') return false;
    ++i;
  }
  if (i == n_ || p_[i] != '"' || colon_pending_) return false;
  bool non_ascii = false;
  const size_t key_end = internal::plain_run<true>(p_, i + 1, n_, non_ascii);
  if (n_ - key_end < 3 || p_[key_end] != '"' || p_[key_end + 1] != ':' || p_[key_end + 2] != '"' ||
      non_ascii)
    return false;
  const size_t value_end = internal::plain_run<true>(p_, key_end + 3, n_, non_ascii);
  if (value_end == n_ || p_[value_end] != '"' || non_ascii) return false;
  key = std::string_view(p_ + i + 1, key_end - i - 1);
  value = std::string_view(p_ + key_end + 3, value_end - key_end - 3);
  i_ = value_end + 1;
  first_ = false;
  return true;
}

Status Reader::end_object() {
  skip_ws();
  if (i_ == n_) return Err(peek_error(ErrorCode::kEofWhileParsingObject));
  char c = p_[i_];
  if (c == '}') {
    ++i_;
    ++remaining_depth_;
    close_container();
    return {};
  }
  if (c == ',') return Err(peek_error(ErrorCode::kTrailingComma));
  return Err(peek_error(ErrorCode::kTrailingCharacters));
}

Status Reader::read_colon() {
  colon_pending_ = true;
  return eat_colon_if_pending();
}

Status Reader::begin_array() {
  QV_TRY(eat_colon_if_pending());
  skip_ws();
  if (--remaining_depth_ == 0) return Err(peek_error(ErrorCode::kRecursionLimitExceeded));
  ++i_;
  open_container();
  return {};
}

Result<bool> Reader::next_element() {
  skip_ws();
  if (i_ == n_) return Err(peek_error(ErrorCode::kEofWhileParsingList));
  char c = p_[i_];
  if (c == ']') return false;
  if (c == ',' && !first_) {
    ++i_;
    skip_ws();
  } else if (first_) {
    first_ = false;
  } else {
    return Err(peek_error(ErrorCode::kExpectedListCommaOrEnd));
  }
  if (i_ == n_) return Err(peek_error(ErrorCode::kEofWhileParsingValue));
  if (p_[i_] == ']') return Err(peek_error(ErrorCode::kTrailingComma));
  return true;
}

namespace {

// The bytes of a 64-byte block that the element count looks at, one bit
// each, each class classed only when asked for: deep inside an element most
// blocks need only their quotes, and a test that they hold no backslash and
// no bracket.
class BlockBytes {
 public:
#if defined(__SSE2__)
  explicit BlockBytes(const char* p) {
    for (int k = 0; k < 4; ++k)
      w_[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
  }
  uint64_t quote() const { return bits(eq('"')); }
  uint64_t backslash() const {
    const Eq e = eq('\\');
    return any(e) ? bits(e) : 0;
  }
  // '[' and '{', ']' and '}' differ only in the 0x20 bit.
  bool has_brackets() const {
    const Eq o = folded_eq('{'), c = folded_eq('}');
    return any({_mm_or_si128(o.v[0], c.v[0]), _mm_or_si128(o.v[1], c.v[1]),
                _mm_or_si128(o.v[2], c.v[2]), _mm_or_si128(o.v[3], c.v[3])});
  }
  uint64_t open() const { return bits(folded_eq('{')); }
  uint64_t close() const { return bits(folded_eq('}')); }
  uint64_t comma() const { return bits(eq(',')); }
  uint64_t space() const {
    const Eq s = eq(' '), l = eq('\n'), t = eq('\t'), r = eq('\r');
    Eq any_space;
    for (int k = 0; k < 4; ++k)
      any_space.v[k] = _mm_or_si128(_mm_or_si128(s.v[k], l.v[k]), _mm_or_si128(t.v[k], r.v[k]));
    return bits(any_space);
  }

 private:
  struct Eq {
    __m128i v[4];
  };
  Eq eq(char c) const {
    const __m128i x = _mm_set1_epi8(c);
    return {{_mm_cmpeq_epi8(w_[0], x), _mm_cmpeq_epi8(w_[1], x), _mm_cmpeq_epi8(w_[2], x),
             _mm_cmpeq_epi8(w_[3], x)}};
  }
  Eq folded_eq(char c) const {
    const __m128i fold = _mm_set1_epi8(0x20), x = _mm_set1_epi8(c);
    Eq e;
    for (int k = 0; k < 4; ++k) e.v[k] = _mm_cmpeq_epi8(_mm_or_si128(w_[k], fold), x);
    return e;
  }
  static bool any(const Eq& e) {
    return _mm_movemask_epi8(
               _mm_or_si128(_mm_or_si128(e.v[0], e.v[1]), _mm_or_si128(e.v[2], e.v[3]))) != 0;
  }
  static uint64_t bits(const Eq& e) {
    uint64_t m = 0;
    for (int k = 0; k < 4; ++k)
      m |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(e.v[k]))) << (16 * k);
    return m;
  }
  __m128i w_[4];
#else
  explicit BlockBytes(const char* p) {
    for (int k = 0; k < 64; ++k) {
      const uint64_t bit = uint64_t{1} << k;
      switch (p[k]) {
        case '"':
          quote_ |= bit;
          break;
        case '\\':
          backslash_ |= bit;
          break;
        case '[':
        case '{':
          open_ |= bit;
          break;
        case ']':
        case '}':
          close_ |= bit;
          break;
        case ',':
          comma_ |= bit;
          break;
        case ' ':
        case '\n':
        case '\t':
        case '\r':
          space_ |= bit;
          break;
        default:
          break;
      }
    }
  }
  uint64_t quote() const { return quote_; }
  uint64_t backslash() const { return backslash_; }
  bool has_brackets() const { return (open_ | close_) != 0; }
  uint64_t open() const { return open_; }
  uint64_t close() const { return close_; }
  uint64_t comma() const { return comma_; }
  uint64_t space() const { return space_; }

 private:
  uint64_t quote_ = 0, backslash_ = 0, open_ = 0, close_ = 0, comma_ = 0, space_ = 0;
#endif
};

// Sixty-four bytes at a time: the quotes that are not escaped mark what is
// inside strings, and only the brackets outside them are walked one by one;
// the commas between them are counted in bulk.
// With `closes`, the containers inside are noted as their ends are met, up to
// its room (from the byte before `from`).
[[gnu::always_inline]] inline Reader::Ahead scan_elements_from(const char* p, size_t from, size_t n,
                                                               Reader::Held::Closes* closes) {
  constexpr size_t kOpenStack = 8;
  size_t opens[kOpenStack];
  size_t i = from;
  size_t depth = 0;
  size_t commas = 0;
  bool content = false;       // something other than whitespace and the array's own commas
  uint64_t escape_carry = 0;  // 1: the block's first byte is escaped
  uint64_t string_carry = 0;  // all ones: the block starts inside a string
  char tail[64];
  while (i < n) {
    const char* block = p + i;
    const size_t have = n - i;
    if (have < 64) {
      // Whitespace after the end: it is neither content nor structure.
      std::memset(tail, ' ', sizeof tail);
      std::memcpy(tail, block, have);
      block = tail;
    }
    const BlockBytes bytes(block);
    const uint64_t backslashes = bytes.backslash();
    // A backslash escapes the byte after it, unless it is escaped itself:
    // the byte after a run of backslashes is escaped when the run is odd.
    // Adding a run's first bit to the run carries it to the byte after, and
    // a run of odd length ends on the other parity than it starts; a run
    // starting on an odd bit that carries out of the block escapes the next
    // block's first byte. No loop per backslash: escaped text, as in
    // ["\n","\n",...], has one every few bytes. (Backslashes themselves are
    // left out of `escaped`: only the quotes' bits are read from it.)
    uint64_t escaped = 0;
    if ((backslashes | escape_carry) != 0) {
      constexpr uint64_t kEven = 0x5555555555555555ull;
      const uint64_t backslash = backslashes & ~escape_carry;
      const uint64_t starts = backslash & ~(backslash << 1);
      const uint64_t after_even = (backslash + (starts & kEven)) & ~backslash;
      uint64_t odd_sum = 0;
      const bool carried = __builtin_add_overflow(backslash, starts & ~kEven, &odd_sum);
      escaped = escape_carry | (after_even & ~kEven) | (odd_sum & ~backslash & kEven);
      escape_carry = carried ? 1 : 0;
    }
    const uint64_t quotes = bytes.quote() & ~escaped;
    const bool has_brackets = bytes.has_brackets();
    if (!has_brackets && depth > 0) {
      // Inside an element with no bracket in sight: only whether the block
      // ends inside a string matters.
      if (__builtin_popcountll(quotes) & 1) string_carry = ~string_carry;
      i += 64;
      continue;
    }
    // Inside strings: an odd number of unescaped quotes up to the byte, its
    // opening quote included, its closing one not.
    uint64_t inside = quotes;
    for (int shift = 1; shift < 64; shift *= 2) inside ^= inside << shift;
    inside ^= string_carry;
    string_carry = static_cast<uint64_t>(static_cast<int64_t>(inside) >> 63);
    const uint64_t raw_close = has_brackets ? bytes.close() : 0;
    // An empty container, "[]" or "{}", changes no depth and holds no comma:
    // its two brackets are passed over with the rest.
    const uint64_t open = has_brackets ? bytes.open() & ~inside : 0;
    const uint64_t close = raw_close & ~inside;
    const uint64_t empty = open & close >> 1;
    // So are those of a container holding only an empty one, as each
    // element of [[[]],[[]],...] is.
    const uint64_t single = open & empty >> 1 & close >> 3;
    uint64_t brackets = (open | close) & ~(empty | empty << 1 | single | single << 3);
    const bool noting = closes && closes->n < Reader::Held::Closes::kMost;
    // Deep inside an element, a block whose brackets cannot close it down to
    // the array's level (nor, while closes are noted, to a depth they note)
    // holds nothing the count needs: only the depth changes. (The element's
    // opening bracket made `content` true.)
    const size_t closing = static_cast<size_t>(__builtin_popcountll(brackets & close));
    if (depth >= (noting ? kOpenStack : 1) + closing) {
      depth = depth + static_cast<size_t>(__builtin_popcountll(brackets & open)) - closing;
      i += 64;
      continue;
    }
    const uint64_t raw_comma = bytes.comma();
    const uint64_t stuff = content ? 0 : ~bytes.space() & ~raw_comma & ~raw_close;
    const uint64_t comma = raw_comma & ~inside;
    // Near the array's own level, brackets that alternate, each opening one
    // closed before the next opens, as those of [{"a":1},{"a":1},...] are,
    // mark what is inside them as quotes do a string's text: no bracket then
    // needs walking. Not while closes are noted: the containers passed over
    // would be neither noted nor known where they open, and a close walked
    // after would be noted with the open of another container, or with none.
    if (depth <= 1 && brackets != 0 && !noting) {
      uint64_t within = brackets;
      for (int shift = 1; shift < 64; shift *= 2) within ^= within << shift;
      within ^= 0 - static_cast<uint64_t>(depth);  // starting inside one
      if ((brackets & ((open & ~within) | (close & within))) == 0) {
        commas += static_cast<size_t>(__builtin_popcountll(comma & ~within));
        content = content || stuff != 0;
        depth = static_cast<size_t>(within >> 63);
        i += 64;
        continue;
      }
    }
    uint64_t own = 0;   // the commas at the array's own level
    uint64_t seen = 0;  // the bytes before the bracket taken last, and it
    while (brackets != 0) {
      const int k = std::countr_zero(brackets);
      const uint64_t bit = uint64_t{1} << k;
      if (depth == 0) own |= comma & (bit - 1) & ~seen;
      if (open & bit) {
        if (closes && depth < kOpenStack) opens[depth] = i + static_cast<size_t>(k);
        ++depth;
      } else if (depth == 0) {
        content = content || (stuff & (bit - 1)) != 0;
        commas += static_cast<size_t>(__builtin_popcountll(own));
        return {commas + (content ? 1 : 0), i + static_cast<size_t>(k) - from};
      } else {
        --depth;
        if (closes && depth < kOpenStack && closes->n < Reader::Held::Closes::kMost) {
          closes->open[closes->n] = opens[depth] - (from - 1);
          closes->close[closes->n] = i + static_cast<size_t>(k) - (from - 1);
          ++closes->n;
        }
      }
      seen = (bit << 1) - 1;
      brackets &= brackets - 1;
    }
    if (depth == 0) own |= comma & ~seen;
    commas += static_cast<size_t>(__builtin_popcountll(own));
    content = content || stuff != 0;
    i += 64;
  }
  return {commas + (content ? 1 : 0), n - from};
}

// The count takes a popcount per block: where the processor has the
// instruction (every x86-64 that runs Windows 11 does), the scan is compiled
// for it and chosen at run time; the library's baseline stays x86-64.
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("popcnt")]] Reader::Ahead scan_elements_popcnt(const char* p, size_t from, size_t n) {
  return scan_elements_from(p, from, n, nullptr);
}
[[gnu::target("popcnt")]] Reader::Ahead scan_closes_popcnt(const char* p, size_t from, size_t n,
                                                           Reader::Held::Closes* closes) {
  return scan_elements_from(p, from, n, closes);
}
#endif

Reader::Ahead scan_closes_baseline(const char* p, size_t from, size_t n,
                                   Reader::Held::Closes* closes) {
  return scan_elements_from(p, from, n, closes);
}

Reader::Ahead scan_elements_baseline(const char* p, size_t from, size_t n) {
  return scan_elements_from(p, from, n, nullptr);
}

}  // namespace

namespace {
Reader::Ahead scan_elements_at(const char* p, size_t from, size_t n) {
#if defined(__x86_64__) || defined(__i386__)
  // Initialised here, as a reader may run before the run-time's constructors.
  static const bool has_popcnt = (__builtin_cpu_init(), __builtin_cpu_supports("popcnt"));
  if (has_popcnt) return scan_elements_popcnt(p, from, n);
#endif
  return scan_elements_baseline(p, from, n);
}
Reader::Ahead scan_closes_at(const char* p, size_t from, size_t n, Reader::Held::Closes* closes) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has_popcnt = (__builtin_cpu_init(), __builtin_cpu_supports("popcnt"));
  if (has_popcnt) return scan_closes_popcnt(p, from, n, closes);
#endif
  return scan_closes_baseline(p, from, n, closes);
}
}  // namespace

Reader::Ahead Reader::scan_elements() const { return scan_elements_at(p_, i_, n_); }

Result<Reader::Held> Reader::hold_value() {
  QV_ASSIGN_OR_RETURN(char c, peek_value());
  Held held{i_, 0, remaining_depth_, true};
  // The value is read again in full, which checks it: one check is enough.
  if (check_skipped_ && (c == '{' || c == '[') && n_ <= std::numeric_limits<uint32_t>::max()) {
    // Inside a held value being read, the pass over it has found this one's end.
    size_t close = n_;
    if (known_closes_) {
      const size_t at = known_base_ + i_;
      for (int k = 0; k < known_closes_->n; ++k) {
        if (known_closes_->open[k] == at) {
          close = known_closes_->close[k] - known_base_;
          held.known = known_closes_;
          held.known_base = at;
          break;
        }
      }
    }
    if (close == n_) close = i_ + 1 + scan_closes_at(p_, i_ + 1, n_, &held.closes).bytes;
    if (close < n_ && p_[close] == (c == '{' ? '}' : ']')) {
      i_ = close + 1;
      held.end = i_;
      held.checked = false;
      return held;
    }
  }
  // A string is passed over to its closing quote: one not escaped, that is
  // after an even run of backslashes.
  if (check_skipped_ && c == '"') {
    for (size_t at = i_ + 1; at < n_;) {
      const void* quote = std::memchr(p_ + at, '"', n_ - at);
      if (!quote) break;
      const size_t q = static_cast<size_t>(static_cast<const char*>(quote) - p_);
      size_t backslashes = 0;
      while (q - backslashes > i_ + 1 && p_[q - backslashes - 1] == '\\') ++backslashes;
      if (backslashes % 2 == 0) {
        i_ = q + 1;
        held.end = i_;
        held.checked = false;
        return held;
      }
      at = q + 1;
    }
  }
  QV_TRY(skip_value());
  held.end = i_;
  return held;
}

void Reader::read_held_in(Reader& from, const Held& held) const {
  if (held.checked) return;
  from.check_skipped_ = true;
  from.remaining_depth_ = held.depth;
  if (held.known) {
    from.known_closes_ = held.known;
    from.known_base_ = held.known_base;
  } else {
    from.known_closes_ = &held.closes;
    from.known_base_ = 0;
  }
}

Status Reader::check_held(const Held& held) const {
  if (held.checked) return {};
  Reader check(input(), check_utf8_ ? Utf8::kCheck : Utf8::kTrusted);
  check.i_ = held.at;
  check.remaining_depth_ = held.depth;
  return check.check_value();
}

Status Reader::end_array() {
  skip_ws();
  if (i_ == n_) return Err(peek_error(ErrorCode::kEofWhileParsingList));
  char c = p_[i_];
  if (c == ']') {
    ++i_;
    ++remaining_depth_;
    close_container();
    return {};
  }
  if (c == ',') {
    ++i_;
    skip_ws();
    if (i_ < n_ && p_[i_] == ']') return Err(peek_error(ErrorCode::kTrailingComma));
  }
  return Err(peek_error(ErrorCode::kTrailingCharacters));
}

// ---- typed scalars -----------------------------------------------------

Error Reader::invalid_type_here(std::string_view expected) {
  skip_ws();
  char c = i_ < n_ ? p_[i_] : '\0';
  std::string found;
  switch (c) {
    case 'n':
      ++i_;
      if (auto s = parse_ident("ull"); !s) return s.error();
      found = "null";
      break;
    case 't':
      ++i_;
      if (auto s = parse_ident("rue"); !s) return s.error();
      found = "boolean `true`";
      break;
    case 'f':
      ++i_;
      if (auto s = parse_ident("alse"); !s) return s.error();
      found = "boolean `false`";
      break;
    case '"': {
      ++i_;
      std::string_view s;
      bool borrowed;
      if (auto st = parse_string_raw(s, borrowed); !st) return st.error();
      found = describe_string(s);
      break;
    }
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default:
      if (c == '-' || is_digit(c)) {
        auto num = parse_number();
        if (!num) return num.error();
        switch (num->kind) {
          case Kind::kU64:
            found = describe(Value::u64(num->u));
            break;
          case Kind::kI64:
            found = describe(Value::i64(num->i));
            break;
          default:
            found = describe(Value::f64(num->d));
            break;
        }
        break;
      }
      return peek_error(ErrorCode::kExpectedSomeValue);
  }
  return with_position(invalid_type(found, expected));
}

Result<std::string_view> Reader::read_string(std::string_view expected, bool* borrowed) {
  QV_ASSIGN_OR_RETURN(char c, peek_value());
  if (c != '"') return Err(invalid_type_here(expected));
  ++i_;
  const char* start = p_ + i_;
  if (const size_t n = plain_string(); n != std::string_view::npos) {
    if (borrowed) *borrowed = true;
    return std::string_view(start, n);
  }
  std::string_view s;
  bool b = true;
  QV_TRY(parse_string_raw(s, b));
  if (borrowed) *borrowed = b;
  return s;
}

Result<std::string_view> Reader::read_string_source(bool& escaped, std::string_view expected) {
  QV_ASSIGN_OR_RETURN(char c, peek_value());
  if (c != '"') return Err(invalid_type_here(expected));
  keep_from_ = ++i_;
  std::string_view s;
  bool borrowed = false;
  keep_escapes_ = true;
  Status st = parse_string_raw(s, borrowed);
  keep_escapes_ = false;
  QV_TRY(std::move(st));
  escaped = !borrowed;
  return s;
}

template <class T>
Result<T> Reader::read_integer(std::string_view expected) {
  static_assert(std::is_same_v<T, uint64_t> || std::is_same_v<T, uint32_t> ||
                std::is_same_v<T, int64_t>);
  QV_ASSIGN_OR_RETURN(char c, peek_value());
  if (c != '-' && !is_digit(c)) return Err(invalid_type_here(expected));
  // Most are short unsigned integers, which need none of the general parser.
  Number num{Kind::kU64, {}};
  if (!read_short_unsigned(p_, i_, n_, num.u)) {
    QV_ASSIGN_OR_RETURN(num, parse_number());
  }
  if (num.kind == Kind::kU64) {
    if (std::in_range<T>(num.u)) return static_cast<T>(num.u);
    return Err(with_position(invalid_value(describe(Value::u64(num.u)), expected)));
  }
  if (num.kind == Kind::kI64) {
    // The parser gives kI64 only to negative numbers.
    if constexpr (std::is_signed_v<T>) return num.i;
    return Err(with_position(invalid_value(describe(Value::i64(num.i)), expected)));
  }
  return Err(with_position(invalid_type(describe(Value::f64(num.d)), expected)));
}

Result<uint64_t> Reader::read_u64(std::string_view expected) {
  return read_integer<uint64_t>(expected);
}

Result<uint32_t> Reader::read_u32(std::string_view expected) {
  return read_integer<uint32_t>(expected);
}

Result<int64_t> Reader::read_i64(std::string_view expected) {
  return read_integer<int64_t>(expected);
}

Result<double> Reader::read_f64(std::string_view expected) {
  QV_ASSIGN_OR_RETURN(char c, peek_value());
  if (c != '-' && !is_digit(c)) return Err(invalid_type_here(expected));
  QV_ASSIGN_OR_RETURN(Number num, parse_number());
  if (num.kind == Kind::kU64) return static_cast<double>(num.u);
  if (num.kind == Kind::kI64) return static_cast<double>(num.i);
  return num.d;
}

Result<bool> Reader::read_bool_slow(std::string_view expected) {
  QV_ASSIGN_OR_RETURN(char c, peek_value());
  if (c == 't') {
    ++i_;
    QV_TRY(parse_ident("rue"));
    return true;
  }
  if (c == 'f') {
    ++i_;
    QV_TRY(parse_ident("alse"));
    return false;
  }
  return Err(invalid_type_here(expected));
}

Result<bool> Reader::read_null_slow() {
  QV_ASSIGN_OR_RETURN(char c, peek_value());
  if (c != 'n') return false;
  ++i_;
  QV_TRY(parse_ident("ull"));
  return true;
}

}  // namespace qv::json
