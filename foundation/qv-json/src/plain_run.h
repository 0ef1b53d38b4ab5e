// Internal to qv-json: the scan for the bytes that end a run of plain string
// content ('"', '\\' and the controls below 0x20), shared by the reader, which
// stops there to unescape or fail, and the writer, which stops there to escape.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::json::internal {

// Bytes that end a run of plain string content.
struct PlainTable {
  bool special[256] = {};
  constexpr PlainTable() {
    for (int c = 0; c < 0x20; ++c) special[c] = true;
    special[static_cast<unsigned char>('"')] = true;
    special[static_cast<unsigned char>('\\')] = true;
  }
};
inline constexpr PlainTable kPlain;

#if defined(__SSE2__)
// Of 16 bytes, those that end a plain run: '"', '\\' and the controls.
[[gnu::always_inline]] inline __m128i plain_stops(__m128i w) {
  return _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(w, _mm_set1_epi8('"')), _mm_cmpeq_epi8(w, _mm_set1_epi8('\\'))),
      _mm_cmpeq_epi8(_mm_min_epu8(w, _mm_set1_epi8(0x1F)), w));
}

// Whether 64 bytes hold a byte that ends a plain run, or, when `high`, one
// above 0x7F.
[[gnu::always_inline]] inline bool block_flagged(const char* p, bool high) {
  const auto at = [p](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + k); };
  const __m128i a = at(0), b = at(1), c = at(2), d = at(3);
  __m128i any = _mm_or_si128(_mm_or_si128(plain_stops(a), plain_stops(b)),
                             _mm_or_si128(plain_stops(c), plain_stops(d)));
  if (high) any = _mm_or_si128(any, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
  return _mm_movemask_epi8(any) != 0;
}
#endif

// The common short string, plain ASCII to a closing quote within the 32
// bytes from `i` (i > 0): the index of that quote, found inline with no call
// and no flag in memory; 0 for any other (plain_run() then takes it). The
// second 16 bytes are looked at only when the first hold no stop.
[[gnu::always_inline]] inline size_t short_ascii_run(const char* p, size_t i, size_t n) {
#if defined(__SSE2__)
  if (n - i < 32) return 0;
  // A byte above 0x7F has its top bit set already: one mask takes both.
  auto flagged_at = [p](size_t at) __attribute__((always_inline)) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(plain_stops(w), w)));
  };
  unsigned flagged = flagged_at(i);
  if (flagged == 0) {
    flagged = flagged_at(i + 16) << 16;
    if (flagged == 0) return 0;
  }
  const size_t at = i + static_cast<size_t>(std::countr_zero(flagged));
  return p[at] == '"' ? at : 0;
#else
  (void)p, (void)i, (void)n;
  return 0;
#endif
}

// The index of the first byte from `i` on that ends a plain run, or `n`.
// With kNoteNonAscii, sets `non_ascii` when a byte above 0x7F is passed (once
// set, only the stops are looked for). Sixteen or eight bytes at a time,
// landing on the first flagged byte.
template <bool kNoteNonAscii>
inline size_t plain_run(const char* p, size_t i, size_t n, bool& non_ascii) {
#if defined(__SSE2__)
  const size_t from = i;
  while (n - i >= 16) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i stop = plain_stops(w);
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(stop));
    unsigned flagged = stops;
    if constexpr (kNoteNonAscii) {
      if (!non_ascii) flagged |= static_cast<unsigned>(_mm_movemask_epi8(w));
    }
    if (flagged == 0) {
      i += 16;
      // A long run (a relayed payload): 64 bytes to a test while none of
      // them is flagged. Only past 64 plain bytes, so that a short or
      // middling string (a tweet, a page's label) pays nothing for it.
      if (i - from >= 64)
        while (n - i >= 64 && !block_flagged(p + i, kNoteNonAscii && !non_ascii)) i += 64;
      continue;
    }
    const int at = std::countr_zero(flagged);
    i += static_cast<size_t>(at);
    if (stops & (1u << at)) return i;
    non_ascii = true;  // the flagged byte is above 0x7F
    ++i;
  }
#endif
  // The lowest flagged byte of a word is exact: a false flag only ever sits
  // above a true one.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  while (n - i >= 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    const uint64_t quote = w ^ (kOnes * '"');
    const uint64_t slash = w ^ (kOnes * '\\');
    const uint64_t stop =
        ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash) | ((w - kOnes * 0x20) & ~w);
    uint64_t flagged = stop;
    if constexpr (kNoteNonAscii) {
      if (!non_ascii) flagged |= w;
    }
    flagged &= kHigh;
    if (flagged == 0) {
      i += 8;
      continue;
    }
    i += static_cast<size_t>(std::countr_zero(flagged)) / 8;
    if (kPlain.special[static_cast<unsigned char>(p[i])]) return i;
    non_ascii = true;
    ++i;
  }
  for (; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (kPlain.special[c]) break;
    if constexpr (kNoteNonAscii) {
      if (c & 0x80) non_ascii = true;
    }
  }
  return i;
}

// A string of plain ASCII from its opening quote at `v`: past its closing
// quote, or 0 (an escape, a byte above ASCII, a control, the end).
[[gnu::always_inline]] inline size_t plain_string_end(const char* p, size_t v, size_t n) {
  const size_t from = v + 1;
  if (const size_t quote = short_ascii_run(p, from, n); quote != 0) return quote + 1;
  bool non_ascii = false;
  const size_t end = plain_run<true>(p, from, n, non_ascii);
  if (end == n || p[end] != '"' || non_ascii) return 0;
  return end + 1;
}

}  // namespace qv::json::internal
