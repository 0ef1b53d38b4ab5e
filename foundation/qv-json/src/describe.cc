#include "qv/json/describe.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "qv/text.h"
#include "plain_run.h"
#include "scan.h"

namespace qv::json::internal {

namespace {

// Seen-keys set for one object; no allocation up to 128 fields.
class Seen {
 public:
  explicit Seen(size_t n) {
    if (n > kInline * 64) more_.assign((n + 63) / 64 - kInline, 0);
  }
  bool test_and_set(size_t i) {
    uint64_t& w = word(i);
    uint64_t b = uint64_t{1} << (i % 64);
    bool was = (w & b) != 0;
    w |= b;
    return was;
  }
  bool test(size_t i) const { return (const_cast<Seen*>(this)->word(i) >> (i % 64)) & 1; }

 private:
  static constexpr size_t kInline = 2;
  uint64_t& word(size_t i) { return i / 64 < kInline ? inline_[i / 64] : more_[i / 64 - kInline]; }
  uint64_t inline_[kInline] = {0, 0};
  std::vector<uint64_t> more_;
};

std::string with_elements(std::string_view expecting, size_t count) {
  return std::string(expecting) + " with " + std::to_string(count) +
         (count == 1 ? " element" : " elements");
}

std::string elements_in_sequence(size_t n) {
  return n == 1 ? std::string("1 element in sequence")
                : std::to_string(n) + " elements in sequence";
}

// After the last element a reader takes from an open array: elements left
// over are skipped and counted, and fail as the tree's length check does
// ("invalid length <all>, expected <expected>").
Status refuse_leftovers(Reader& r, size_t taken, std::string_view expected) {
  size_t total = taken;
  for (;;) {
    QV_ASSIGN_OR_RETURN(bool more, r.next_element());
    if (!more) break;
    QV_TRY(r.skip_value());
    ++total;
  }
  if (total > taken) return Err(invalid_length(total, expected));
  return {};
}

}  // namespace

Error RecordDesc::unknown_field(std::string_view key) const {
  std::string msg = "unknown field `" + std::string(key) + "`, ";
  std::vector<std::string_view> keys;
  for (const auto& f : fields)
    if (!f->flatten) keys.push_back(f->key);
  if (keys.empty()) {
    msg += "there are no fields";
  } else {
    msg += "expected " + one_of(keys.data(), keys.size());
  }
  return Error::data(std::move(msg));
}

void RecordDesc::add(std::unique_ptr<FieldBase> f, QuickKind quick, uint32_t offset,
                     const EnumDesc* names, uint8_t width) {
  Key k{f->key, f->flatten, !f->key.empty(), quick, width, offset, names};
  for (char c : k.text) {
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') k.plain = false;
  }
  if (const size_t len = k.text.size(); k.plain && len + 4 <= sizeof(k.pattern)) {
    k.pattern[0] = ',';
    k.pattern[1] = '"';
    std::memcpy(k.pattern + 2, k.text.data(), len);
    k.pattern[len + 2] = '"';
    k.pattern[len + 3] = ':';
    k.care = len + 4 == 32 ? ~uint32_t{0} : (uint32_t{1} << (len + 4)) - 1;
  }
  aliases = aliases || !f->alias.empty();
  if (!f->flatten && f->presence == Presence::kRequired) required.push_back(fields.size());
  keys.push_back(k);
  fields.push_back(std::move(f));
  index_names();
}

[[gnu::always_inline]] inline void RecordDesc::name_words(std::string_view name, uint64_t& head,
                                                          uint64_t& tail) {
  // The first (up to) eight bytes, as a little-endian load of them takes
  // them, and past eight the last eight: the words the loop takes from the
  // text (key_words() below), here without reading past the name. Two loads
  // that may overlap: no call for a short copy.
  const size_t len = name.size();
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  head = 0, tail = 0;
  if (len >= 8) {
    std::memcpy(&head, p, 8);
    if (len > 8) std::memcpy(&tail, p + len - 8, 8);
  } else if (len >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + len - 4, 4);
    head = a | uint64_t{b} << (8 * (len - 4));
  } else if (len > 0) {
    head = p[0] | uint64_t{p[len / 2]} << (8 * (len / 2)) | uint64_t{p[len - 1]} << (8 * (len - 1));
  }
}

[[gnu::always_inline]] inline size_t RecordDesc::name_slot(uint64_t mult, unsigned shift,
                                                           size_t size, uint64_t head,
                                                           uint64_t tail) {
  return static_cast<size_t>(((head ^ (tail * 0x9E3779B97F4A7C15ull) ^ size) * mult) >> shift);
}

void RecordDesc::index_names() {
  // Built as fields are added, once per description.
  assert(fields.size() < kAliasSlot);
  std::vector<NameSlot> names;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!keys[i].flatten) {
      NameSlot e;
      std::memcpy(e.pattern, keys[i].pattern, sizeof(e.pattern));
      e.care = keys[i].care;
      e.size = static_cast<uint32_t>(keys[i].text.size());
      e.field = static_cast<uint16_t>(i + 1);
      name_words(keys[i].text, e.head, e.tail);
      names.push_back(e);
    }
    if (!fields[i]->alias.empty()) {
      NameSlot e;
      e.size = static_cast<uint32_t>(fields[i]->alias.size());
      e.field = static_cast<uint16_t>((i + 1) | kAliasSlot);
      name_words(fields[i]->alias, e.head, e.tail);
      names.push_back(e);
    }
  }
  // The keys a pattern compares go in first, so that a probe from the text
  // mostly finds its key in the first slot it looks at.
  std::stable_partition(names.begin(), names.end(), [](const NameSlot& e) { return e.care != 0; });
  // Of the multipliers, the first that gives every name a slot of its own
  // in a table two to eight times the names; failing that, the one that
  // gives most their own.
  static constexpr uint64_t kMults[] = {
      0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull, 0xD6E8FEB86659FD93ull,
      0xFF51AFD7ED558CCDull, 0xC4CEB9FE1A85EC53ull, 0x94D049BB133111EBull, 0xBF58476D1CE4E5B9ull};
  const unsigned least = std::max(3u, static_cast<unsigned>(std::bit_width(names.size())) + 1);
  size_t best_apart = 0;
  unsigned best_bits = least;
  name_mult = kMults[0];
  std::vector<bool> taken;
  for (unsigned bits = least; bits <= least + 2 && best_apart < names.size(); ++bits) {
    for (const uint64_t mult : kMults) {
      taken.assign(size_t{1} << bits, false);
      size_t apart = 0;
      for (const NameSlot& e : names) {
        const size_t s = name_slot(mult, 64 - bits, e.size, e.head, e.tail);
        if (!taken[s]) {
          taken[s] = true;
          ++apart;
        }
      }
      if (apart > best_apart) {
        best_apart = apart;
        best_bits = bits;
        name_mult = mult;
      }
      if (apart == names.size()) break;
    }
  }
  name_shift = 64 - best_bits;
  const size_t mask = (size_t{1} << best_bits) - 1;
  name_slots.assign(mask + 1, NameSlot{});
  names_repeat = false;
  for (const NameSlot& e : names) {
    for (size_t s = name_slot(name_mult, name_shift, e.size, e.head, e.tail);; s = (s + 1) & mask) {
      NameSlot& slot = name_slots[s];
      if (slot.field == 0) {
        slot = e;
        break;
      }
      const auto name_of = [&](uint16_t field) {
        const size_t j = (field & ~kAliasSlot) - 1u;
        return (field & kAliasSlot) ? std::string_view(fields[j]->alias) : keys[j].text;
      };
      if (name_of(slot.field) == name_of(e.field)) names_repeat = true;
    }
  }
}

