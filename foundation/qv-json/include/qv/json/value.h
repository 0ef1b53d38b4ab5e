// File: qv/json/value.h
//
// The buffered tree: one JSON value held in memory, built once per message
// by Reader::read_document() and then read by any number of readers.
//
//   qv::json::Reader r(text);             // text must outlive the tree
//   QV_ASSIGN_OR_RETURN(qv::json::Value v, r.read_document());
//   if (const Value* id = v.find("clientId"); id && id->is_u64()) ...
//   for (const Member& m : v.members()) { m.key(); m.value; }
//
// Kinds: null, bool, u64, i64, f64, string, array, object.
//  - A number without fraction or exponent is u64 when it has no minus sign
//    and fits, i64 when negative and fits; every other number, minus zero
//    included, is f64.
//  - A string without escapes is borrowed: it points into the input text,
//    which must outlive the tree. Strings with escapes, and strings made with
//    Value::string(), are owned. The reader keeps an escaped string of at
//    most Value::kHeldBytes bytes in the Value itself: as_string() then
//    points into the Value, and is valid while the Value stays where it is
//    (a move or copy takes the text along).
//  - An object keeps its members in text order, a repeated key included.
//    insert() replaces a key's value in place instead (generic JSON objects).
//
// Copying a Value copies the whole tree (borrowed strings stay borrowed).
//
// An array or object built by the reader keeps its source: the exact bytes it
// was read from (source()), so a payload kept as raw JSON is cut out of the
// input instead of being written anew. Like a borrowed string, the source
// points into the input text. A small object read from text finds its
// source again from where its first key stands (a key moved out keeps its
// view): one whose first key is replaced by hand may have none.
//
// What the tree held is wiped when it is freed: owned strings and keys, and
// the element storage of arrays and objects (records carry keys, passwords
// and session ids). The reader places a tree's containers together in a few
// chunks, freed when nothing in them lives: a container moved out of its
// tree stays valid after the tree and the reader are gone.
//
// A Value is one word, a Member two: a tree of small values takes a few
// bytes per byte of its text. Numbers too large for the word, and floating
// point numbers of a magnitude outside [2^-32, 2^32), are kept in a box of
// their own.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::json {

enum class Kind : uint8_t { kNull, kBool, kU64, kI64, kF64, kString, kArray, kObject };

class Value;
struct Member;

namespace internal {
// Tags the constructors that take over what another entry holds, field by
// field, leaving it as it was: that entry is then never used or destroyed
// again (the reader's staging forgets it; its storage is wiped when freed).
struct Relocate {};
}  // namespace internal

