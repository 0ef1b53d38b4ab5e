#include "qv/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qv/testing/matchers.h"

namespace {

enum class ErrKind { kBad, kWorse };

qv::Result<int, ErrKind> parse_digit(char c) {
  if (c < '0' || c > '9') return qv::Err(ErrKind::kBad);
  return c - '0';
}

qv::Result<int, std::string> sum2(const char* s) {
  auto ctx = [](ErrKind) { return std::string("bad digit"); };
  QV_ASSIGN_OR_RETURN_MAP(int a, parse_digit(s[0]), ctx);
  QV_ASSIGN_OR_RETURN_MAP(int b, parse_digit(s[1]), ctx);
  return a + b;
}

qv::Result<std::unique_ptr<int>, ErrKind> boxed(bool ok) {
  if (!ok) return qv::Err(ErrKind::kWorse);
  return std::make_unique<int>(7);
}

qv::Status<ErrKind> use_boxed(bool ok, int& out) {
  QV_ASSIGN_OR_RETURN(auto p, boxed(ok));
  out = *p;
  QV_TRY(boxed(true));
  return {};
}

TEST(Result, PropagatesWithContextAndMovesValues) {
  EXPECT_THAT(sum2("34"), qv::testing::IsOkAndHolds(7));
  EXPECT_THAT(sum2("3x"), qv::testing::ErrorIs(std::string("bad digit")));
  int out = 0;
  EXPECT_TRUE(use_boxed(true, out).has_value());
  EXPECT_EQ(out, 7);
  EXPECT_THAT(use_boxed(false, out), qv::testing::ErrorIs(ErrKind::kWorse));
}

}  // namespace
