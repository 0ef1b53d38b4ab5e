#include "qv/random/keyed_hash.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qv/random/random.h"

namespace qv::random {

namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The per-thread source of map keys: a secret seed from the system and a
// counter; each key is the seed's hash of the next counter value.
struct KeySource {
  std::uint64_t s0 = 0, s1 = 0, counter = 0;
  KeySource() {
    std::array<std::uint8_t, 16> seed{};
    if (!random_bytes(seed)) {
      // Without a secret the hash would be predictable; there is no sound
      // way on.
      std::fputs("qv-random: the system random source failed\n", stderr);
      std::abort();
    }
    s0 = load_le64(seed.data());
    s1 = load_le64(seed.data() + 8);
  }
  std::uint64_t next() {
    std::uint64_t c = counter++;
    char bytes[8];
    std::memcpy(bytes, &c, sizeof bytes);
    return siphash13(s0, s1, std::string_view(bytes, sizeof bytes));
  }
};

}  // namespace

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view data) noexcept {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n = data.size();
  const std::size_t whole = n - n % 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t m = load_le64(p + i);
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
  }
  std::uint64_t last = static_cast<std::uint64_t>(n & 0xff) << 56;
  for (std::size_t i = whole; i < n; ++i)
    last |= static_cast<std::uint64_t>(p[i]) << (8 * (i - whole));
  s.v3 ^= last;
  s.round();
  s.v0 ^= last;
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

KeyedHash::KeyedHash() {
  thread_local KeySource source;
  k0_ = source.next();
  k1_ = source.next();
}

}  // namespace qv::random
