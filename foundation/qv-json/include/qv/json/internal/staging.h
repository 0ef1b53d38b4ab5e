// Internal to qv-json: the reader's stack of the elements (or members) of the
// containers it has open, and the chunks (Arena) its containers are placed
// in. The stack's storage is the raw memory that a Value's array takes over:
// a container whose elements fill the whole stack exactly adopts the stack's
// block itself instead of a copy of it; any other takes exactly its size in
// the reader's chunk (after the short ArenaBlock header), or in a block of
// its own when too large for one, and the stack keeps its block for the next
// one. Freed blocks are wiped, as the tree's own storage is.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <utility>

#include "qv/json/value.h"
#include "qv/secret.h"

namespace qv::json::internal {

// The chunks that one reader's containers are placed in, one at a time: each
// container takes the next bytes of the open chunk. The reader holds the
// open chunk; a chunk goes when the reader has let it go and no container
// lives in it any more (value.cc's release_arena_entries()).
class Arena {
 public:
  Arena(const char* input, std::size_t n) : input_(input), input_end_(input + n) {}
  ~Arena() { let_go(); }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Room for `n` entries of `entry_size` after an ArenaBlock for the bracket
  // at `open`, or null when they are too many for a chunk. `rest` is how
  // much input is left and `owed` how many bytes the containers still open
  // take at least when they close: the next chunk is sized by both.
  void* allocate(std::size_t entry_size, std::uint32_t n, const char* open, std::size_t rest,
                 std::size_t owed = 0) {
    const std::size_t bytes = sizeof(ArenaBlock) + entry_size * n;
    if (bytes > static_cast<std::size_t>(end_ - next_)) [[unlikely]] {
      if (!open_chunk(bytes, rest, owed)) return nullptr;
    }
    auto* b = reinterpret_cast<ArenaBlock*>(next_);
    b->open = static_cast<std::uint32_t>(open - input_);
    b->chunk_at = static_cast<std::uint32_t>(next_ - chunk_);
    next_ += bytes;
    ++placed_;
    return b + 1;
  }

  // Room for `n` entries with no header, as a compact object takes them
  // (Value::adopt_compact_object()), with their offset in the chunk in
  // eight-byte words; null when they do not fit the open chunk within the
  // first Value::kCompactChunk bytes (a headed place is then taken).
  void* allocate_compact(std::size_t entry_size, std::uint32_t n, std::uint32_t& offset) {
    const std::size_t bytes = entry_size * n;
    if (bytes > static_cast<std::size_t>(end_ - next_)) return nullptr;
    const auto at = static_cast<std::size_t>(next_ - chunk_);
    if (at / 8 > word::kAuxMax) return nullptr;
    offset = static_cast<std::uint32_t>(at / 8);
    void* p = next_;
    next_ += bytes;
    ++placed_;
    return p;
  }

  // Room for the one entry of the `[[]]` or `[{}]` whose bracket is at
  // `open`, with no header (Value::adopt_compact_array()), and its offset in
  // the chunk in eight-byte words. It goes in the open chunk's run: the
  // entries right after one another, their brackets five bytes apart, as
  // the elements of [[[]],[[]],...] are; the chunk keeps where the run
  // starts, which is how each finds its source. A chunk holds one run: a
  // full one starts the next chunk, and one that breaks the run gives null
  // (a headed place is then taken). `rest` and `owed` as allocate() takes
  // them.
  [[gnu::always_inline]] void* place_single(const char* open, std::size_t rest, std::size_t owed,
                                            std::uint32_t& offset) {
    if (next_ != run_next_ || open != run_open_ || end_ - next_ < 8) [[unlikely]] {
      if (!start_run(open, rest, owed)) return nullptr;
    }
    offset = static_cast<std::uint32_t>(next_ - chunk_) / 8;
    void* p = next_;
    next_ += 8;
    run_next_ = next_;
    run_open_ = open + 5;
    return p;
  }

  // For a text whose length is known only once written: all the room left
  // in the open chunk (`room` bytes, at least `at_least`) after an
  // ArenaBlock, or null as allocate() gives it. keep_text() then keeps its
  // first `used` bytes, in whole words, or drop_text() wipes the `written`
  // ones and gives it all back; nothing else is placed in between.
  char* begin_text(std::size_t at_least, std::size_t rest, std::size_t& room) {
    const auto words = static_cast<std::uint32_t>((at_least + 7) / 8);
    auto* text = static_cast<char*>(allocate(8, words, input_, rest));
    if (text == nullptr) return nullptr;
    room = static_cast<std::size_t>(end_ - text) & ~std::size_t{7};
    next_ = text + room;
    return text;
  }
  void keep_text(char* text, std::size_t used) { next_ = text + ((used + 7) & ~std::size_t{7}); }
  void drop_text(char* text, std::size_t written) {
    secure_wipe(text, written);
    next_ = text - sizeof(ArenaBlock);
    --placed_;
  }

