#include "qv/random/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "qv/random/internal/draw.h"
#include "qv/testing/matchers.h"

namespace {

using qv::random::RandomError;

TEST(RandomBytes, FillsTheWholeBuffer) {
  // 64 zero bytes staying zero, or two equal draws, has probability 2^-512.
  std::array<std::uint8_t, 64> a{}, b{};
  ASSERT_THAT(qv::random::random_bytes(a), qv::testing::IsOk());
  ASSERT_THAT(qv::random::random_bytes(b), qv::testing::IsOk());
  EXPECT_NE(a, (std::array<std::uint8_t, 64>{}));
  EXPECT_NE(a, b);
  EXPECT_THAT(qv::random::random_bytes({}), qv::testing::IsOk());

  auto v = qv::random::random_byte_vec(1000);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->size(), 1000u);
  EXPECT_EQ(qv::random::to_text(RandomError{}), "Error");
}

// A scripted source: hands out the given 32-bit values, little-endian.
struct Script {
  std::vector<std::uint32_t> values;
  std::size_t next = 0;
  static qv::Status<RandomError> fill(std::span<std::uint8_t> out, void* ctx) {
    auto* self = static_cast<Script*>(ctx);
    if (out.size() != 4 || self->next == self->values.size()) return qv::Err(RandomError{});
    const std::uint32_t v = self->values[self->next++];
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return {};
  }
};

TEST(RandomU32Below, RejectsValuesOutsideTheMaskedRange) {
  struct Case {
    std::uint32_t n;
    std::vector<std::uint32_t> draws;
    std::uint32_t want;
    std::size_t used;
  };
  const Case cases[] = {
      // n = 10: mask 15; 10..15 are rejected, higher bits are masked off.
      {10, {0x0000000f, 0x0000000a, 0xfffffff9}, 9, 3},
      {10, {0x12345670}, 0, 1},
      {2, {0xfffffffe, 0xffffffff}, 0, 1},
      {2, {0x00000003}, 1, 1},
      {3, {0x00000003, 0x00000007, 0x00000002}, 2, 3},
      // Byte order: 0x01 0x00 0x00 0x00 is 1.
      {256, {0x00000100, 0x000001ff}, 0, 1},
      {0x80000001u, {0xffffffff, 0x80000000}, 0x80000000u, 2},
      {0xffffffffu, {0xffffffff, 0xfffffffe}, 0xfffffffeu, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    Script script{c.draws};
    EXPECT_EQ(qv::random::internal::u32_below_from(c.n, &Script::fill, &script), c.want);
    EXPECT_EQ(script.next, c.used);
  }
}

TEST(RandomU32Below, IsUniformOverTheSystemSource) {
  std::array<int, 3> counts{};
  constexpr int kDraws = 30000;
  for (int i = 0; i < kDraws; ++i) {
    std::uint32_t v = qv::random::random_u32_below(3);
    ASSERT_LT(v, 3u);
    ++counts[v];
  }
  // Each count has a standard deviation of about 82; 1000 is over 12 of them.
  for (int c : counts) EXPECT_NEAR(c, kDraws / 3, 1000);
  for (int i = 0; i < 200; ++i) ASSERT_LT(qv::random::random_u32_below(2), 2u);
}

TEST(RandomU32BelowDeathTest, StopsWhenTheSourceFails) {
  Script empty;
  EXPECT_DEATH((void)qv::random::internal::u32_below_from(10, &Script::fill, &empty),
               "random source failed");
}

}  // namespace