namespace {

// A key's first eight bytes (fewer, zero-extended, for a shorter one) and,
// past eight, its last eight, read from text that has room past the key:
// what name_words() gives for the name on a little-endian machine.
[[gnu::always_inline]] inline void key_words(const char* p, size_t len, uint64_t& head,
                                             uint64_t& tail) {
  std::memcpy(&head, p, 8);
  tail = 0;
  if (len < 8) {
    head &= (uint64_t{1} << (8 * len)) - 1;
  } else if (len > 8) {
    std::memcpy(&tail, p + len - 8, 8);
  }
}

}  // namespace

int RecordDesc::scan_names(std::string_view key, size_t hint) const {
  const size_t n = keys.size();
  auto named = [&](size_t i) {
    if (keys[i].text == key) return !keys[i].flatten;
    return aliases && !fields[i]->alias.empty() && fields[i]->alias == key;
  };
  for (size_t i = hint; i < n; ++i)
    if (named(i)) return static_cast<int>(i);
  for (size_t i = 0; i < hint; ++i)
    if (named(i)) return static_cast<int>(i);
  return -1;
}

int RecordDesc::find(std::string_view key, size_t hint) const {
  const size_t n = keys.size();
  if (hint >= n) hint = 0;
  // The field after the last one found comes first: senders mostly keep
  // one key order.
  if (n != 0) {
    const Key& k = keys[hint];
    if (!k.flatten && k.text.size() == key.size() &&
        same_bytes(k.text.data(), key.data(), key.size()))
      return static_cast<int>(hint);
  }
  if (names_repeat) [[unlikely]]
    return scan_names(key, hint);
  uint64_t head, tail;
  name_words(key, head, tail);
  const size_t mask = name_slots.size() - 1;
  for (size_t s = name_slot(name_mult, name_shift, key.size(), head, tail);; s = (s + 1) & mask) {
    const NameSlot& slot = name_slots[s];
    if (slot.field == 0) return -1;
    if (slot.size != key.size() || slot.head != head || slot.tail != tail) continue;
    const size_t j = (slot.field & ~kAliasSlot) - 1u;
    if (key.size() <= 16) return static_cast<int>(j);
    const std::string_view name =
        (slot.field & kAliasSlot) ? std::string_view(fields[j]->alias) : keys[j].text;
    if (same_bytes(name.data(), key.data(), key.size())) return static_cast<int>(j);
  }
}

Status RecordDesc::read(void* obj, Value& v, Mode m) const {
  if (v.is_object()) {
    Seen seen(fields.size());
    Value rest = flatten >= 0 ? Value::object() : Value();
    size_t hint = 0;
    for (Member& mem : v.members()) {
      int i = find(mem.key(), hint);
      if (i < 0) {
        if (deny_unknown) return Err(unknown_field(mem.key()));
        if (flatten >= 0) {
          if (m == Mode::kConsume) {
            rest.append(std::move(mem.key_text), std::move(mem.value));
          } else {
            rest.append(Text(mem.key_text), Value(mem.value));
          }
        }
        continue;
      }
      auto idx = static_cast<size_t>(i);
      hint = idx + 1;
      if (seen.test_and_set(idx)) return Err(duplicate_field(fields[idx]->key));
      QV_TRY(fields[idx]->read(obj, mem.value, m));
    }
    if (flatten >= 0) QV_TRY(fields[static_cast<size_t>(flatten)]->read(obj, rest, Mode::kConsume));
    for (size_t i : required) {
      if (!seen.test(i)) return Err(missing_field(fields[i]->key));
    }
    return {};
  }
  if (v.is_array() && !object_only) {
    auto e = v.elements();
    const size_t n = e.size(), count = fields.size();
    if (exact_array && n != count) return Err(invalid_length(n, with_elements(expecting, count)));
    for (size_t i = 0; i < count; ++i) {
      if (i >= n) {
        if (fields[i]->presence == Presence::kDefault) continue;
        return Err(invalid_length(i, with_elements(expecting, count)));
      }
      QV_TRY(fields[i]->read(obj, e[i], m));
    }
    if (n > count) return Err(invalid_length(n, elements_in_sequence(count)));
    return {};
  }
  return Err(invalid_type(describe(v), expecting));
}

namespace {

inline uint32_t word4(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

constexpr uint64_t kSafeIntegerMax = (uint64_t{1} << 53) - 1;

}  // namespace

// `,"key":` at `i` of the reader's `n` bytes at `p` (no comma before the
// first member, `first`): where its colon is, which next_key_is() would leave
// pending on taking the key. Anything else, whitespace included, is 0.
// Nothing is consumed: the loop takes the key and, mostly, its value at once.
[[gnu::always_inline]] inline size_t RecordDesc::key_colon(const char* p, size_t n, size_t i,
                                                           bool first, const Key& k) {
  const size_t len = k.text.size();
  if (!first) {
#if defined(__SSE2__)
    // The comma, the quotes, the key and the colon in two compares.
    if (k.care != 0 && n - i >= sizeof(k.pattern)) {
      const auto same = [&](size_t at) __attribute__((always_inline)) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + at));
        const __m128i want = _mm_load_si128(reinterpret_cast<const __m128i*>(k.pattern + at));
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(w, want)));
      };
      return ((same(0) | (same(16) << 16)) & k.care) == k.care ? i + len + 3 : 0;
    }
#endif
    if (i == n || p[i] != ',') return 0;
    ++i;
  }
  if (n - i < len + 3 || p[i] != '"' || p[i + 1 + len] != '"' || p[i + 2 + len] != ':' ||
      !same_bytes(p + i + 1, k.text.data(), len))
    return 0;
  return i + len + 2;
}

