// Internal to qv-json: the reader's stack of the elements (or members) of the
// containers it has open. Its storage is the raw memory that a Value's array
// takes over: a container whose elements fill the whole stack exactly adopts
// the stack's block itself instead of a copy of it; any other takes storage
// of exactly its size (after the short TextBlock header) and the stack keeps
// its block for the next one. Freed blocks are wiped, as the tree's own
// storage is.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <utility>

#include "qv/json/value.h"

namespace qv::json::internal {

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
  void* next_slot() {
    if (n_ == cap_) reserve_more(1);
    return &p_[n_];
  }
  void added() { ++n_; }

  // Destroys the entries from `n` on.
  void shrink_to(std::size_t n) {
    while (n_ > n) p_[--n_].~T();
  }

  // The entries from `base` on in storage of exactly their number: the
  // stack's own block when they fill it, else a copy after a TextBlock
  // (`exact` tells which); the stack keeps the entries before `base`. The
  // storage's source is `source`, the text of a container that read.
  T* take_from(std::size_t base, std::string_view source, bool& exact) {
    const auto n = static_cast<std::uint32_t>(n_ - base);
    if (base == 0 && n == cap_) {
      T* q = p_;
      p_ = nullptr;
      n_ = cap_ = 0;
      Block* b = block_of(q);
      b->src_p = source.data();
      b->src_n = static_cast<std::uint32_t>(source.size());
      exact = false;
      return q;
    }
    assert(source_length(source.data()) == source.size());
    T* q = allocate_text_entries<T>(n, source.data());
    for (std::uint32_t k = 0; k < n; ++k) {
      new (&q[k]) T(std::move(p_[base + k]));
      p_[base + k].~T();
    }
    n_ = base;
    exact = true;
    return q;
  }

 private:
  void grow_to(std::size_t wanted) {
    const auto cap = static_cast<std::uint32_t>(wanted);
    T* q = allocate_entries<T>(cap);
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
