/*
 * Reduces, multiplies and raises to a power modulo a fixed number, on big-endian byte strings,
 * with OpenSSL's bignums. The constructor prepares the modulus and its Montgomery context once,
 * and the three operations share them. A modulus it cannot use leaves state_ null, and the
 * operations then return false.
 */
#include "qv/crypto/modular.h"

#include <openssl/bn.h>

#include <climits>
#include <utility>

#include "qv/crypto/internal/primitives.h"

namespace qv::crypto {

namespace {

using internal::Bn;
struct CtxFree {
  void operator()(BN_CTX* c) const noexcept { BN_CTX_free(c); }
};
using Ctx = std::unique_ptr<BN_CTX, CtxFree>;
struct MontFree {
  void operator()(BN_MONT_CTX* m) const noexcept { BN_MONT_CTX_free(m); }
};

// Operands live in the secure heap and are flagged so that the library takes
// its constant-time paths.
Bn secret_number(std::span<const std::uint8_t> be) {
  // BN_bin2bn takes its length as an int. A null Bn reports this and allocation failure alike, and
  // callers test for it.
  if (be.size() > INT_MAX) return {};
  Bn r(BN_secure_new());
  if (!r || BN_bin2bn(be.data(), static_cast<int>(be.size()), r.get()) == nullptr) return {};
  BN_set_flags(r.get(), BN_FLG_CONSTTIME);
  return r;
}

}  // namespace

struct Modulus::State {
  Bn n;
  std::unique_ptr<BN_MONT_CTX, MontFree> mont;
};

Modulus::Modulus(std::span<const std::uint8_t> modulus) {
  auto state = std::make_unique<State>();
  Ctx ctx(BN_CTX_new());
  if (modulus.size() > INT_MAX) return;
  state->n.reset(BN_new());
  state->mont.reset(BN_MONT_CTX_new());
  // Montgomery arithmetic needs an odd modulus, which also rules out zero; 1 is refused
  // separately. The early return leaves state_ unset.
  if (!ctx || !state->n || !state->mont ||
      BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), state->n.get()) == nullptr ||
      !BN_is_odd(state->n.get()) || BN_is_one(state->n.get()) ||
      BN_MONT_CTX_set(state->mont.get(), state->n.get(), ctx.get()) != 1)
    return;
  // Counts the bytes of the value, not of the input: a modulus given as 00 0B has size 1, and out
  // must then be exactly 1 byte.
  size_ = static_cast<std::size_t>(BN_num_bytes(state->n.get()));
  state_ = std::move(state);
}

Modulus::Modulus(Modulus&&) noexcept = default;
Modulus& Modulus::operator=(Modulus&&) noexcept = default;
Modulus::~Modulus() = default;

namespace {
// Pads with zeros on the left, so 5 in a 2-byte out becomes 00 05. A value too long for out gives
// -1 and fails the comparison.
bool write_padded(const BIGNUM* r, std::span<std::uint8_t> out) {
  return BN_bn2binpad(r, out.data(), static_cast<int>(out.size())) == static_cast<int>(out.size());
}
}  // namespace

bool Modulus::reduce(std::span<const std::uint8_t> x, std::span<std::uint8_t> out) const {
  if (!state_ || out.size() != size_) return false;
  Ctx ctx(BN_CTX_secure_new());
  Bn bx = secret_number(x), r(BN_secure_new());
  return ctx && bx && r && BN_nnmod(r.get(), bx.get(), state_->n.get(), ctx.get()) == 1 &&
         write_padded(r.get(), out);
}

// With N = 11, a = 7 and b = 8, the product 56 leaves 1, so out is the single byte 01. Only a is
// put in Montgomery form, so no conversion back is needed.
bool Modulus::multiply(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                       std::span<std::uint8_t> out) const {
  if (!state_ || out.size() != size_) return false;
  Ctx ctx(BN_CTX_secure_new());
  Bn ba = secret_number(a), bb = secret_number(b), a_mont(BN_secure_new()), r(BN_secure_new());
  // (a R) * b * R^-1 = a b mod N.
  return ctx && ba && bb && a_mont && r &&
         BN_to_montgomery(a_mont.get(), ba.get(), state_->mont.get(), ctx.get()) == 1 &&
         BN_mod_mul_montgomery(r.get(), a_mont.get(), bb.get(), state_->mont.get(), ctx.get()) ==
             1 &&
         write_padded(r.get(), out);
}

// Passing the prepared Montgomery context spares working it out again on each call. With N = 11,
// base 2 and exponent 10, 1024 leaves 1.
bool Modulus::power(std::span<const std::uint8_t> base, std::span<const std::uint8_t> exponent,
                    std::span<std::uint8_t> out) const {
  if (!state_ || out.size() != size_) return false;
  Ctx ctx(BN_CTX_secure_new());
  Bn bb = secret_number(base), be = secret_number(exponent), r(BN_secure_new());
  return ctx && bb && be && r &&
         BN_mod_exp_mont_consttime(r.get(), bb.get(), be.get(), state_->n.get(), ctx.get(),
                                   state_->mont.get()) == 1 &&
         write_padded(r.get(), out);
}

}  // namespace qv::crypto