namespace {

// Past `null`, `true` or `false` at `v` (its first byte seen), or 0.
[[gnu::always_inline]] inline size_t literal_end(const char* p, size_t v, size_t n) {
  if (n - v < 4) return 0;
  const uint32_t w = word4(p + v);
  if (w == word4("null") || w == word4("true")) return v + 4;
  if (n - v >= 5 && w == word4("fals") && p[v + 4] == 'e') return v + 5;
  return 0;
}

// Past a short unsigned integer at `v` of at most `max`, or 0.
[[gnu::always_inline]] inline size_t unsigned_end(const char* p, size_t v, size_t n, uint64_t max,
                                                  uint64_t& out) {
  size_t end = v;
  if (!read_short_unsigned(p, end, n, out) || out > max) return 0;
  return end;
}

template <class X>
X& member_at(void* obj, size_t offset) {
  return *reinterpret_cast<X*>(static_cast<char*>(obj) + offset);
}

}  // namespace

// Whether whitespace comes before the next key (or before the comma
// before it), which key_colon() does not pass over and next_key_is() does:
// without it, a key key_colon() did not take is one next_key_is() would take
// only as find() then finds it, and the end of the object is no key at all.
[[gnu::always_inline]] inline bool RecordDesc::spaced(const Reader& r) {
  auto ws = [&](size_t at) {
    if (at >= r.n_) return false;
    const char c = r.p_[at];
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
  };
  return ws(r.i_) || (!r.first_ && r.i_ < r.n_ && r.p_[r.i_] == ',' && ws(r.i_ + 1));
}

namespace {

constexpr uint32_t kinds(std::initializer_list<QuickKind> ks) {
  uint32_t m = 0;
  for (QuickKind k : ks) m |= uint32_t{1} << static_cast<unsigned>(k);
  return m;
}
constexpr uint32_t kTextKinds =
    kinds({QuickKind::kText, QuickKind::kOptText, QuickKind::kUnitEnum});
constexpr uint32_t kBoolKinds = kinds({QuickKind::kBool, QuickKind::kOptBool});
constexpr uint32_t kNullKinds = kinds({QuickKind::kOptText, QuickKind::kOptBool, QuickKind::kOptU32,
                                       QuickKind::kOptSafeU53, QuickKind::kOptSafeI53});
constexpr uint32_t kNumberKinds =
    kinds({QuickKind::kU32, QuickKind::kOptU32, QuickKind::kOptSafeU53, QuickKind::kOptSafeI53});

[[gnu::always_inline]] inline bool takes(uint32_t set, QuickKind k) {
  return (set >> static_cast<unsigned>(k)) & 1;
}

// An enumerator's index stored as the enumeration of `width` bytes at
// `offset` holds it (enumerator values are their indices).
inline void store_index(void* obj, uint32_t offset, uint8_t width, uint64_t i) {
  char* at = static_cast<char*>(obj) + offset;
  switch (width) {
    case 1: {
      const auto v = static_cast<uint8_t>(i);
      std::memcpy(at, &v, 1);
      break;
    }
    case 2: {
      const auto v = static_cast<uint16_t>(i);
      std::memcpy(at, &v, 2);
      break;
    }
    case 4: {
      const auto v = static_cast<uint32_t>(i);
      std::memcpy(at, &v, 4);
      break;
    }
    default:
      std::memcpy(at, &i, 8);
      break;
  }
}

}  // namespace

// The value of the field of `f`, a quick kind, when it is plain at `v`
// (below `n`): read as its codec reads it, and where it ends. 0, with the
// member untouched, for the codec to read. The value's first byte is
// looked at before the field's kind: it is known sooner (the kind waits on
// the key's lookup), so that in a member order the branches do not learn,
// a wrong guess costs less; the kinds a byte serves are then mostly one.
[[gnu::always_inline]] inline size_t RecordDesc::quick_end(const Key& f, void* obj, const char* p,
                                                           size_t v, size_t n) {
  const char c = p[v];
  const QuickKind kind = f.quick;
  size_t end = 0;
  switch (c) {
    case '"':
      if (!takes(kTextKinds, kind) || (end = plain_string_end(p, v, n)) == 0) return 0;
      if (kind == QuickKind::kUnitEnum) {
        // A name the enumeration does not know is left to its codec, which
        // fails on it where it stands.
        const int i = f.names->index_of({p + v + 1, end - v - 2});
        if (i < 0) return 0;
        store_index(obj, f.offset, f.width, static_cast<uint64_t>(i));
      } else if (kind == QuickKind::kOptText) {
        member_at<std::optional<Text>>(obj, f.offset)
            .emplace(Text::borrowed({p + v + 1, end - v - 2}));
      } else {
        member_at<Text>(obj, f.offset) = Text::borrowed({p + v + 1, end - v - 2});
      }
      return end;
    case 't':
    case 'f':
      if (!takes(kBoolKinds, kind) || (end = literal_end(p, v, n)) == 0) return 0;
      if (kind == QuickKind::kOptBool) {
        member_at<std::optional<bool>>(obj, f.offset) = c == 't';
      } else {
        member_at<bool>(obj, f.offset) = c == 't';
      }
      return end;
    case 'n':
      if (!takes(kNullKinds, kind) || (end = literal_end(p, v, n)) == 0) return 0;
      switch (kind) {
        case QuickKind::kOptText:
          member_at<std::optional<Text>>(obj, f.offset).reset();
          break;
        case QuickKind::kOptBool:
          member_at<std::optional<bool>>(obj, f.offset).reset();
          break;
        case QuickKind::kOptU32:
          member_at<std::optional<uint32_t>>(obj, f.offset).reset();
          break;
        case QuickKind::kOptSafeU53:
          member_at<std::optional<uint64_t>>(obj, f.offset).reset();
          break;
        default:
          member_at<std::optional<int64_t>>(obj, f.offset).reset();
          break;
      }
      return end;
    default: {
      if (!takes(kNumberKinds, kind)) return 0;
      const uint64_t max = kind == QuickKind::kU32 || kind == QuickKind::kOptU32
                               ? std::numeric_limits<uint32_t>::max()
                               : kSafeIntegerMax;
      uint64_t u = 0;
      if ((end = unsigned_end(p, v, n, max, u)) == 0) return 0;
      switch (kind) {
        case QuickKind::kU32:
          member_at<uint32_t>(obj, f.offset) = static_cast<uint32_t>(u);
          break;
        case QuickKind::kOptU32:
          member_at<std::optional<uint32_t>>(obj, f.offset) = static_cast<uint32_t>(u);
          break;
        case QuickKind::kOptSafeU53:
          member_at<std::optional<uint64_t>>(obj, f.offset) = u;
          break;
        default:
          member_at<std::optional<int64_t>>(obj, f.offset) = static_cast<int64_t>(u);
          break;
      }
      return end;
    }
  }
}