namespace internal {
// One word holds a value, a string slot or a key. Its top three bits are the
// kind (zero in a Text), the next two its form, and the low 59 bits its
// payload. A payload that points takes the low 47 bits (the user half of an
// x86-64 address space), and the 12 bits above them hold a short length or
// count.
namespace word {
constexpr int kKindShift = 61;
constexpr int kFormShift = 59;
constexpr int kAuxShift = 47;
constexpr uint64_t kPayload = (uint64_t{1} << kFormShift) - 1;
constexpr uint64_t kPointer = (uint64_t{1} << kAuxShift) - 1;
constexpr uint64_t kAuxMax = (uint64_t{1} << (kFormShift - kAuxShift)) - 1;
// Forms. Inline: all of it is in the word (a borrowed string: its address
// and length; an empty container read from text: its source). Heap: a
// block of its own. Arena: in a reader's chunk. Held: a string's own bytes
// in the word (for f64: zero, the payload its sign; for an object or an
// array: in a reader's chunk without a header, see
// Value::adopt_compact_object() and Value::adopt_compact_array()).
constexpr uint64_t kInline = 0, kHeap = 1, kArena = 2, kHeld = 3;
// The five bits above the payload.
constexpr uint64_t tag_index(Kind kind, uint64_t form) {
  return uint64_t{static_cast<uint8_t>(kind)} << 2 | form;
}
constexpr uint64_t tag(Kind kind, uint64_t form) { return tag_index(kind, form) << kFormShift; }
// The tags of values that hold something: a box, a string's block or own
// bytes, a container's storage.
constexpr uint32_t kHolding = [] {
  uint32_t m = 0;
  for (Kind k : {Kind::kU64, Kind::kI64, Kind::kF64, Kind::kString, Kind::kArray, Kind::kObject})
    m |= 1u << tag_index(k, kHeap) | 1u << tag_index(k, kArena);
  return m | 1u << tag_index(Kind::kString, kHeld) | 1u << tag_index(Kind::kObject, kHeld) |
         1u << tag_index(Kind::kArray, kHeld);
}();
// Whether `p` fits the pointer payload and `n` its length beside it.
inline bool fits(const void* p, size_t n) {
  return n <= kAuxMax && (reinterpret_cast<uintptr_t>(p) >> kAuxShift) == 0;
}
inline uint64_t pointing(const void* p, size_t n) {
  return uint64_t{n} << kAuxShift | reinterpret_cast<uintptr_t>(p);
}
}  // namespace word

// A string of its own block (Text's heap form): an owned copy, its bytes
// right after this header, or a borrowed view too long for the word.
struct HeapText {
  const char* data;
  uint64_t size;  // the top bit set when borrowed
  static constexpr uint64_t kBorrowed = uint64_t{1} << 63;
  bool borrowed() const { return (size & kBorrowed) != 0; }
  std::string_view view() const { return {data, static_cast<size_t>(size & ~kBorrowed)}; }
};
}  // namespace internal

// A string slot: borrowed view or owned copy, in one word.
class Text {
 public:
  Text() noexcept = default;
  [[gnu::always_inline]] static Text borrowed(std::string_view s) {
    Text t;
    if (internal::word::fits(s.data(), s.size())) [[likely]] {
      t.w_ = internal::word::pointing(s.data(), s.size());
    } else {
      t.w_ = borrowed_block(s);
    }
    return t;
  }
  static Text owned(std::string_view s);  // copies
  Text(const Text& o);
  // A borrowed view is left where it was (it owns nothing): an object's
  // first key, moved out, still tells where the object's text starts.
  Text(Text&& o) noexcept : w_(o.w_) {
    if ((o.w_ >> internal::word::kFormShift) != 0) o.w_ = 0;
  }
  Text(internal::Relocate, const Text& o) noexcept : w_(o.w_) {}
  Text& operator=(Text o) noexcept {
    swap(o);
    return *this;
  }
  ~Text() {
    if (w_ >> internal::word::kFormShift) release();
  }
  std::string_view view() const {
    if ((w_ >> internal::word::kFormShift) == 0) [[likely]]
      return {reinterpret_cast<const char*>(w_ & internal::word::kPointer),
              static_cast<size_t>(w_ >> internal::word::kAuxShift)};
    return heap()->view();
  }
  bool is_borrowed() const { return (w_ >> internal::word::kFormShift) == 0 || heap()->borrowed(); }
  // A borrowed view kept in the word itself (not one too long for it).
  bool is_borrowed_view() const {
    return (w_ >> internal::word::kFormShift) == 0 && view().data() != nullptr;
  }
  void swap(Text& o) noexcept { std::swap(w_, o.w_); }

 private:
  friend class Value;
  internal::HeapText* heap() const {
    return reinterpret_cast<internal::HeapText*>(w_ & internal::word::kPointer);
  }
  static uint64_t borrowed_block(std::string_view s);  // a borrowed view in a HeapText
  void release() noexcept;                             // wipes and frees the heap form
  // Inline (a borrowed view) or heap; the kind bits stay zero.
  uint64_t w_ = 0;
};