 private:
  bool open_chunk(std::size_t bytes, std::size_t rest, std::size_t owed);  // in value.cc
  void let_go() noexcept;  // of the open chunk, if any
  // A run that starts at `open` and at next_, in a new chunk when the open
  // one is full; false when the open one has a run already (value.cc).
  bool start_run(const char* open, std::size_t rest, std::size_t owed);
  const char* input_;
  const char* input_end_;
  char* chunk_ = nullptr;
  char* next_ = nullptr;  // where the next container goes
  char* end_ = nullptr;
  // Containers placed in the open chunk, but for those of its run, which
  // are counted from where it starts and ends.
  std::int64_t placed_ = 0;
  // Where the open chunk's run starts and takes its next entry, and where
  // that entry's bracket stands; null while the chunk has no run.
  char* run_first_ = nullptr;
  char* run_next_ = nullptr;
  const char* run_open_ = nullptr;
};

// An entry taken over from the stack, which forgets it (internal::Relocate):
// a copy of its fields, with no wipe of a moved-from string's bytes nor a
// destructor to run; what it leaves goes with the stack's block.
inline void relocate(Value* to, const Value& from) { new (to) Value(Relocate{}, from); }
inline void relocate(Member* to, const Member& from) {
  new (to) Member{Text(Relocate{}, from.key_text), Value(Relocate{}, from.value)};
}

template <class T>
class Staging {
 public:
  Staging() = default;
  ~Staging() {
    shrink_to(0);
    if (p_) free_entries(p_, sizeof(T));
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  std::size_t size() const { return n_; }
  bool full() const { return n_ == cap_; }
  T& back() { return p_[n_ - 1]; }
  T& at(std::size_t k) { return p_[k]; }

  // Room for at least `more` entries beyond the present ones; never less
  // than double the present room, so that growing stays amortized.
  void reserve_more(std::size_t more) {
    const std::size_t at_least = cap_ == 0 ? 16 : cap_ * 2;
    grow_to(n_ + more > at_least ? n_ + more : at_least);
  }

  void push_back(T&& v) { emplace_back(std::move(v)); }
  template <class... Args>
  void emplace_back(Args&&... args) {
    if (n_ == cap_) reserve_more(1);
    new (&p_[n_]) T{std::forward<Args>(args)...};
    ++n_;
  }

  // Room for one more entry, which the caller constructs there in place and
  // then counts with added() (building an entry elsewhere and moving it in
  // costs a store-to-load stall on its narrow fields).
  [[gnu::always_inline]] void* next_slot() {
    if (n_ == cap_) reserve_more(1);
    return &p_[n_];
  }
  void added() { ++n_; }

  // Destroys the entries from `n` on.
  void shrink_to(std::size_t n) {
    while (n_ > n) p_[--n_].~T();
  }

  // The entries from `base` on in storage of exactly their number: the
  // stack's own block when they fill it, else a copy in `arena` (`in_arena`
  // tells which) or, when too many for it, in a block of their own; the
  // stack keeps the entries before `base`. The storage's source is `source`,
  // the text of a container that read; `rest` is the input after it, and
  // `owed` what the containers around it take at least (Arena::allocate()).
  //
  // With `compact`, the entries take no header when the open chunk has room
  // for them (`compact` then holds their offset + 1, else 0).
  T* take_from(std::size_t base, std::string_view source, Arena& arena, std::size_t rest,
               std::size_t owed, bool& in_arena, std::uint32_t* compact = nullptr) {
    const auto n = static_cast<std::uint32_t>(n_ - base);
    T* q = nullptr;
    in_arena = false;
    std::uint32_t offset = 0;
    if (compact != nullptr && (q = static_cast<T*>(arena.allocate_compact(sizeof(T), n, offset)))) {
      *compact = offset + 1;
      in_arena = true;
      for (std::uint32_t k = 0; k < n; ++k) relocate(&q[k], p_[base + k]);
      n_ = base;
      return q;
    }
    if (compact != nullptr) *compact = 0;
    if (base == 0 && n == cap_) {
      q = p_;
      p_ = nullptr;
      n_ = cap_ = 0;
    } else {
      assert(source_length(source.data()) == source.size());
      q = static_cast<T*>(arena.allocate(sizeof(T), n, source.data(), rest, owed));
      in_arena = q != nullptr;
      if (!in_arena) q = allocate_entries<T>(n);
      // One entry, as in a nesting, costs no loop.
      if (n == 1) {
        relocate(q, p_[base]);
      } else {
        for (std::uint32_t k = 0; k < n; ++k) relocate(&q[k], p_[base + k]);
      }
      n_ = base;
    }
    if (!in_arena) {
      Block* b = block_of(q);
      b->src_p = source.data();
      b->src_n = static_cast<std::uint32_t>(source.size());
    }
    return q;
  }

 private:
  void grow_to(std::size_t wanted) {
    const auto cap = static_cast<std::uint32_t>(wanted);
    T* q = allocate_entries<T>(cap);
    // Moved, not relocated: growing is rare, and a relocating loop here is
    // inlined into the tree walk's every step, which then keeps the stack's
    // size in memory rather than in a register (measured slower).
    for (std::size_t k = 0; k < n_; ++k) {
      new (&q[k]) T(std::move(p_[k]));
      p_[k].~T();
    }
    if (p_) free_entries(p_, sizeof(T));
    p_ = q;
    cap_ = cap;
  }

  T* p_ = nullptr;
  std::size_t n_ = 0;
  std::size_t cap_ = 0;
};

}  // namespace qv::json::internal
