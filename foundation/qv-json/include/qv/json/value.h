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
// points into the input text.
//
// What the tree held is wiped when it is freed: owned strings and keys, and
// the element storage of arrays and objects (records carry keys, passwords
// and session ids). The reader places a tree's containers together in a few
// chunks, freed when nothing in them lives: a container moved out of its
// tree stays valid after the tree and the reader are gone.
#pragma once

#include <bit>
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

// A string slot: borrowed view or owned heap copy.
class Text {
 public:
  Text() = default;
  static Text borrowed(std::string_view s) {
    Text t;
    t.data_ = s.data();
    t.size_ = static_cast<uint32_t>(s.size());
    return t;
  }
  static Text owned(std::string_view s);  // copies
  Text(const Text& o);
  Text(Text&& o) noexcept : data_(o.data_), size_(o.size_), owned_(o.owned_) {
    o.data_ = nullptr;
    o.size_ = 0;
    o.owned_ = 0;
  }
  Text(internal::Relocate, const Text& o) noexcept
      : data_(o.data_), size_(o.size_), owned_(o.owned_) {}
  Text& operator=(Text o) noexcept {
    swap(o);
    return *this;
  }
  ~Text() {
    if (owned_) release();
  }
  std::string_view view() const { return {data_, size_}; }
  bool is_borrowed() const { return !owned_; }
  void swap(Text& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(owned_, o.owned_);
  }

 private:
  friend class Value;
  void release() noexcept;  // wipes and frees an owned copy
  const char* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t owned_ = 0;
};

namespace internal {
// The storage of an array's elements or an object's members: a header, then
// room for the entries. A container read from text keeps its source in its
// header, so a Value itself stays two words.
//
// Storage made in code, and a container too large for the reader's chunks,
// has a Block: its source and its room (`cap` entries), so it can grow.
struct Block {
  const char* src_p;
  uint32_t src_n;
  uint32_t cap;
};
static_assert(sizeof(Block) == 16);
inline Block* block_of(void* entries) { return static_cast<Block*>(entries) - 1; }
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
// starts; the source's length is found again, when asked for, by matching
// brackets. A chunk is freed, wiped, when the last container in it goes and
// its reader is done with it, whichever tree or thread that container has
// moved to.
struct ArenaBlock {
  uint32_t open;      // offset of the opening bracket in the chunk's input
  uint32_t chunk_at;  // bytes from the chunk's start to this header
};
static_assert(sizeof(ArenaBlock) == 8);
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
  Value() noexcept { u_.u = 0; }
  static Value null() { return Value(); }
  static Value boolean(bool b) {
    Value v;
    v.kind_ = Kind::kBool;
    v.u_.b = b;
    return v;
  }
  static Value u64(uint64_t n) {
    Value v;
    v.kind_ = Kind::kU64;
    v.u_.u = n;
    return v;
  }
  // Kept as u64 when not negative.
  static Value i64(int64_t n) {
    Value v;
    v.kind_ = n >= 0 ? Kind::kU64 : Kind::kI64;
    v.u_.i = n;
    return v;
  }
  static Value f64(double d) {
    Value v;
    v.kind_ = Kind::kF64;
    v.u_.d = d;
    return v;
  }
  static Value string(std::string_view s);  // owned copy
  // The caller keeps `s` alive.
  static Value borrowed(std::string_view s) {
    Value v;
    v.kind_ = Kind::kString;
    v.n_ = static_cast<uint32_t>(s.size());
    v.u_.s = s.data();
    return v;
  }
  static Value array() {
    Value v;
    v.kind_ = Kind::kArray;
    return v;
  }
  static Value object() {
    Value v;
    v.kind_ = Kind::kObject;
    return v;
  }