namespace internal {
// The storage of an array's elements or an object's members: a header, then
// room for the entries.
//
// Storage made in code, and a container too large for the reader's chunks,
// has a Block: its source, its room (`cap` entries) and how many are there,
// so it can grow.
struct Block {
  const char* src_p;
  uint32_t src_n;
  uint32_t cap;
  uint32_t n;
  uint32_t unused;
};
static_assert(sizeof(Block) == 24);
inline Block* block_of(void* entries) { return static_cast<Block*>(entries) - 1; }
inline const Block* block_of(const void* entries) { return static_cast<const Block*>(entries) - 1; }
// Raw room for `cap` entries after a Block (cap and an empty source set).
void* allocate_entries(size_t entry_size, uint32_t cap);
// Wipes the header and all `cap` entries' bytes, then frees: a moved-from
// entry still holds the bytes of numbers and the addresses of borrowed text.
void free_entries(void* entries, size_t entry_size) noexcept;
template <class T>
T* allocate_entries(uint32_t cap) {
  return static_cast<T*>(allocate_entries(sizeof(T), cap));
}
// Most containers read from text never grow: the reader places exactly
// their entries in a chunk it shares among the containers of its input (one
// bump of a pointer instead of a heap block each). Their header is an
// ArenaBlock: where the opening bracket is in that input and where the chunk
// starts; the count of entries is in the value's word, and the source's
// length is found again, when asked for, by matching brackets. A string's
// own copy, and a number too large for the word, are placed the same way
// (`open` then holds the string's length). A chunk is freed, wiped, when
// the last thing in it goes and its reader is done with it, whichever tree
// or thread that thing has moved to.
struct Chunk;
struct ArenaBlock {
  uint32_t open;      // offset of the opening bracket in the chunk's input
  uint32_t chunk_at;  // bytes from the chunk's start to this header
};
static_assert(sizeof(ArenaBlock) == 8);
inline ArenaBlock* arena_block_of(const void* entries) {
  return static_cast<ArenaBlock*>(const_cast<void*>(entries)) - 1;
}
// The opening bracket of the container whose entries these are.
const char* arena_open(const void* entries) noexcept;
// The container's entries are gone (destroyed or moved out): its chunk may go.
void release_arena_entries(void* entries) noexcept;
// The length of the array or object whose text starts at `open` (its
// bracket), up to and including its closing bracket; the text is one that
// read as JSON.
size_t source_length(const char* open) noexcept;
}  // namespace internal

class Value {
 public:
  Value() noexcept = default;
  static Value null() { return Value(); }
  static Value boolean(bool b) { return Value(internal::word::tag(Kind::kBool, 0) | (b ? 1 : 0)); }
  // Whether a number is kept in the word itself, or needs a box of its own.
  static constexpr bool inline_u64(uint64_t n) { return n <= internal::word::kPayload; }
  static constexpr bool inline_i64(int64_t n) {
    return n >= -(int64_t{1} << (internal::word::kFormShift - 1));
  }
  static bool inline_f64(double d) {
    const uint64_t b = std::bit_cast<uint64_t>(d);
    return ((b >> 52 & 0x7FF) - kExponentBase) < 64 || (b << 1) == 0;
  }
  static Value u64(uint64_t n) {
    if (inline_u64(n)) [[likely]]
      return Value(internal::word::tag(Kind::kU64, 0) | n);
    return boxed(Kind::kU64, n);
  }
  // Kept as u64 when not negative.
  static Value i64(int64_t n) {
    if (n >= 0) return u64(static_cast<uint64_t>(n));
    if (inline_i64(n)) [[likely]]
      return Value(internal::word::tag(Kind::kI64, 0) |
                   (static_cast<uint64_t>(n) & internal::word::kPayload));
    return boxed(Kind::kI64, static_cast<uint64_t>(n));
  }
  // Kept in the word when its magnitude is in [2^-32, 2^32) or it is zero:
  // its exponent then takes six bits, the sign and the full mantissa the rest.
  static Value f64(double d) {
    const uint64_t b = std::bit_cast<uint64_t>(d);
    const uint64_t e = (b >> 52 & 0x7FF) - kExponentBase;
    if (e < 64) [[likely]]
      return Value(internal::word::tag(Kind::kF64, 0) | (b >> 63) << 58 | e << 52 |
                   (b & kMantissa));
    if ((b << 1) == 0)
      return Value(internal::word::tag(Kind::kF64, internal::word::kHeld) | b >> 63);
    return boxed(Kind::kF64, b);
  }
  static Value string(std::string_view s);  // owned copy
  // The caller keeps `s` alive.
  [[gnu::always_inline]] static Value borrowed(std::string_view s) {
    return adopt_text(Text::borrowed(s));
  }
  static Value array() { return Value(internal::word::tag(Kind::kArray, internal::word::kHeap)); }
  static Value object() { return Value(internal::word::tag(Kind::kObject, internal::word::kHeap)); }