// The value of the field of `f`, a quick kind, when it stands right after
// its colon and is plain: read as its codec reads it, the colon and the
// value consumed. False, with nothing consumed, for the codec to read.
[[gnu::always_inline]] inline bool RecordDesc::read_quick(const Key& f, void* obj, Reader& r) {
  const size_t v = r.i_ + 1;
  if (f.quick == QuickKind::kNone || !r.colon_pending_ || v >= r.n_ || r.p_[r.i_] != ':') {
    return false;
  }
  const size_t end = quick_end(f, obj, r.p_, v, r.n_);
  if (end == 0) return false;
  r.i_ = end;
  r.colon_pending_ = false;
  return true;
}

// The value of an unknown key when it is a plain string right after its
// colon, passed over: what skip_value() would find in it, checked or not,
// is nothing to refuse. False, with nothing consumed, for skip_value().
[[gnu::always_inline]] inline bool RecordDesc::skip_quick(Reader& r) {
  const char* const p = r.p_;
  const size_t n = r.n_;
  const size_t v = r.i_ + 1;
  if (!r.colon_pending_ || v >= n || p[r.i_] != ':' || p[v] != '"') return false;
  // A checked skip refuses an input that large before anything else.
  if (r.check_skipped_ && n > std::numeric_limits<uint32_t>::max()) return false;
  const size_t end = plain_string_end(p, v, n);
  if (end == 0) return false;
  r.i_ = end;
  r.colon_pending_ = false;
  return true;
}

// A plain ASCII key in compact text at `i` (after a comma unless `first`)
// that names a field: sets `found` and gives its colon's place; 0 for any
// other (an escape, whitespace, an unknown key), which the general path reads.
[[gnu::always_inline]] inline size_t RecordDesc::compact_key(const char* p, size_t n, size_t i,
                                                             bool first, size_t hint,
                                                             size_t& found) const {
  if (!first) {
    if (i == n || p[i] != ',') return 0;
    ++i;
  }
  if (i == n || p[i] != '"') return 0;
  const size_t end = plain_string_end(p, i, n);
  if (end == 0 || end == n || p[end] != ':') return 0;
  const int f = find({p + i + 1, end - i - 2}, hint);
  if (f < 0) return 0;
  found = static_cast<size_t>(f);
  return end;
}

// A key that a pattern compares, in compact text at `i` (after a comma
// unless `first`), found by its slot whatever the member order: sets `found`
// and gives its colon's place, as compact_key() would; 0 for any other key,
// or too near the end of the text, which compact_key() then reads. Inlined:
// out of order it runs for every member, where a call costs more than it.
[[gnu::always_inline]] inline size_t RecordDesc::slotted_key(const char* p, size_t n, size_t i,
                                                             bool first, size_t& found) const {
#if defined(__SSE2__)
  // The first key is compared as if a comma stood before it: that byte,
  // the object's '{', is not looked at.
  static_assert(std::endian::native == std::endian::little, "key_words() as name_words()");
  if (names_repeat || (first && i == 0)) return 0;
  const size_t at = first ? i - 1 : i;
  // Mostly the object's end, where no key is looked for.
  if (n - at < 32 || (!first && p[at] != ',')) return 0;
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 16));
  const auto mask = [](__m128i a, __m128i b) __attribute__((always_inline)) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
  };
  const __m128i quote = _mm_set1_epi8('"');
  // The key ends at the first quote after the comma and the opening quote.
  const uint32_t ends = (mask(lo, quote) | mask(hi, quote) << 16) & ~uint32_t{3};
  if (ends == 0) return 0;
  const size_t len = static_cast<size_t>(std::countr_zero(ends)) - 2;
  uint64_t head, tail;
  key_words(p + at + 2, len, head, tail);
  const size_t slots = name_slots.size() - 1;
  for (size_t s = name_slot(name_mult, name_shift, len, head, tail);; s = (s + 1) & slots) {
    const NameSlot& slot = name_slots[s];
    if (slot.field == 0) return 0;
    const __m128i* want = reinterpret_cast<const __m128i*>(slot.pattern);
    const uint32_t same = mask(lo, _mm_load_si128(want)) | mask(hi, _mm_load_si128(want + 1)) << 16;
    const uint32_t care = first ? slot.care & ~uint32_t{1} : slot.care;
    if (care != 0 && (same & care) == care) {
      found = slot.field - 1u;
      return at + len + 3;
    }
  }
#else
  (void)p, (void)n, (void)i, (void)first, (void)found;
  return 0;
#endif
}