  Value(const Value& o);
  Value(Value&& o) noexcept
      : kind_(o.kind_), owned_(o.owned_), bare_(o.bare_), arena_(o.arena_), n_(o.n_), u_(o.u_) {
    if (o.holds_text()) o.wipe_held();
    o.kind_ = Kind::kNull;
  }
  Value(internal::Relocate, const Value& o) noexcept
      : kind_(o.kind_), owned_(o.owned_), bare_(o.bare_), arena_(o.arena_), n_(o.n_), u_(o.u_) {}
  Value& operator=(const Value& o);
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      if (kind_ >= Kind::kString) destroy();
      kind_ = o.kind_;
      owned_ = o.owned_;
      bare_ = o.bare_;
      arena_ = o.arena_;
      n_ = o.n_;
      u_ = o.u_;
      if (o.holds_text()) o.wipe_held();
      o.kind_ = Kind::kNull;
    }
    return *this;
  }
  ~Value() {
    // Borrowed strings and empty containers read from text, the common
    // values that hold nothing, are passed by without a call; a string held
    // in the Value is wiped in place.
    if (kind_ == Kind::kString ? owned_ != 0 : kind_ > Kind::kString && !bare_) {
      if (bare_) {
        wipe_held();
      } else {
        destroy();
      }
    }
  }

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::kNull; }
  bool is_bool() const { return kind_ == Kind::kBool; }
  bool is_u64() const { return kind_ == Kind::kU64; }
  bool is_i64() const { return kind_ == Kind::kI64; }
  bool is_f64() const { return kind_ == Kind::kF64; }
  bool is_integer() const { return kind_ == Kind::kU64 || kind_ == Kind::kI64; }
  bool is_string() const { return kind_ == Kind::kString; }
  bool is_array() const { return kind_ == Kind::kArray; }
  bool is_object() const { return kind_ == Kind::kObject; }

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
    return (kind_ == Kind::kArray || kind_ == Kind::kObject) && !bare_ ? n_ : 0;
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
  // internal::allocate_entries() or, when `arena`, exactly `n` entries in a
  // reader's chunk (after an internal::ArenaBlock); the first `n` constructed.
  static Value adopt_array(Value* entries, uint32_t n, bool arena) {
    U u;
    u.a = entries;
    return Value(head(Kind::kArray, arena, n), u);
  }
  static Value adopt_object(Member* entries, uint32_t n, bool arena) {
    U u;
    u.o = entries;
    return Value(head(Kind::kObject, arena, n), u);
  }
  static Value adopt_text(Text t);
  // A string's own copy of `n` bytes in a reader's chunk (after an
  // internal::ArenaBlock): an escaped string costs no heap block of its own.
  static Value adopt_arena_string(const char* p, uint32_t n) {
    Value v;
    v.kind_ = Kind::kString;
    v.owned_ = 1;
    v.arena_ = 1;
    v.n_ = n;
    v.u_.s = p;
    return v;
  }
  // The longest owned string kept in the Value itself (adopt_held()).
  static constexpr size_t kHeldBytes = 8;
  // A string's own copy of `n` (at most kHeldBytes) bytes, kept in the Value:
  // a short escaped string costs no storage at all. The bytes are those of
  // `bytes` in memory order, the rest zero.
  static Value adopt_held(uint64_t bytes, uint32_t n) {
    Value v;
    v.kind_ = Kind::kString;
    v.owned_ = 1;
    v.bare_ = 1;
    v.n_ = n;
    v.u_.u = bytes;
    return v;
  }
  // An empty array or object read from `source`.
  static Value adopt_bare(bool object, std::string_view source) {
    Value v;
    v.kind_ = object ? Kind::kObject : Kind::kArray;
    v.bare_ = 1;
    v.n_ = static_cast<uint32_t>(source.size());
    v.u_.s = source.data();
    return v;
  }

 private:
  union U {
    bool b;
    uint64_t u;
    int64_t i;
    double d;
    const char* s;
    Value* a;   // null, or entries after an internal::Block
    Member* o;  // likewise
  };
  // The fields before u_ as one word, stored whole: a container read from
  // text is often read again right away (moved into the one around it when
  // that closes next), and a load of fields stored one by one stalls.
  static constexpr uint64_t head(Kind kind, bool arena, uint32_t n) {
    const uint64_t k = static_cast<uint8_t>(kind), a = arena ? 1 : 0;
    if constexpr (std::endian::native == std::endian::little) {
      return k | a << 24 | uint64_t{n} << 32;
    } else {
      return k << 56 | a << 32 | n;
    }
  }
  Value(uint64_t head, U u) noexcept : u_(u) {
    static_assert(offsetof(Value, owned_) == 1 && offsetof(Value, bare_) == 2 &&
                  offsetof(Value, arena_) == 3 && offsetof(Value, n_) == 4);
    std::memcpy(static_cast<void*>(this), &head, sizeof head);
  }
  // Frees a tree's storage (value.cc).
  struct Freeing;
  friend struct Freeing;
  void destroy();
  // A string kept in the Value itself (adopt_held()).
  bool holds_text() const { return kind_ == Kind::kString && bare_; }
  // Its bytes go with it: a moved-from or destroyed Value keeps no copy.
  void wipe_held() noexcept {
    u_.u = 0;
    // The store is an input of this barrier, so it is not elided as dead;
    // nothing else of what the compiler knows of memory is lost.
    __asm__ __volatile__("" : : "m"(u_));
  }
  void grow_to(uint32_t cap);
  uint32_t capacity() const;
  Kind kind_ = Kind::kNull;
  uint8_t owned_ = 0;  // a string's own copy
  // An empty array or object read from text: no storage, u_.s and n_ hold
  // its source (the common `{}` and `[]` cost no allocation). For an owned
  // string: its n_ bytes are u_'s own (adopt_held()).
  uint8_t bare_ = 0;
  // Storage in a reader's chunk after an internal::ArenaBlock, of exactly n_
  // entries (or, for an owned string, its n_ bytes).
  uint8_t arena_ = 0;
  uint32_t n_ = 0;  // a string's length; an array's elements, an object's members
  U u_;
};

struct Member {
  Text key_text;
  Value value;
  std::string_view key() const { return key_text.view(); }
  friend bool operator==(const Member& a, const Member& b) {
    return a.key() == b.key() && a.value == b.value;
  }
};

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