  Value(const Value& o);
  Value(Value&& o) noexcept : w_(o.w_) { o.forget(); }
  Value(internal::Relocate, const Value& o) noexcept : w_(o.w_) {}
  Value& operator=(const Value& o);
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      if (holds()) destroy();
      w_ = o.w_;
      o.forget();
    }
    return *this;
  }
  ~Value() {
    // Inline values, borrowed strings and empty containers read from text,
    // the common values that hold nothing, are passed by without a call.
    if (holds()) destroy();
  }

  Kind kind() const { return static_cast<Kind>(w_ >> internal::word::kKindShift); }
  bool is_null() const { return kind() == Kind::kNull; }
  bool is_bool() const { return kind() == Kind::kBool; }
  bool is_u64() const { return kind() == Kind::kU64; }
  bool is_i64() const { return kind() == Kind::kI64; }
  bool is_f64() const { return kind() == Kind::kF64; }
  bool is_integer() const { return is_u64() || is_i64(); }
  bool is_string() const { return kind() == Kind::kString; }
  bool is_array() const { return kind() == Kind::kArray; }
  bool is_object() const { return kind() == Kind::kObject; }

  // Accessors; calling one on another kind is a programming error (asserted).
  bool as_bool() const;
  uint64_t as_u64() const;
  int64_t as_i64() const;
  double as_f64() const;
  std::string_view as_string() const;
  bool is_borrowed_string() const;  // a string that points into the input
  // Moves an owned string out (a borrowed one is copied); leaves null.
  std::string take_string();

  // Arrays.
  // Elements or members; 0 for scalars.
  size_t size() const {
    const uint64_t t = w_ >> internal::word::kFormShift;
    if (t == kArenaArray || t == kArenaObject) return aux();
    if (t == kCompactObject || t == kCompactArray) return w_ & 7;
    if ((t == kHeapArray || t == kHeapObject) && pointer() != nullptr)
      return internal::block_of(pointer())->n;
    return 0;
  }
  std::span<Value> elements();
  std::span<const Value> elements() const;
  void push_back(Value v);
  void reserve(size_t n);

  // Objects.
  std::span<Member> members();
  std::span<const Member> members() const;
  // Adds a member at the end, even when the key is already present.
  void append(Text key, Value v);
  void append(std::string_view key, Value v);  // copies the key
  // Generic-object insert: replaces the value of the first member with that
  // key in place and returns the old value, or appends.
  std::optional<Value> insert(std::string_view key, Value v);
  // First member with the key, or nullptr.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // The bytes of the input this array or object was read from; empty for
  // scalars and for containers made in code.
  std::string_view source() const;
  // Only arrays and objects keep a source.
  void set_source(std::string_view s);

  // Merges repeated keys: each key keeps its first position and its last
  // value, recursively (the generic form of a parsed object).
  void merge_repeated_keys();

  friend bool operator==(const Value& a, const Value& b);

  // Internal: adopt entries built by the reader in storage from
  // internal::allocate_entries() or, when `arena`, exactly `n` entries (at
  // most internal::word::kAuxMax) in a reader's chunk (after an
  // internal::ArenaBlock); the first `n` constructed.
  static Value adopt_array(Value* entries, uint32_t n, bool arena) {
    return adopt_entries(Kind::kArray, entries, n, arena);
  }
  static Value adopt_object(Member* entries, uint32_t n, bool arena) {
    return adopt_entries(Kind::kObject, entries, n, arena);
  }
  // An object of `n` members (1 to 7) whose first key is a borrowed view of
  // the text, placed in a reader's chunk of at most kCompactChunk bytes,
  // `offset` eight-byte words from its start, with no header: the word
  // holds the count in its low three bits and the offset above the
  // pointer; its source starts at the bracket before that first key.
  static constexpr size_t kCompactChunk = size_t{8} << 12;
  static constexpr size_t kCompactMembers = 7;
  static Value adopt_compact_object(Member* entries, uint32_t n, uint32_t offset) {
    assert(n >= 1 && n <= kCompactMembers && offset <= internal::word::kAuxMax);
    return Value(internal::word::tag(Kind::kObject, internal::word::kHeld) |
                 internal::word::pointing(entries, offset) | n);
  }
  // An array of one empty container, `[[]]` or `[{}]` read from text, whose
  // entry is placed in a reader's chunk as adopt_compact_object() places
  // members: no header, the count and the offset in the word. Its source is
  // found from where the entry stands in the chunk, whatever the entry
  // holds later: the chunk keeps where a run of them, five bytes apart in
  // the text as in [[[]],[[]],...], starts (internal::Arena::place_single()).
  static Value adopt_compact_array(Value* entry, uint32_t offset) {
    assert(offset <= internal::word::kAuxMax);
    return Value(internal::word::tag(Kind::kArray, internal::word::kHeld) |
                 internal::word::pointing(entry, offset) | 1);
  }
  static Value adopt_text(Text t) {
    Value v(t.w_ | internal::word::tag(Kind::kString, 0));
    t.w_ = 0;
    return v;
  }
  // A string's own copy of `n` bytes in a reader's chunk (after an
  // internal::ArenaBlock): an escaped string costs no heap block of its own.
  static Value adopt_arena_string(const char* p, uint32_t n) {
    internal::arena_block_of(p)->open = n;
    return Value(internal::word::tag(Kind::kString, internal::word::kArena) |
                 reinterpret_cast<uintptr_t>(p));
  }
  // A number's box (8 bytes after an internal::ArenaBlock) in a reader's
  // chunk, holding the bits of `kind`'s type (u64, i64 or f64).
  static Value adopt_arena_number(Kind kind, const uint64_t* box) {
    return Value(internal::word::tag(kind, internal::word::kArena) |
                 reinterpret_cast<uintptr_t>(box));
  }
  // The longest owned string kept in the Value itself (adopt_held()).
  static constexpr size_t kHeldBytes = 7;
  // A string's own copy of `n` (at most kHeldBytes) bytes, kept in the Value:
  // a short escaped string costs no storage at all. The bytes are those of
  // `bytes` in memory order, the rest zero.
  static Value adopt_held(uint64_t bytes, uint32_t n) {
    static_assert(std::endian::native == std::endian::little);
    return Value(internal::word::tag(Kind::kString, internal::word::kHeld) | uint64_t{n} << 56 |
                 (bytes & ((uint64_t{1} << 56) - 1)));
  }
  // An empty array or object read from `source`.
  static Value adopt_bare(bool object, std::string_view source) {
    const Kind kind = object ? Kind::kObject : Kind::kArray;
    if (internal::word::fits(source.data(), source.size())) [[likely]]
      return Value(internal::word::tag(kind, internal::word::kInline) |
                   internal::word::pointing(source.data(), source.size()));
    Value v(internal::word::tag(kind, internal::word::kHeap));
    v.set_source(source);
    return v;
  }

 private:
  static constexpr uint64_t kExponentBase = 1023 - 32;
  static constexpr uint64_t kMantissa = (uint64_t{1} << 52) - 1;
  static constexpr uint64_t kHeapArray =
      internal::word::tag_index(Kind::kArray, internal::word::kHeap);
  static constexpr uint64_t kArenaArray =
      internal::word::tag_index(Kind::kArray, internal::word::kArena);
  static constexpr uint64_t kHeapObject =
      internal::word::tag_index(Kind::kObject, internal::word::kHeap);
  static constexpr uint64_t kArenaObject =
      internal::word::tag_index(Kind::kObject, internal::word::kArena);
  static constexpr uint64_t kCompactObject =
      internal::word::tag_index(Kind::kObject, internal::word::kHeld);
  static constexpr uint64_t kCompactArray =
      internal::word::tag_index(Kind::kArray, internal::word::kHeld);
  explicit constexpr Value(uint64_t w) noexcept : w_(w) {}
  static Value boxed(Kind kind, uint64_t bits);  // in a heap box
  static Value adopt_entries(Kind kind, void* entries, uint32_t n, bool arena) {
    assert(!arena || n <= internal::word::kAuxMax);
    if (arena)
      return Value(internal::word::tag(kind, internal::word::kArena) |
                   internal::word::pointing(entries, n));
    internal::block_of(entries)->n = n;
    return Value(internal::word::tag(kind, internal::word::kHeap) |
                 reinterpret_cast<uintptr_t>(entries));
  }
  uint64_t form() const { return w_ >> internal::word::kFormShift & 3; }
  uint64_t tag() const { return w_ >> internal::word::kFormShift; }
  size_t aux() const {
    return static_cast<size_t>(w_ >> internal::word::kAuxShift & internal::word::kAuxMax);
  }
  void* pointer() const { return reinterpret_cast<void*>(w_ & internal::word::kPointer); }
  // A container's entries (a compact object's count is in the low bits).
  void* entries() const {
    return reinterpret_cast<void*>(w_ & internal::word::kPointer & ~uint64_t{7});
  }
  // The chunk a container read from text is placed in, or null.
  internal::Chunk* home() const;
  bool holds() const { return (internal::word::kHolding >> tag() & 1) != 0; }
  // Frees a tree's storage (value.cc).
  struct Freeing;
  friend struct Freeing;
  void destroy();
  // A moved-from Value is null, and keeps no copy of a string held in it: the
  // store is an input of this barrier, so it is not elided as dead; nothing
  // else of what the compiler knows of memory is lost.
  void forget() noexcept {
    w_ = 0;
    __asm__ __volatile__("" : : "m"(w_));
  }
  void grow_to(uint32_t cap);
  uint32_t capacity() const;
  uint64_t w_ = 0;
};
static_assert(sizeof(Value) == 8);

