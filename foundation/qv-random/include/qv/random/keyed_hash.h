// File: qv/random/keyed_hash.h
//
// A keyed string hash for maps filled from outside input (page attributes,
// per-credential maps): SipHash-1-3 under a key of its own for every hasher
// object, so a sender cannot pick keys that collide. Each map default-
// constructs its own hasher and with it a fresh key; a copy of a map keeps
// its key.
//
//   qv::random::KeyedMap<std::string> attributes;   // unordered, keyed hash
//   attributes.insert_or_assign("data-x", "1");
//
// The keys come from a per-thread generator seeded once from the system
// source, so a new map costs no system call. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qv::random {

// SipHash-1-3 of `data` under the 128-bit key (k0, k1).
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view data) noexcept;

class KeyedHash {
 public:
  using is_transparent = void;
  // A fresh key.
  KeyedHash();
  // A given key (tests).
  KeyedHash(std::uint64_t k0, std::uint64_t k1) noexcept : k0_(k0), k1_(k1) {}

  std::size_t operator()(std::string_view s) const noexcept {
    return static_cast<std::size_t>(siphash13(k0_, k1_, s));
  }
  std::size_t operator()(const std::string& s) const noexcept {
    return (*this)(std::string_view(s));
  }
  std::size_t operator()(const char* s) const noexcept { return (*this)(std::string_view(s)); }

 private:
  std::uint64_t k0_;
  std::uint64_t k1_;
};

template <class V>
using KeyedMap = std::unordered_map<std::string, V, KeyedHash, std::equal_to<>>;

}  // namespace qv::random
