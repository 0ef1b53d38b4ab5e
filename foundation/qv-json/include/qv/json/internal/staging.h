// Internal to qv-json: the reader's stack of the elements (or members) of the
// containers it has open. Its storage is the raw memory that a Value's array
// takes over, so the container whose elements fill the whole stack adopts the
// stack's block itself instead of a copy of it. Freed blocks are wiped, as
// the tree's own storage is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "qv/secret.h"

namespace qv::json::internal {

template <class T>
class Staging {
 public:
  Staging() = default;
  ~Staging() {
    shrink_to(0);
    free_block(p_, cap_);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  std::size_t size() const { return n_; }
  T& back() { return p_[n_ - 1]; }

  void push_back(T&& v) {
    if (n_ == cap_) grow();
    new (&p_[n_]) T(std::move(v));
    ++n_;
  }

  // Destroys the entries from `n` on.
  void shrink_to(std::size_t n) {
    while (n_ > n) p_[--n_].~T();
  }

  // The entries from `base` on as a block of exactly their number, or (base 0)
  // the stack's own block with its spare room; the stack keeps the entries
  // before `base`.
  struct Block {
    T* p;
    std::uint32_t n, cap;
  };
  Block take_from(std::size_t base) {
    const auto n = static_cast<std::uint32_t>(n_ - base);
    if (base == 0) {
      Block all{p_, n, static_cast<std::uint32_t>(cap_)};
      p_ = nullptr;
      n_ = cap_ = 0;
      return all;
    }
    T* q = static_cast<T*>(::operator new(sizeof(T) * n));
    for (std::uint32_t k = 0; k < n; ++k) new (&q[k]) T(std::move(p_[base + k]));
    shrink_to(base);
    return Block{q, n, n};
  }

 private:
  void grow() {
    const std::size_t cap = cap_ == 0 ? 16 : cap_ * 2;
    T* q = static_cast<T*>(::operator new(sizeof(T) * cap));
    for (std::size_t k = 0; k < n_; ++k) {
      new (&q[k]) T(std::move(p_[k]));
      p_[k].~T();
    }
    free_block(p_, cap_);
    p_ = q;
    cap_ = cap;
  }

  static void free_block(T* p, std::size_t cap) {
    if (p == nullptr) return;
    secure_wipe(p, sizeof(T) * cap);
    ::operator delete(p);
  }

  T* p_ = nullptr;
  std::size_t n_ = 0;
  std::size_t cap_ = 0;
};

}  // namespace qv::json::internal