Status RecordDesc::read_object(void* obj, Reader& r, const std::string_view* beside) const {
  QV_TRY(r.begin_object());
  Status s = [&]() -> Status {
    Seen seen(fields.size());
    Value rest = flatten >= 0 ? Value::object() : Value();
    size_t hint = 0;
    bool beside_seen = false;
    const size_t count = keys.size();
    // Held here, not read again through `r` and `this` after each member
    // stored into `obj`, which the compiler cannot tell apart from them.
    const char* const p = r.p_;
    const size_t n = r.n_;
    const Key* const entries = keys.data();
    const bool any_alias = aliases;
    const bool unique_names = !names_repeat;
    // Whether the last member found came where the order had it, or just
    // before the one found before it (members in reverse order).
    bool ordered = true, backward = false;
    for (;;) {
      // The common member: the key after the last one found, or the one
      // after that (an optional member left out), in compact text. A run of
      // such members with plain values is read here, each key and value in
      // one step, the reader's place kept in `at` until the run ends.
      const size_t start = r.i_;
      size_t at = start, colon = 0, found = 0;
      bool first = r.first_, duplicate = false;
      for (;;) {
        // The text a few dozen members on, asked for now: the loop reads it
        // in order, and its first look at each line of it otherwise waits.
        __builtin_prefetch(p + at + 256);
        found = hint;
        colon = 0;
        // Once a member came out of that order, the next ones mostly do
        // too: they are looked up at once, which finds the same field.
        if (found < count && ordered) {
          colon = entries[found].plain ? key_colon(p, n, at, first, entries[found]) : 0;
          if (colon == 0 && !any_alias && found + 1 < count) {
            ++found;
            colon = entries[found].plain ? key_colon(p, n, at, first, entries[found]) : 0;
          }
        } else if (backward && unique_names && hint >= 2) {
          // The member before the last one found, or the one before that.
          // With each name given once, find() would agree.
          found = hint - 2;
          colon = entries[found].plain ? key_colon(p, n, at, first, entries[found]) : 0;
          if (colon == 0 && found >= 1) {
            --found;
            colon = entries[found].plain ? key_colon(p, n, at, first, entries[found]) : 0;
          }
        }
        // Out of that order, a key is found by its slot, else looked up as
        // it stands; the members that follow are looked for in order again
        // only when this one came where the order had it.
        if (colon == 0) {
          colon = slotted_key(p, n, at, first, found);
          if (colon == 0) colon = compact_key(p, n, at, first, hint, found);
          ordered = colon == 0 || found - hint <= 1;
          backward = colon != 0 && hint - found - 2 <= 1;
        }
        if (colon == 0) break;
        hint = found + 1;
        duplicate = seen.test_and_set(found);
        const Key& k = entries[found];
        if (duplicate || k.quick == QuickKind::kNone || colon + 1 >= n) break;
        const size_t end = quick_end(k, obj, p, colon + 1, n);
        if (end == 0) break;
        at = end;
        first = false;
        colon = 0;
      }
      if (at != start) {
        r.i_ = at;
        r.first_ = false;
        r.colon_pending_ = false;
      }
      if (colon != 0) {
        // Else the key is taken as next_key_is() takes it, the colon pending.
        r.i_ = colon;
        r.first_ = false;
        r.colon_pending_ = true;
        if (duplicate) return Err(duplicate_field(fields[found]->key));
        QV_TRY(fields[found]->read(obj, r));
        continue;
      }
      // The key that follows the last one found in the description is
      // looked for first, as it stands in the text: most senders keep
      // that order, and then neither the key's scan nor its lookup is needed.
      // In compact text the look above was the same, and find() below
      // agrees with it.
      int i = -1;
      std::optional<std::string_view> key;
      const bool looks = spaced(r);
      if (looks && hint < keys.size() && keys[hint].plain && r.next_key_is(keys[hint].text)) {
        i = static_cast<int>(hint);
      } else if (looks && !aliases && hint + 1 < keys.size() && keys[hint + 1].plain &&
                 r.next_key_is(keys[hint + 1].text)) {
        // The member after an optional one left out, which is as common.
        // Without aliases each key names one field, so find() would agree.
        i = static_cast<int>(hint + 1);
      } else {
        QV_ASSIGN_OR_RETURN(key, r.next_key());
        if (!key) break;
        if (beside && *key == *beside) {
          if (beside_seen) return Err(duplicate_field(*beside));
          beside_seen = true;
          QV_TRY(r.skip_value());
          continue;
        }
        i = find(*key, hint);
      }
      if (i < 0) {
        if (deny_unknown) return Err(unknown_field(*key));
        if (flatten >= 0) {
          Text k = Text::owned(*key);
          QV_ASSIGN_OR_RETURN(Value val, r.read_value());
          rest.append(std::move(k), std::move(val));
        } else if (!skip_quick(r)) {
          QV_TRY(r.skip_value());
        }
        continue;
      }
      auto idx = static_cast<size_t>(i);
      hint = idx + 1;
      if (seen.test_and_set(idx)) return Err(duplicate_field(fields[idx]->key));
      if (!read_quick(keys[idx], obj, r)) QV_TRY(fields[idx]->read(obj, r));
    }
    if (flatten >= 0) {
      QV_TRY(fields[static_cast<size_t>(flatten)]->read(obj, rest, Mode::kConsume));
    }
    for (size_t i : required) {
      if (!seen.test(i)) return Err(missing_field(fields[i]->key));
    }
    return {};
  }();
  return end_object_after(r, std::move(s));
}

std::optional<Reader::Held> RecordDesc::unchecked_hold_here(const Reader& r) {
  // As hold_value() decides to pass a value over by its brackets alone.
  if (!r.check_skipped_ || r.n_ > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return Reader::Held{r.i_, 0, r.remaining_depth_, false};
}

void RecordDesc::pass_held(Reader& r, const Reader::Held& held) { r.i_ = held.end; }

Status RecordDesc::read_beside(void* obj, Reader& r, std::string_view beside) const {
  // A field under that key would be read where the tag is.
  if (find(beside) >= 0) return Err(duplicate_field(beside));
  QV_ASSIGN_OR_RETURN(char c, r.peek_value());
  if (c != '{') return Err(r.invalid_type_here(expecting));
  return read_object(obj, r, &beside);
}

Status RecordDesc::read(void* obj, Reader& r) const {
  QV_ASSIGN_OR_RETURN(char c, r.peek_value());
  if (c == '{') return read_object(obj, r, nullptr);
  if (c == '[' && !object_only) {
    QV_TRY(r.begin_array());
    Status s = [&]() -> Status {
      const size_t count = fields.size();
      for (size_t i = 0; i < count; ++i) {
        QV_ASSIGN_OR_RETURN(bool more, r.next_element());
        if (!more) {
          if (fields[i]->presence == Presence::kDefault) continue;
          return Err(invalid_length(i, with_elements(expecting, count)));
        }
        QV_TRY(fields[i]->read(obj, r));
      }
      if (!r.counts_extra_elements()) return {};  // the closing bracket refuses more
      return refuse_leftovers(r, count, elements_in_sequence(count));
    }();
    return end_array_after(r, std::move(s));
  }
  return Err(r.invalid_type_here(expecting));
}

void RecordDesc::write_members(const void* obj, Writer& w) const {
  for (const auto& f : fields) {
    if (f->omitted(obj)) continue;
    if (f->flatten) {
      f->write_members(obj, w);
      continue;
    }
    w.key(f->key);
    f->write(obj, w);
  }
}

void RecordDesc::write(const void* obj, Writer& w) const {
  w.begin_object();
  write_members(obj, w);
  w.end_object();
}

// ---- enumerations ------------------------------------------------------

int EnumDesc::index_of(std::string_view n) const {
  // Names of one length mostly differ in their first byte: looked at before
  // the rest, which is short and compared in words rather than by a call.
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i];
    if (name.size() == n.size() && (n.empty() || name[0] == n[0]) &&
        same_bytes(name.data(), n.data(), n.size()))
      return static_cast<int>(i);
  }
  return catch_all;
}

Result<size_t> EnumDesc::lookup(std::string_view n) const {
  if (const int i = index_of(n); i >= 0) return static_cast<size_t>(i);
  return Err(unknown_variant(n, names.data(), names.size()));
}

