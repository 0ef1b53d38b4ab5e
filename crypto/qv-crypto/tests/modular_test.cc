// Arithmetic modulo a small odd modulus against values worked out apart,
// and the refusals: an even modulus, an output of another width.
#include "qv/crypto/modular.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace qv::crypto {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs reduce, multiply and power over a table of worked results, then checks that each returns
// false for operands it has to refuse. Op picks the method for a row; b is the second factor or
// the exponent, and a reduce row leaves it empty.
enum class Op { kReduce, kMultiply, kPower };
struct Case {
  const char* name;
  Op op;
  Bytes a, b;
  Bytes want;  // padded to the modulus's width
};

// N = 0x01F1 = 497 (7 * 71): two bytes wide.
const Bytes kN = {0x01, 0xF1};

TEST(Modulus, ComputesModuloAnOddModulus) {
  const Case cases[] = {
      {"x below N stays", Op::kReduce, {0x12}, {}, {0x00, 0x12}},
      {"N + 15 reduces to 15", Op::kReduce, {0x02, 0x00}, {}, {0x00, 0x0F}},
      {"leading zero bytes are ignored", Op::kReduce, {0x00, 0x00, 0x02, 0x00}, {}, {0x00, 0x0F}},
      {"wider than N", Op::kReduce, {0x01, 0x00, 0x00}, {}, {0x01, 0xAD}},  // 65536 mod 497 = 429
      {"100 * 200", Op::kMultiply, {100}, {200}, {0x00, 0x78}},             // 20000 mod 497 = 120
      {"times zero", Op::kMultiply, {0x01, 0x23}, {0x00}, {0x00, 0x00}},
      {"3 ^ 200", Op::kPower, {3}, {200}, {0x00, 0x25}},  // 37
      {"x ^ 0 is 1", Op::kPower, {0x01, 0x23}, {}, {0x00, 0x01}},
      {"2 ^ 65537", Op::kPower, {2}, {0x01, 0x00, 0x01}, {0x01, 0x69}},  // 361
  };
  const Modulus n(kN);
  // size() counts bytes, and it is the exact width each output span must have.
  ASSERT_EQ(n.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with a non-zero pattern so that padding must really be written: reducing 0x12 has to
    // give 00 12, not AA 12.
    std::array<std::uint8_t, 2> out{0xAA, 0xAA};
    bool ok = false;
    switch (c.op) {
      case Op::kReduce:
        ok = n.reduce(c.a, out);
        break;
      case Op::kMultiply:
        ok = n.multiply(c.a, c.b, out);
        break;
      case Op::kPower:
        ok = n.power(c.a, c.b, out);
        break;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(Bytes(out.begin(), out.end()), c.want);
  }
}

TEST(Modulus, RefusesWhatItCannotCompute) {
  std::array<std::uint8_t, 2> out{};
  std::array<std::uint8_t, 3> wide{};
  const Bytes two = {2};
  const Modulus n(kN);
  EXPECT_FALSE(n.reduce(two, wide));
  EXPECT_FALSE(n.multiply(two, two, wide));
  // One byte is too narrow for this modulus, as the three of wide are too many; the width must
  // match exactly.
  EXPECT_FALSE(n.power(two, two, std::span<std::uint8_t>(out).first(1)));
  // 0x01F0 is 496, an even number; the others are the modulus 1 and no bytes at all. Construction
  // goes through for each, and the refusal shows in the result of every operation.
  for (const Bytes& bad : {Bytes{0x01, 0xF0}, Bytes{0x01}, Bytes{}}) {
    const Modulus m(bad);
    EXPECT_FALSE(m.reduce(two, out));
    EXPECT_FALSE(m.multiply(two, two, out));
    EXPECT_FALSE(m.power(two, two, out));
  }
}

}  // namespace
}  // namespace qv::crypto
