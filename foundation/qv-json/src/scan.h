// Internal to qv-json: the short scans that the reader and the record
// readers (describe.cc) both take straight over the input's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qv::json::internal {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline bool is_ws(char c) {
  return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\n' || c == '\t' || c == '\r');
}

// Past the whitespace at `i`.
[[gnu::always_inline]] inline size_t skip_ws_at(const char* p, size_t i, size_t n) {
  while (i < n && is_ws(p[i])) ++i;
  return i;
}

// The common number, an unsigned integer of at most 19 digits (so it fits),
// read without the general parser: true, with `i` past it, when the digits
// at `i` are one that reads so; false, `i` untouched, for any other number
// (or none), which the general parser then reads or refuses.
[[gnu::always_inline]] inline bool read_short_unsigned(const char* p, size_t& i, size_t n,
                                                       uint64_t& out) {
  size_t k = i;
  uint64_t v = 0;
  if (p[k] == '0') {
    ++k;
  } else {
    const size_t end = n - k > 19 ? k + 19 : n;
    while (k < end && is_digit(p[k])) v = v * 10 + static_cast<uint64_t>(p[k++] - '0');
  }
  if (k == i) return false;
  if (k < n && (is_digit(p[k]) || p[k] == '.' || p[k] == 'e' || p[k] == 'E')) return false;
  i = k;
  out = v;
  return true;
}

// The next element of a run of short unsigned integers, as in [1,2,3]: its
// comma at `i` and the number right after it. True, with `i` past it;
// false, `i` untouched, for anything else.
[[gnu::always_inline]] inline bool next_short_unsigned(const char* p, size_t& i, size_t n,
                                                       uint64_t& out) {
  if (n - i < 2 || p[i] != ',' || !is_digit(p[i + 1])) return false;
  size_t j = i + 1;
  if (!read_short_unsigned(p, j, n, out)) return false;
  i = j;
  return true;
}

// Whether a comma and then `word` (a literal) stand at `i`, with a byte
// after them.
[[gnu::always_inline]] inline bool comma_word_at(const char* p, size_t i, size_t n,
                                                 std::string_view word) {
  return n - i > word.size() && p[i] == ',' &&
         std::memcmp(p + i + 1, word.data(), word.size()) == 0;
}

// Whether a comma and then an empty container, `[]` or `{}`, stand at `i`.
[[gnu::always_inline]] inline bool comma_empty_at(const char* p, size_t i, size_t n) {
  return n - i >= 3 && p[i] == ',' &&
         ((p[i + 1] == '[' && p[i + 2] == ']') || (p[i + 1] == '{' && p[i + 2] == '}'));
}

// Whether a one-element array of an empty container, `[[]]` or `[{}]`,
// stands at `i`.
[[gnu::always_inline]] inline bool single_empty_at(const char* p, size_t i, size_t n) {
  return n - i >= 4 && p[i] == '[' && p[i + 3] == ']' &&
         ((p[i + 1] == '[' && p[i + 2] == ']') || (p[i + 1] == '{' && p[i + 2] == '}'));
}

// Whether the `n` bytes at `a` and `b` are the same: for a key, which is
// short, compared in words here rather than by a call.
[[gnu::always_inline]] inline bool same_bytes(const char* a, const char* b, size_t n) {
  auto word = [](const char* p, size_t k) {
    uint64_t w = 0;
    std::memcpy(&w, p, k);
    return w;
  };
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    if (word(a, 8) != word(b, 8)) return false;
  }
  if (n >= 4) return word(a, 4) == word(b, 4) && word(a + n - 4, 4) == word(b + n - 4, 4);
  for (size_t k = 0; k < n; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

}  // namespace qv::json::internal