Result<size_t> EnumDesc::lookup_bytes(std::span<const uint8_t> name) const {
  std::string_view n(reinterpret_cast<const char*>(name.data()), name.size());
  if (const int i = index_of(n); i >= 0) return static_cast<size_t>(i);
  return Err(unknown_variant(to_valid_utf8(n), names.data(), names.size()));
}

Result<size_t> EnumDesc::from_index(uint64_t i) const {
  if (i < names.size()) return static_cast<size_t>(i);
  return Err(invalid_value("integer `" + std::to_string(i) + "`",
                           "variant index 0 <= i < " + std::to_string(names.size())));
}

Result<size_t> EnumDesc::read_identifier(const Value& v) const {
  if (v.is_string()) return lookup(v.as_string());
  if (v.is_u64()) return from_index(v.as_u64());
  return Err(invalid_type(describe(v), "variant identifier"));
}

Result<size_t> EnumDesc::read_tag(const Value& v, bool allow_index) const {
  if (allow_index && v.is_u64()) return read_identifier(v);
  return read_unit(v, Mode::kInPlace);
}

Result<size_t> EnumDesc::read_unit(const Value& v, Mode m) const {
  const Value* payload = nullptr;
  std::string_view n;
  if (v.is_string()) {
    n = v.as_string();
  } else if (v.is_object()) {
    if (v.size() != 1) return Err(invalid_value("map", "map with a single key"));
    n = v.members()[0].key();
    payload = &v.members()[0].value;
  } else {
    return Err(invalid_type(describe(v), "string or map"));
  }
  QV_ASSIGN_OR_RETURN(size_t i, lookup(n));
  if (payload && !payload->is_null() &&
      !(m == Mode::kConsume && payload->is_object() && payload->size() == 0)) {
    return Err(invalid_type(describe(*payload), "unit"));
  }
  return i;
}

Result<size_t> EnumDesc::read_unit(Reader& r, bool null_only) const {
  const bool consumed = r.reads_as_consumed() && !null_only;
  QV_ASSIGN_OR_RETURN(char c, r.peek_value());
  if (c == '"') {
    QV_ASSIGN_OR_RETURN(std::string_view s, r.read_string("variant identifier"));
    auto i = lookup(s);
    if (!i) return Err(r.with_position(std::move(i).error()));
    return *i;
  }
  if (r.streams_choices()) {
    // Anything but a name is rare: read as the tree reads it, with its errors.
    QV_ASSIGN_OR_RETURN(Value v, r.read_value());
    return read_unit(v, consumed ? Mode::kConsume : Mode::kInPlace);
  }
  if (c != '{') return Err(r.peek_error(ErrorCode::kExpectedSomeValue));
  QV_TRY(r.begin_object());
  QV_ASSIGN_OR_RETURN(std::string_view s, r.read_string("variant identifier"));
  auto i = lookup(s);
  if (!i) return Err(r.with_position(std::move(i).error()));
  QV_TRY(r.read_colon());
  QV_ASSIGN_OR_RETURN(bool null, r.read_null());
  if (!null && consumed && r.peek() == '{') {
    // The consuming rule: an empty object stands for the unit too.
    QV_TRY(r.begin_object());
    QV_ASSIGN_OR_RETURN(std::optional<std::string_view> key, r.next_key());
    if (key) return Err(r.with_position(invalid_type("map", "unit")));
    QV_TRY(r.end_object());
    null = true;
  }
  if (!null) return Err(r.invalid_type_here("unit"));
  std::optional<char> next = r.peek();
  if (!next) return Err(r.error_here(ErrorCode::kEofWhileParsingObject));
  if (*next != '}') return Err(r.error_here(ErrorCode::kExpectedSomeValue));
  QV_TRY(r.end_object());
  return *i;
}

// ---- tagged choices ----------------------------------------------------

std::string AdjacentDesc::unit_expectation(size_t i) const {
  return "unit variant " + e.name + "::" + message_names[i];
}

Status AdjacentDesc::read_content(void* out, size_t i, Value* c, Mode m, ReadContentFn f) const {
  if (kinds[i] == ContentKind::kUnit && c && !c->is_null())
    return Err(invalid_type(describe(*c), unit_expectation(i)));
  return f(out, i, c, m);
}

namespace {

// The object form's rules, for the tree's reading and the text's alike: the
// tag and the content in either order, each once, content before its tag
// held until the tag is known, every other member passed over. `members`
// walks the object: next_key(), then for that key's value one of skip(),
// tag(), content(i), hold(); held(i) reads what hold() kept and absent(i)
// stands for a content member that never came.
// Set while held content is read again after its alternative was guessed
// (or none was): nothing in it is guessed.
thread_local bool t_no_guess = false;

template <class Members>
Status read_adjacent_members(const AdjacentDesc& d, Members& members) {
  enum class State { kStart, kTagSeen, kContentHeld, kComplete } state = State::kStart;
  size_t index = 0;
  for (;;) {
    QV_ASSIGN_OR_RETURN(std::optional<std::string_view> key, members.next_key());
    if (!key) break;
    const bool is_tag = *key == d.tag;
    if (!is_tag && *key != d.content) {
      QV_TRY(members.skip());
      continue;
    }
    switch (state) {
      case State::kStart: {
        if (is_tag) {
          QV_ASSIGN_OR_RETURN(index, members.tag());
          state = State::kTagSeen;
        } else {
          QV_TRY(members.hold());
          state = State::kContentHeld;
        }
        break;
      }
      case State::kTagSeen: {
        if (is_tag) return Err(duplicate_field(d.tag));
        QV_TRY(members.content(index));
        state = State::kComplete;
        break;
      }
      case State::kContentHeld: {
        if (!is_tag) return Err(duplicate_field(d.content));
        QV_ASSIGN_OR_RETURN(index, members.tag());
        QV_TRY(members.held(index));
        state = State::kComplete;
        break;
      }
      case State::kComplete:
        return Err(duplicate_field(is_tag ? d.tag : d.content));
    }
  }
  switch (state) {
    case State::kStart:
    case State::kContentHeld:
      return Err(missing_field(d.tag));
    case State::kTagSeen:
      if (d.kinds[index] == ContentKind::kRequired) return Err(missing_field(d.content));
      return members.absent(index);
    case State::kComplete:
      return {};
  }
  return {};
}

}  // namespace

