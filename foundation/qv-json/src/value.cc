#include "qv/json/value.h"

#include "qv/text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cmath>
#include <charconv>
#include <cstring>
#include <new>
#include <ostream>
#include <type_traits>
#include <utility>
#include <vector>

#include "qv/json/internal/staging.h"
#include "qv/json/writer.h"
#include "qv/secret.h"

namespace qv::json {

// ---- Text -------------------------------------------------------------

namespace {
internal::HeapText* new_heap_text(size_t bytes) {
  return static_cast<internal::HeapText*>(::operator new(sizeof(internal::HeapText) + bytes));
}
}  // namespace

Text Text::owned(std::string_view s) {
  Text t;
  if (s.empty()) return t;
  internal::HeapText* h = new_heap_text(s.size());
  char* bytes = reinterpret_cast<char*>(h + 1);
  std::memcpy(bytes, s.data(), s.size());
  *h = internal::HeapText{bytes, s.size()};
  t.w_ = internal::word::tag(Kind::kNull, internal::word::kHeap) | reinterpret_cast<uintptr_t>(h);
  return t;
}

uint64_t Text::borrowed_block(std::string_view s) {
  internal::HeapText* h = new_heap_text(0);
  *h = internal::HeapText{s.data(), s.size() | internal::HeapText::kBorrowed};
  return internal::word::tag(Kind::kNull, internal::word::kHeap) | reinterpret_cast<uintptr_t>(h);
}

void Text::release() noexcept {
  internal::HeapText* h = heap();
  if (!h->borrowed()) secure_wipe(const_cast<char*>(h->data), h->view().size());
  secure_wipe(h, sizeof *h);
  ::operator delete(h);
}

Text::Text(const Text& o) {
  if ((o.w_ >> internal::word::kFormShift) == 0) {
    w_ = o.w_;
  } else if (o.is_borrowed()) {
    w_ = borrowed_block(o.view());
  } else {
    *this = owned(o.view());
  }
}

// ---- entry storage ------------------------------------------------------

namespace internal {
void* allocate_entries(size_t entry_size, uint32_t cap) {
  auto* b = static_cast<Block*>(::operator new(sizeof(Block) + entry_size * cap));
  *b = Block{nullptr, 0, cap, 0, 0};
  return b + 1;
}
void free_entries(void* entries, size_t entry_size) noexcept {
  Block* b = block_of(entries);
  secure_wipe(b, sizeof(Block) + entry_size * b->cap);
  ::operator delete(b);
}
// A chunk: this header, then the containers placed in it. `live` counts
// them, plus kHeld while the reader still places containers in it.
struct Chunk {
  std::atomic<int64_t> live;
  const char* input;  // what the ArenaBlocks' offsets count from
  const char* input_end;
  uint32_t used;  // bytes of the chunk taken, this header included
  // Its run of compact arrays (Arena::place_single()): where the first
  // entry is, in bytes from the chunk's start, and where its bracket is in
  // the input.
  uint32_t run_at;
  uint32_t run_open;
};
// The containers of `c` that are gone, `gone` of them at once: the last
// frees it.
void count_off(Chunk* c, int64_t gone) noexcept;
// The chunk that the thing placed after this header is in.
inline Chunk* chunk_of(const void* entries) {
  const ArenaBlock* b = arena_block_of(entries);
  return reinterpret_cast<Chunk*>(
      const_cast<char*>(reinterpret_cast<const char*>(b) - b->chunk_at));
}
namespace {
constexpr int64_t kHeld = int64_t{1} << 40;
// Entries of more bytes go to a block of their own: a chunk then wastes at
// most this much at its end.
constexpr size_t kLargest = 8 << 10;
// Chunks stay below the allocator's own threshold for mapping pages.
// Compact objects, which find their chunk by their offset in it, take the
// first Value::kCompactChunk bytes of one.
constexpr size_t kMinChunk = 256, kMaxChunk = Value::kCompactChunk;
constexpr size_t kChunkHeader = (sizeof(Chunk) + 7) & ~size_t{7};

void free_chunk(Chunk* c) noexcept {
  const uint32_t used = c->used;
  c->~Chunk();
  secure_wipe(c, used);
  ::operator delete(c);
}
}  // namespace

bool Arena::open_chunk(std::size_t bytes, std::size_t rest, std::size_t owed) {
  if (bytes > kLargest) return false;
  let_go();
  // About twice what is left of the input: trees take a few bytes per input
  // byte, and a small document keeps a small chunk.
  const size_t wanted = kChunkHeader + bytes + 2 * std::min(rest, kMaxChunk);
  size_t size = std::min(std::bit_ceil(std::max(wanted, kMinChunk)), kMaxChunk);
  // But a deep nesting takes far more than that per byte of its closing
  // brackets: a chunk then also holds what its open containers will take,
  // exactly (they take it whatever follows), rather than a chunk for every
  // few of them.
  const size_t at_least = (kChunkHeader + bytes + owed + 63) & ~size_t{63};
  if (at_least > size) size = std::min(at_least, kMaxChunk);
  chunk_ = static_cast<char*>(::operator new(size));
  auto* c = new (chunk_) Chunk{{kHeld}, input_, input_end_, 0, 0, 0};
  (void)c;
  next_ = chunk_ + kChunkHeader;
  end_ = chunk_ + size;
  placed_ = 0;
  run_first_ = run_next_ = nullptr;
  run_open_ = nullptr;
  return true;
}

bool Arena::start_run(const char* open, std::size_t rest, std::size_t owed) {
  if (end_ - next_ < 8) {
    if (!open_chunk(sizeof(Value), rest, owed)) return false;
  } else if (run_next_ != nullptr) {
    return false;
  }
  auto* c = reinterpret_cast<Chunk*>(chunk_);
  c->run_at = static_cast<uint32_t>(next_ - chunk_);
  c->run_open = static_cast<uint32_t>(open - input_);
  run_first_ = run_next_ = next_;
  run_open_ = open;
  return true;
}

void Arena::let_go() noexcept {
  if (chunk_ == nullptr) return;
  auto* c = reinterpret_cast<Chunk*>(chunk_);
  c->used = static_cast<uint32_t>(next_ - chunk_);
  placed_ += (run_next_ - run_first_) / 8;
  if (c->live.fetch_add(placed_ - kHeld, std::memory_order_acq_rel) == kHeld - placed_)
    free_chunk(c);
  chunk_ = next_ = end_ = nullptr;
  placed_ = 0;
  run_first_ = run_next_ = nullptr;
  run_open_ = nullptr;
}

const char* arena_open(const void* entries) noexcept {
  return chunk_of(entries)->input + arena_block_of(entries)->open;
}

void release_arena_entries(void* entries) noexcept { count_off(chunk_of(entries), 1); }

void count_off(Chunk* c, int64_t gone) noexcept {
  if (c->live.fetch_sub(gone, std::memory_order_acq_rel) == gone) free_chunk(c);
}

size_t source_length(const char* open) noexcept {
  const char* q = open;
  size_t depth = 0;
  for (;;) {
    switch (*q++) {
      case '"':
        // To the closing quote; an escaped character is never one.
        for (char c; (c = *q++) != '"';)
          if (c == '\\') ++q;
        break;
      case '[':
      case '{':
        ++depth;
        break;
      case ']':
      case '}':
        if (--depth == 0) return static_cast<size_t>(q - open);
        break;
      default:
        break;
    }
  }
}
}  // namespace internal

namespace {
// Moves the entries to storage of `cap`; the source goes along, but not
// from a chunk (`home`), whose caller moves it.
template <class T>
T* regrow(T* p, uint32_t n, uint32_t cap, internal::Chunk* home = nullptr) {
  T* q = internal::allocate_entries<T>(cap);
  internal::block_of(q)->n = n;
  if (p == nullptr) return q;
  if (home == nullptr) {
    internal::Block* from = internal::block_of(p);
    internal::Block* to = internal::block_of(q);
    to->src_p = from->src_p;
    to->src_n = from->src_n;
  }
  for (uint32_t i = 0; i < n; ++i) {
    new (&q[i]) T(std::move(p[i]));
    p[i].~T();
  }
  if (home != nullptr) {
    internal::count_off(home, 1);
  } else {
    internal::free_entries(p, sizeof(T));
  }
  return q;
}
}  // namespace

// ---- Value construction -----------------------------------------------

Value Value::boxed(Kind kind, uint64_t bits) {
  auto* box = new uint64_t(bits);
  return Value(internal::word::tag(kind, internal::word::kHeap) | reinterpret_cast<uintptr_t>(box));
}

Value Value::string(std::string_view s) { return adopt_text(Text::owned(s)); }

// Frees what a tree holds, each container's entries before its storage, in
// one loop over the tree rather than a call for each value. A container's
// last entry, when a container, is gone into after its parent's storage has
// gone, as a loop over a list would: a deep nesting costs no stack. The
// entries left in a reader's chunk are counted off it together: one atomic
// step for a run of them from the same chunk, rather than one for every
// container and string (a nesting of small containers is mostly that). A
// chunk keeps a count for each entry not yet counted off, so it stays while
// anything in it is still read.
struct Value::Freeing {
  static Value& value_of(Value& v) { return v; }
  static Value& value_of(Member& m) { return m.value; }
  // The first of the entries [p, end) that holds something, or `end`, as
  // bytes; the keys of those passed, and of that one, are freed.
  template <class T>
  [[gnu::always_inline]] static char* next_holding(char* from, char* to) {
    T* p = reinterpret_cast<T*>(from);
    T* const end = reinterpret_cast<T*>(to);
    for (; p != end; ++p) {
      if constexpr (std::is_same_v<T, Member>) p->key_text.~Text();
      if (value_of(*p).holds()) break;
    }
    return reinterpret_cast<char*>(p);
  }
  // What `v` holds when it is no container: its box, its string's block or
  // its own bytes. One in a chunk is left to `gone` (counted off later).
  template <class Gone>
  [[gnu::always_inline]] static void free_leaf(Value& v, Gone&& gone) {
    switch (v.form()) {
      case internal::word::kHeld:
        v.forget();  // a string's own bytes, kept in the Value
        return;
      case internal::word::kArena:
        gone(v.pointer());  // wiped with its chunk
        return;
      default:
        if (v.kind() == Kind::kString) {
          Text t;
          t.w_ = v.w_ & ~(uint64_t{7} << internal::word::kKindShift);
          return;  // freed by t
        }
        secure_wipe(v.pointer(), sizeof(uint64_t));
        delete static_cast<uint64_t*>(v.pointer());
        return;
    }
  }
  // Whether no member of the compact object `v` holds anything: its keys
  // are borrowed views, and its values hold no storage of their own.
  [[gnu::always_inline]] static bool plain_members(const Value& v) {
    const auto* m = static_cast<const Member*>(v.entries());
    const size_t n = v.w_ & 7;
    uint64_t held = 0;
    for (size_t k = 0; k < n; ++k) {
      held |= (m[k].key_text.w_ >> internal::word::kFormShift) |
              (internal::word::kHolding >> m[k].value.tag() & 1);
    }
    return held == 0;
  }
  // The chunk of a compact object: its offset in it is in the word.
  [[gnu::always_inline]] static internal::Chunk* compact_home(const Value& v) {
    return reinterpret_cast<internal::Chunk*>(static_cast<char*>(v.entries()) - 8 * v.aux());
  }
  // What the container `root` holds; `root` itself is left as it is.
  static void free(Value& root) noexcept;
};

void Value::Freeing::free(Value& root) noexcept {
  // The entries in a chunk freed but not yet counted off.
  internal::Chunk* chunk = nullptr;
  int64_t gone = 0;
  auto chunk_gone = [&chunk, &gone ](internal::Chunk * c) __attribute__((always_inline)) {
    if (c != chunk) {
      if (gone != 0) internal::count_off(chunk, gone);
      chunk = c;
      gone = 0;
    }
    ++gone;
  };
  auto leaf_gone = [&chunk_gone](const void* p) __attribute__((always_inline)) {
    chunk_gone(internal::chunk_of(p));
  };
  // The container whose entries are being freed, and those around it,
  // outermost first; one nested deeper than these is freed by a call of its
  // own. `home` is the chunk the entries are in, or null for a block.
  struct Open {
    void* entries;
    char* next;  // the entry to free next
    char* end;
    bool object;
    internal::Chunk* home;
  };
  Open around[64];
  size_t depth = 0;
  auto bytes = [](const Value& v) {
    return v.size() * (v.kind() == Kind::kObject ? sizeof(Member) : sizeof(Value));
  };
  void* entries = root.entries();
  char* next = static_cast<char*>(entries);
  char* end = next + bytes(root);
  bool object = root.kind() == Kind::kObject;
  internal::Chunk* home = root.home();
  for (;;) {
    char* const at = object ? next_holding<Member>(next, end) : next_holding<Value>(next, end);
    if (at != end) {
      Value& e = object ? reinterpret_cast<Member*>(at)->value : *reinterpret_cast<Value*>(at);
      next = at + (object ? sizeof(Member) : sizeof(Value));
      if (e.kind() < Kind::kArray) {
        free_leaf(e, leaf_gone);
        continue;
      }
      if (e.entries() == nullptr) continue;
      // A small object whose members hold nothing, as each record of a list
      // often is, is only counted off its chunk: no level is opened for it.
      if (e.tag() == kCompactObject && plain_members(e)) {
        chunk_gone(compact_home(e));
        continue;
      }
      // Likewise an array in a chunk whose one entry holds nothing, as each
      // element of [[[]],[[]],...] is.
      if (((e.tag() == kArenaArray && e.aux() == 1) || e.tag() == kCompactArray) &&
          !static_cast<const Value*>(e.entries())->holds()) {
        chunk_gone(e.tag() == kCompactArray ? compact_home(e) : internal::chunk_of(e.entries()));
        continue;
      }
      if (next != end) {
        if (depth == std::size(around)) {
          free(e);
          continue;
        }
        around[depth++] = Open{entries, next, end, object, home};
      } else if (home != nullptr) {
        // `e` is all that is left of its container: that one's storage goes
        // first, as a loop over a list would (a chunk stays while `e` is
        // read: its count is taken off later).
        chunk_gone(home);
      } else {
        // Likewise, `e` read before its storage goes.
        void* const inner = e.entries();
        const size_t inner_bytes = bytes(e);
        const bool inner_object = e.kind() == Kind::kObject;
        internal::Chunk* const inner_home = e.home();
        internal::free_entries(entries, object ? sizeof(Member) : sizeof(Value));
        entries = inner;
        next = static_cast<char*>(entries);
        end = next + inner_bytes;
        object = inner_object;
        home = inner_home;
        continue;
      }
      entries = e.entries();
      next = static_cast<char*>(entries);
      end = next + bytes(e);
      object = e.kind() == Kind::kObject;
      home = e.home();
      // An array in a chunk whose last entry left is an array of one entry in
      // the same chunk, as each level of [[[…]]] is, is counted off and that
      // entry gone into here, as the general steps below would, in one compare
      // of its word's tag and count; anything else is left to those steps.
      if (home != nullptr && !object && end - next == sizeof(Value)) {
        constexpr uint64_t kNested = internal::word::tag(Kind::kArray, internal::word::kArena) |
                                     uint64_t{1} << internal::word::kAuxShift;
        int64_t n = gone;
        for (;;) {
          const Value& only = *reinterpret_cast<const Value*>(next);
          if ((only.w_ & ~internal::word::kPointer) != kNested) break;
          if (home != chunk) break;
          ++n;
          entries = only.entries();
          next = static_cast<char*>(entries);
          end = next + sizeof(Value);
          home = internal::chunk_of(entries);
        }
        gone = n;
      }
      continue;
    }
    if (home != nullptr) {
      chunk_gone(home);
    } else {
      internal::free_entries(entries, object ? sizeof(Member) : sizeof(Value));
    }
    if (depth == 0) break;
    const Open& o = around[--depth];
    entries = o.entries;
    next = o.next;
    end = o.end;
    object = o.object;
    home = o.home;
  }
  if (gone != 0) internal::count_off(chunk, gone);
}

internal::Chunk* Value::home() const {
  switch (form()) {
    case internal::word::kArena:
      return internal::chunk_of(entries());
    case internal::word::kHeld:
      return Freeing::compact_home(*this);
    default:
      return nullptr;
  }
}

void Value::destroy() {
  if (kind() < Kind::kArray) {
    Freeing::free_leaf(*this, [](void* p) { internal::release_arena_entries(p); });
  } else if (entries() != nullptr && form() != internal::word::kInline) {
    Freeing::free(*this);
  }
  forget();
}

std::string_view Value::source() const {
  if (kind() != Kind::kArray && kind() != Kind::kObject) return {};
  const void* entries = this->entries();
  switch (form()) {
    case internal::word::kInline:
      return {static_cast<const char*>(pointer()), aux()};
    case internal::word::kArena: {
      const char* open = internal::arena_open(entries);
      return {open, internal::source_length(open)};
    }
    case internal::word::kHeld: {
      if (kind() == Kind::kArray) {
        // Its entry's place in its chunk's run: the run's brackets stand
        // five bytes apart, each of an array of four.
        const internal::Chunk* c = home();
        const auto k = static_cast<size_t>(static_cast<const char*>(entries) -
                                           reinterpret_cast<const char*>(c) - c->run_at) /
                       sizeof(Value);
        return {c->input + c->run_open + 5 * k, 4};
      }
      // A compact object: its text starts at the bracket before its first
      // key's quote, with only whitespace between. A key moved out keeps
      // its view. One put in its place by hand is looked behind only within
      // the input, and where no bracket stands before it there is no source.
      const Text& first = static_cast<const Member*>(entries)->key_text;
      const internal::Chunk* c = home();
      const char* key = first.is_borrowed_view() ? first.view().data() : nullptr;
      const auto at = reinterpret_cast<uintptr_t>(key);
      if (key == nullptr || at < reinterpret_cast<uintptr_t>(c->input) + 2 ||
          at > reinterpret_cast<uintptr_t>(c->input_end) || key[-1] != '"')
        return {};
      const char* open = key - 2;
      while (open != c->input && (*open == ' ' || *open == '\t' || *open == '\n' || *open == '\r'))
        --open;
      if (*open != '{') return {};
      return {open, internal::source_length(open)};
    }
    default: {
      if (entries == nullptr) return {};
      const internal::Block* b = internal::block_of(entries);
      return {b->src_p, b->src_n};
    }
  }
}

void Value::set_source(std::string_view s) {
  if (kind() != Kind::kArray && kind() != Kind::kObject) return;
  const Kind k = kind();
  if (form() == internal::word::kInline ||
      (form() == internal::word::kHeap && pointer() == nullptr)) {
    if (internal::word::fits(s.data(), s.size())) {
      w_ = internal::word::tag(k, internal::word::kInline) |
           internal::word::pointing(s.data(), s.size());
      return;
    }
    // Too long to keep in the word: an empty block keeps it.
    w_ = internal::word::tag(k, internal::word::kHeap) |
         reinterpret_cast<uintptr_t>(internal::allocate_entries(sizeof(Value), 0));
  }
  if (form() != internal::word::kHeap) grow_to(static_cast<uint32_t>(size()));
  internal::Block* b = internal::block_of(pointer());
  b->src_p = s.data();
  b->src_n = static_cast<uint32_t>(s.size());
}

uint32_t Value::capacity() const {
  switch (form()) {
    case internal::word::kArena:
    case internal::word::kHeld:
      return static_cast<uint32_t>(size());
    case internal::word::kHeap:
      return pointer() == nullptr ? 0 : internal::block_of(pointer())->cap;
    default:
      return 0;
  }
}

// A bare container's source moves into the storage it now takes.
void Value::grow_to(uint32_t cap) {
  const Kind k = kind();
  const bool array = k == Kind::kArray;
  if (form() == internal::word::kInline) {
    const std::string_view src = source();
    w_ = internal::word::tag(k, internal::word::kHeap);
    grow_to(cap);
    set_source(src);
    return;
  }
  if (internal::Chunk* const chunk = home(); chunk != nullptr) {
    // Out of the chunk into storage with the full header, the source going
    // along.
    const std::string_view src = source();
    const auto n = static_cast<uint32_t>(size());
    void* q = array ? static_cast<void*>(regrow(static_cast<Value*>(entries()), n, cap, chunk))
                    : static_cast<void*>(regrow(static_cast<Member*>(entries()), n, cap, chunk));
    w_ = internal::word::tag(k, internal::word::kHeap) | reinterpret_cast<uintptr_t>(q);
    set_source(src);
    return;
  }
  const auto n = static_cast<uint32_t>(size());
  void* q = array ? static_cast<void*>(regrow(static_cast<Value*>(pointer()), n, cap))
                  : static_cast<void*>(regrow(static_cast<Member*>(pointer()), n, cap));
  w_ = internal::word::tag(k, internal::word::kHeap) | reinterpret_cast<uintptr_t>(q);
}

namespace {
// A number's box: its bits, as stored.
uint64_t box_bits(const void* p) {
  uint64_t bits;
  std::memcpy(&bits, p, sizeof bits);
  return bits;
}
}  // namespace

Value::Value(const Value& o) : w_(o.w_) {
  // All of it is in the word, but for a compact container's entries.
  if (form() == internal::word::kInline) return;
  if (form() == internal::word::kHeld && kind() < Kind::kArray) return;
  switch (kind()) {
    case Kind::kString: {
      if (o.is_borrowed_string()) {
        w_ = Text::borrowed_block(o.as_string()) | internal::word::tag(Kind::kString, 0);
      } else {
        w_ = 0;
        *this = string(o.as_string());
      }
      return;
    }
    case Kind::kArray:
    case Kind::kObject: {
      if (o.entries() == nullptr) return;
      w_ = internal::word::tag(kind(), internal::word::kHeap);
      const std::string_view src = o.source();
      const auto n = static_cast<uint32_t>(o.size());
      auto copy = [&](const auto* from) {
        using T = std::remove_cv_t<std::remove_pointer_t<decltype(from)>>;
        T* to = internal::allocate_entries<T>(n);
        for (uint32_t i = 0; i < n; ++i) new (&to[i]) T(from[i]);
        internal::block_of(to)->n = n;
        w_ |= reinterpret_cast<uintptr_t>(to);
      };
      if (kind() == Kind::kArray) {
        copy(static_cast<const Value*>(o.entries()));
      } else {
        copy(static_cast<const Member*>(o.entries()));
      }
      set_source(src);
      return;
    }
    default:
      w_ = 0;
      *this = boxed(o.kind(), box_bits(o.pointer()));
      return;
  }
}

Value& Value::operator=(const Value& o) {
  if (this != &o) {
    Value copy(o);
    *this = std::move(copy);
  }
  return *this;
}

// ---- accessors ---------------------------------------------------------

bool Value::as_bool() const {
  assert(kind() == Kind::kBool);
  return (w_ & 1) != 0;
}
uint64_t Value::as_u64() const {
  assert(kind() == Kind::kU64);
  return form() == internal::word::kInline ? w_ & internal::word::kPayload : box_bits(pointer());
}
int64_t Value::as_i64() const {
  assert(kind() == Kind::kI64 || kind() == Kind::kU64);
  if (kind() == Kind::kU64) return static_cast<int64_t>(as_u64());
  if (form() != internal::word::kInline) return static_cast<int64_t>(box_bits(pointer()));
  // The payload's 59 bits, sign-extended.
  return static_cast<int64_t>(w_ << (64 - internal::word::kFormShift)) >>
         (64 - internal::word::kFormShift);
}
double Value::as_f64() const {
  assert(kind() == Kind::kF64);
  switch (form()) {
    case internal::word::kInline: {
      const uint64_t p = w_ & internal::word::kPayload;
      const uint64_t bits =
          (p >> 58) << 63 | ((p >> 52 & 63) + kExponentBase) << 52 | (p & kMantissa);
      return std::bit_cast<double>(bits);
    }
    case internal::word::kHeld:
      return std::bit_cast<double>((w_ & 1) << 63);
    default:
      return std::bit_cast<double>(box_bits(pointer()));
  }
}
std::string_view Value::as_string() const {
  assert(kind() == Kind::kString);
  switch (form()) {
    case internal::word::kInline:
      return {static_cast<const char*>(pointer()), aux()};
    case internal::word::kHeld:
      return {reinterpret_cast<const char*>(&w_), static_cast<size_t>(w_ >> 56 & 7)};
    case internal::word::kArena:
      return {static_cast<const char*>(pointer()), internal::arena_block_of(pointer())->open};
    default:
      return static_cast<const internal::HeapText*>(pointer())->view();
  }
}
bool Value::is_borrowed_string() const {
  if (kind() != Kind::kString) return false;
  if (form() == internal::word::kInline) return true;
  return form() == internal::word::kHeap &&
         static_cast<const internal::HeapText*>(pointer())->borrowed();
}
std::string Value::take_string() {
  assert(kind() == Kind::kString);
  std::string s(as_string());
  destroy();
  return s;
}

std::span<Value> Value::elements() {
  assert(kind() == Kind::kArray);
  if (form() == internal::word::kInline) return {};
  return {static_cast<Value*>(entries()), size()};
}
std::span<const Value> Value::elements() const {
  assert(kind() == Kind::kArray);
  if (form() == internal::word::kInline) return {};
  return {static_cast<const Value*>(entries()), size()};
}
void Value::reserve(size_t n) {
  if (kind() != Kind::kArray && kind() != Kind::kObject) return;
  if (n > capacity()) grow_to(static_cast<uint32_t>(n));
}
void Value::push_back(Value v) {
  assert(kind() == Kind::kArray);
  const uint32_t cap = capacity();
  const auto n = static_cast<uint32_t>(size());
  if (form() != internal::word::kHeap || n == cap) grow_to(cap ? cap * 2 : 4);
  auto* a = static_cast<Value*>(pointer());
  new (&a[n]) Value(std::move(v));
  internal::block_of(a)->n = n + 1;
}
std::span<Member> Value::members() {
  assert(kind() == Kind::kObject);
  if (form() == internal::word::kInline) return {};
  return {static_cast<Member*>(entries()), size()};
}
std::span<const Member> Value::members() const {
  assert(kind() == Kind::kObject);
  if (form() == internal::word::kInline) return {};
  return {static_cast<const Member*>(entries()), size()};
}
void Value::append(Text key, Value v) {
  assert(kind() == Kind::kObject);
  const uint32_t cap = capacity();
  const auto n = static_cast<uint32_t>(size());
  if (form() != internal::word::kHeap || n == cap) grow_to(cap ? cap * 2 : 4);
  auto* m = static_cast<Member*>(pointer());
  new (&m[n]) Member{std::move(key), std::move(v)};
  internal::block_of(m)->n = n + 1;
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
namespace {
// Key equality for the member scans below: most keys of an object differ from
// the one compared in length or first byte, and are passed without a call to
// memcmp.
bool same_key(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
}
}  // namespace

const Value* Value::find(std::string_view key) const {
  if (kind() != Kind::kObject) return nullptr;
  for (const Member& m : members())
    if (same_key(m.key(), key)) return &m.value;
  return nullptr;
}
Value* Value::find(std::string_view key) {
  return const_cast<Value*>(std::as_const(*this).find(key));
}

void Value::merge_repeated_keys() {
  if (kind() == Kind::kArray) {
    for (Value& e : elements())
      if (e.kind() >= Kind::kArray) e.merge_repeated_keys();
    return;
  }
  if (kind() != Kind::kObject) return;
  std::span<Member> ms = members();
  // Only containers can hold objects; scalars are passed without a call.
  for (Member& m : ms)
    if (m.value.kind() >= Kind::kArray) m.value.merge_repeated_keys();
  // A small object, the common case, is checked pairwise without storage:
  // only one with a repeat goes on to be rebuilt.
  constexpr size_t kPairwise = 16;
  if (ms.size() <= kPairwise) {
    bool repeated = false;
    for (size_t i = 1; i < ms.size() && !repeated; ++i)
      for (size_t j = 0; j < i && !repeated; ++j) repeated = same_key(ms[i].key(), ms[j].key());
    if (!repeated) return;
  }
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
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::kNull:
      return true;
    case Kind::kBool:
      return a.as_bool() == b.as_bool();
    case Kind::kU64:
      return a.as_u64() == b.as_u64();
    case Kind::kI64:
      return a.as_i64() == b.as_i64();
    case Kind::kF64: {
      const double x = a.as_f64(), y = b.as_f64();
      return x == y && std::signbit(x) == std::signbit(y);
    }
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