struct Member {
  Text key_text;
  Value value;
  std::string_view key() const { return key_text.view(); }
  friend bool operator==(const Member& a, const Member& b) {
    return a.key() == b.key() && a.value == b.value;
  }
};
static_assert(sizeof(Member) == 16);

// The description of a found value in "invalid type"/"invalid value"
// messages: null, boolean `true`, integer `5`, floating point `1.0`,
// string "a\"b", sequence, map.
std::string describe(const Value& v);
// "floating point `...`" digits: shortest round trip, ".0" when integral,
// exponent form below 1e-5 and from 1e16 up; NaN, inf, -inf.
std::string format_float(double d);
// `string "..."` with the text debug-escaped (\" \\ \t \r \n \0, other
// non-printable characters and combining marks as \u{hex}).
std::string describe_string(std::string_view s);

// While one lives, on its thread, descriptions of found strings and unknown
// variant names quote only their first `limit` bytes (then "..."), so that an
// error about a huge value costs no copy of it. Only for errors whose text
// never leaves the process, such as a message's reading error that is
// dropped; everywhere else the texts stay exact.
//
//   { qv::json::BoundedQuotes bounded;  auto envelope = read(value); ... }
class BoundedQuotes {
 public:
  static constexpr std::size_t kDefaultLimit = 64;
  explicit BoundedQuotes(std::size_t limit = kDefaultLimit);
  ~BoundedQuotes();
  BoundedQuotes(const BoundedQuotes&) = delete;
  BoundedQuotes& operator=(const BoundedQuotes&) = delete;

  // The limit in force on this thread (SIZE_MAX outside any scope).
  static std::size_t current();

 private:
  std::size_t saved_;
};

// gtest printing.
std::ostream& operator<<(std::ostream& os, const Value& v);

}  // namespace qv::json