Status AdjacentDesc::read(void* out, Value& v, Mode m, ReadContentFn f) const {
  auto read_content = [&](size_t i, Value* c, Mode cm) -> Status {
    return this->read_content(out, i, c, cm, f);
  };
  if (v.is_array()) {
    auto el = v.elements();
    if (el.empty()) return Err(invalid_length(0, expecting()));
    QV_ASSIGN_OR_RETURN(size_t i, e.read_identifier(el[0]));
    if (el.size() == 1) return Err(invalid_length(1, expecting()));
    QV_TRY(read_content(i, &el[1], m));
    if (el.size() > 2) return Err(invalid_length(el.size(), "2 elements in sequence"));
    return {};
  }
  if (!v.is_object()) return Err(invalid_type(describe(v), expecting()));

  // Held content is a copy of its own, read as consumed.
  struct TreeMembers {
    const AdjacentDesc& d;
    decltype(read_content)& read;
    std::span<Member> all;
    Mode m;
    Mode tag_mode;
    size_t next = 0;
    Value kept;
    Member& here() { return all[next - 1]; }
    Result<std::optional<std::string_view>> next_key() {
      if (next == all.size()) return std::optional<std::string_view>();
      return std::optional<std::string_view>(all[next++].key());
    }
    Status skip() { return {}; }
    Result<size_t> tag() { return d.e.read_unit(here().value, tag_mode); }
    Status content(size_t i) { return read(i, &here().value, m); }
    Status hold() {
      kept = m == Mode::kConsume ? std::move(here().value) : Value(here().value);
      return {};
    }
    Status held(size_t i) { return read(i, &kept, Mode::kConsume); }
    Status absent(size_t i) { return read(i, nullptr, m); }
  } members{*this, read_content, v.members(), m, tag_needs_null ? Mode::kInPlace : m};
  return read_adjacent_members(*this, members);
}

// The reading above, from the text: members are taken as they come, and only
// content that comes before its tag is passed over and read again from its
// text once the tag is known, as a held tree would be read: consumed.
Status AdjacentDesc::read_streamed(void* out, Reader& r, ReadContentFn f,
                                   ReadContentTextFn g) const {
  auto content_from = [&](Reader& from, size_t i) -> Status {
    if (kinds[i] != ContentKind::kUnit) return g(out, i, from);
    QV_ASSIGN_OR_RETURN(bool null, from.read_null());
    if (!null) return Err(from.invalid_type_here(unit_expectation(i)));
    return f(out, i, nullptr, Mode::kInPlace);
  };
  auto content_here = [&](size_t i) { return content_from(r, i); };
  QV_ASSIGN_OR_RETURN(char c, r.peek_value());
  if (c == '[') {
    QV_TRY(r.begin_array());
    Status s = [&]() -> Status {
      QV_ASSIGN_OR_RETURN(bool more, r.next_element());
      if (!more) return Err(invalid_length(0, expecting()));
      QV_ASSIGN_OR_RETURN(char id, r.peek_value());
      size_t i = 0;
      if (id == '"') {
        QV_ASSIGN_OR_RETURN(std::string_view name, r.read_string("variant identifier"));
        auto found = e.lookup(name);
        if (!found) return Err(r.with_position(std::move(found).error()));
        i = *found;
      } else if (id >= '0' && id <= '9') {
        QV_ASSIGN_OR_RETURN(uint64_t n, r.read_u64("variant identifier"));
        auto found = e.from_index(n);
        if (!found) return Err(r.with_position(std::move(found).error()));
        i = *found;
      } else {
        return Err(r.invalid_type_here("variant identifier"));
      }
      QV_ASSIGN_OR_RETURN(more, r.next_element());
      if (!more) return Err(invalid_length(1, expecting()));
      QV_TRY(content_here(i));
      return refuse_leftovers(r, 2, elements_in_sequence(2));
    }();
    return end_array_after(r, std::move(s));
  }
  if (c != '{') return Err(r.invalid_type_here(expecting()));
  QV_TRY(r.begin_object());
  struct TextMembers {
    const AdjacentDesc& d;
    Reader& r;
    decltype(content_from)& read;
    ReadContentFn f;
    void* out;
    Reader::Held kept;
    // The alternative the held content was already read as, if any.
    size_t read_as = std::numeric_limits<size_t>::max();
    Result<std::optional<std::string_view>> next_key() { return r.next_key(); }
    Status skip() { return r.skip_value(); }
    Result<size_t> tag() {
      QV_ASSIGN_OR_RETURN(size_t i, d.e.read_unit(r, d.tag_needs_null));
      const size_t last = d.last_tag.value.load(std::memory_order_relaxed);
      const size_t now = ((i + 1) << 1) | ((last >> 1) == i + 1 ? 1 : 0);
      if (now != last) d.last_tag.value.store(now, std::memory_order_relaxed);
      return i;
    }
    Status content(size_t i) { return read(r, i); }
    // The held text from `h.at` to `end`, read as this reader would read it.
    Status read_held(const Reader::Held& h, size_t end, size_t i, bool whole) {
      Reader from(r.input().substr(h.at, end - h.at),
                  r.checks_utf8() ? Reader::Utf8::kCheck : Reader::Utf8::kTrusted);
      r.read_held_in(from, h);
      from.stream_choices();
      from.read_as_consumed();
      QV_TRY(read(from, i));
      if (whole) return from.finish();
      kept = h;
      kept.end = h.at + from.offset();
      return {};
    }
    Status hold() {
      // The alternative the tag named twice running is most likely named
      // again: the content is read as it where it stands, which checks it
      // as the reading of the held text would, on the same bytes. On any
      // failure it is passed over as usual, and read again once the tag is
      // known, for the verdict and the error that reading gives.
      // Content that fails to read as the guess is read twice: were the
      // choices in it guessed again then, the work would double at every
      // level of choices one in another.
      if (const size_t last = d.last_tag.value.load(std::memory_order_relaxed);
          (last & 1) && !t_no_guess) {
        QV_ASSIGN_OR_RETURN(char c, r.peek_value());
        std::optional<Reader::Held> here;
        if (c == '{' || c == '[') here = RecordDesc::unchecked_hold_here(r);
        if (here) {
          const size_t guess = (last >> 1) - 1;
          bool whole = false;
          {
            DroppedErrors dropped;
            whole = static_cast<bool>(read_held(*here, r.input().size(), guess, false));
          }
          if (whole) {
            RecordDesc::pass_held(r, kept);
            read_as = guess;
            return {};
          }
        }
      }
      QV_ASSIGN_OR_RETURN(kept, r.hold_value());
      return {};
    }
    Status held(size_t i) {
      if (i == read_as) return {};
      const bool was = std::exchange(t_no_guess, true);
      Status s = read_held(kept, kept.end, i, true);
      t_no_guess = was;
      return s;
    }
    Status absent(size_t i) { return f(out, i, nullptr, Mode::kInPlace); }
  } members{*this, r, content_from, f, out};
  Status s = read_adjacent_members(*this, members);
  // Content passed over unchecked: its own error came before any other.
  if (!s) QV_TRY(r.check_held(members.kept));
  return end_object_after(r, std::move(s));
}

