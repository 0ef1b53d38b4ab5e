// File: qv/crypto/modular.h
//
// Arithmetic modulo a fixed odd modulus, for protocols over a prime group
// (SRP). Numbers are big-endian unsigned bytes; results are written padded
// to the modulus's width. Every operand is treated as secret: the library
// takes its constant-time paths and wipes what held them.
//
//   const Modulus n(prime_bytes);                 // prepared once, then shared
//   std::array<std::uint8_t, 512> a;
//   if (!n.power(generator, secret_exponent, a)) return Err(kComputation);
//
// A prepared modulus is immutable: its operations may run on several threads
// at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace qv::crypto {

class Modulus {
 public:
  // An odd modulus greater than one; every operation fails otherwise.
  explicit Modulus(std::span<const std::uint8_t> modulus);
  Modulus(Modulus&&) noexcept;
  Modulus& operator=(Modulus&&) noexcept;
  ~Modulus();

  // The modulus's width in bytes: the length of every `out`.
  std::size_t size() const noexcept { return size_; }

  // Each writes size() bytes to `out` and returns true, or returns false
  // when `out` has another length or the library fails.
  //   x mod N
  bool reduce(std::span<const std::uint8_t> x, std::span<std::uint8_t> out) const;
  //   a * b mod N, for a and b below N
  bool multiply(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                std::span<std::uint8_t> out) const;
  //   base ^ exponent mod N, in time independent of the exponent's value
  bool power(std::span<const std::uint8_t> base, std::span<const std::uint8_t> exponent,
             std::span<std::uint8_t> out) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::size_t size_ = 0;
};

}  // namespace qv::crypto