Result<size_t> InternalDesc::read_tag(const Value& v) const {
  if (names_only && !v.is_string()) return Err(invalid_type(describe(v), "variant identifier"));
  return e.read_identifier(v);
}

Status InternalDesc::read(void* out, Value& v, Mode m, ReadContentFn f) const {
  if (v.is_array() && !array_expecting.empty()) {
    auto el = v.elements();
    if (el.empty()) {
      return Err(sequence ? missing_field(tag) : invalid_length(0, array_expecting));
    }
    QV_ASSIGN_OR_RETURN(size_t index, read_tag(el[0]));
    if (kinds[index] == ContentKind::kUnit) {
      if (el.size() > 1) {
        return Err(invalid_length(sequence ? el.size() - 1 : el.size(), extra_elements));
      }
      return f(out, index, nullptr, m);
    }
    Value rest = Value::array();
    rest.reserve(el.size() - 1);
    for (size_t i = 1; i < el.size(); ++i)
      rest.push_back(m == Mode::kConsume ? std::move(el[i]) : Value(el[i]));
    return f(out, index, &rest, Mode::kConsume);
  }
  if (!v.is_object()) {
    return Err(invalid_type(describe(v), "internally tagged enum " + e.name));
  }
  std::optional<size_t> index;
  Value rest = Value::object();
  for (Member& mem : v.members()) {
    if (mem.key() == tag) {
      if (index) return Err(duplicate_field(tag));
      QV_ASSIGN_OR_RETURN(index, read_tag(mem.value));
      continue;
    }
    if (m == Mode::kConsume) {
      rest.append(std::move(mem.key_text), std::move(mem.value));
    } else {
      rest.append(Text(mem.key_text), Value(mem.value));
    }
  }
  if (!index) return Err(missing_field(tag));
  return f(out, *index, kinds[*index] == ContentKind::kUnit ? nullptr : &rest, Mode::kConsume);
}

Status InternalDesc::read(void* out, Reader& r, ReadContentFn f, ReadBesideFn g) const {
  QV_ASSIGN_OR_RETURN(char c, r.peek_value());
  if (c != '{' || tag.empty()) {
    return read_buffered(r, Mode::kConsume, [&](Value& v, Mode m) { return read(out, v, m, f); });
  }
  const size_t at = r.offset();
  QV_TRY(r.check_value());
  const std::string_view text = r.input().substr(at, r.offset() - at);
  {
    // The errors of this reading are never seen: the tree's are the answer.
    DroppedErrors dropped;
    if (read_checked(out, text, f, g)) return {};
  }
  // The text was checked as `r` reads it: it reads as that tree.
  Reader again(text, Reader::Utf8::kTrusted);
  QV_ASSIGN_OR_RETURN(Value v, again.read_value());
  return read(out, v, Mode::kConsume, f);
}

// The tag of the object `text` as the tree's reading above reads it, but
// only its first: read as a name (an index is left to the tree). The rest of
// the text is passed over unchecked.
Result<size_t> InternalDesc::find_tag(std::string_view text) const {
  Reader t(text, Reader::Utf8::kTrusted);
  QV_ASSIGN_OR_RETURN(char c, t.peek_value());
  if (c != '{') return Err(t.invalid_type_here("an object"));
  QV_TRY(t.begin_object());
  for (;;) {
    QV_ASSIGN_OR_RETURN(std::optional<std::string_view> key, t.next_key());
    if (!key) return Err(missing_field(tag));
    if (*key != tag) {
      QV_TRY(t.skip_value());
      continue;
    }
    QV_ASSIGN_OR_RETURN(c, t.peek_value());
    if (c != '"') return Err(t.invalid_type_here("variant identifier"));
    QV_ASSIGN_OR_RETURN(std::string_view name, t.read_string("variant identifier"));
    return e.lookup(name);
  }
}

// As the tree's reading above: one tag, and the other members, in order, as
// the alternative's content, read as consumed. Any failure leaves `out` as
// it was.
Status InternalDesc::read_checked(void* out, std::string_view text, ReadContentFn f,
                                  ReadBesideFn g) const {
  QV_ASSIGN_OR_RETURN(size_t index, find_tag(text));
  Reader content(text, Reader::Utf8::kTrusted);
  content.read_as_consumed();
  if (kinds[index] != ContentKind::kUnit) return g(out, index, content, tag);
  // A second tag is refused however far it stands.
  QV_TRY(content.begin_object());
  bool seen = false;
  for (;;) {
    QV_ASSIGN_OR_RETURN(std::optional<std::string_view> key, content.next_key());
    if (!key) break;
    if (*key == tag) {
      if (seen) return Err(duplicate_field(tag));
      seen = true;
    }
    QV_TRY(content.skip_value());
  }
  return f(out, index, nullptr, Mode::kConsume);
}

Status InternalDesc::read_document(void* out, std::string_view text, Reader::Utf8 utf8,
                                   ReadContentFn f, ReadBesideFn g) const {
  if (!tag.empty()) {
    // The errors of this reading are never seen: those of the reading below
    // are the answer.
    DroppedErrors dropped;
    // The reading checks all it passes over, and the text must end with the
    // value: it accepts what a check of the document first would.
    Reader content(text, utf8);
    content.check_skipped();
    content.read_as_consumed();
    auto index = find_tag(text);
    if (index && kinds[*index] != ContentKind::kUnit && g(out, *index, content, tag) &&
        content.finish())
      return {};
  }
  Reader r(text, utf8);
  QV_TRY(read(out, r, f, g));
  return r.finish();
}

}  // namespace qv::json::internal

namespace qv::json {
std::string raw_text(const Value& v) {
  if (std::string_view s = v.source(); !s.empty()) return std::string(s);
  return to_json(v);
}
}  // namespace qv::json

namespace qv::json::internal {

Error untagged_failure(std::string_view name) {
  return Error::data("data did not match any variant of untagged enum " + std::string(name));
}

bool cannot_read(const RecordDesc& rec, const Value& v) {
  if (!v.is_object()) return rec.object_only;
  // The members named as read() names them, by find() from the same hints:
  // a required member that none names fails the read, whatever else does.
  Seen seen(rec.fields.size());
  size_t hint = 0;
  for (const Member& m : std::as_const(v).members()) {
    const int i = rec.find(m.key(), hint);
    if (i < 0) continue;
    hint = static_cast<size_t>(i) + 1;
    seen.test_and_set(hint - 1);
  }
  for (size_t i : rec.required) {
    if (!seen.test(i)) return true;
  }
  return false;
}

}  // namespace qv::json::internal
