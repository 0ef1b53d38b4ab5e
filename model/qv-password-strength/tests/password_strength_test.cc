/*
 * Checks the curve by itself at exact inputs, then the whole path from password to strength. The
 * estimator's own figures aren't pinned; password tests rely on order, bounds and the cap.
 */
#include "qv/password_strength/password_strength.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qv::password_strength {
namespace {

TEST(StrengthCurve, ValuesAtKnownPoints) {
  struct Case {
    float x;
    float expected;
    float tolerance;
  };
  // At 2.0, halfway along the first segment from 1 to 8, the value is 4.5. At 10.0 it is 45 + 1.5
  // * 12 / 4.5 = 49. The last row, about 19.2659, lies just past the final point.
  const Case cases[] = {
      {0.0f, 1.0f, 0.0f},
      {2.0f, 4.5f, 1e-5f},
      {4.0f, 8.0f, 0.0f},
      {10.0f, 49.0f, 1e-4f},
      {19.2658f, 100.0f, 0.0f},
      {25.0f, 100.0f, 0.0f},
      {static_cast<float>(std::log10(18446744073709551615.0)), 100.0f, 0.0f},
  };
  for (const Case& c : cases) {
    auto v = strength_curve_value(c.x);
    ASSERT_TRUE(v.has_value()) << c.x;
    EXPECT_NEAR(*v, c.expected, c.tolerance) << c.x;
  }
}

TEST(StrengthCurve, AbsentBelowZero) {
  EXPECT_FALSE(strength_curve_value(-0.001f));
  EXPECT_FALSE(strength_curve_value(-std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(strength_curve_value(std::numeric_limits<float>::quiet_NaN()));
}

TEST(StrengthCurve, ContinuousAndBoundedEverywhere) {
  const float inner[] = {4.0f, 8.5f, 13.0f, 16.5f, 19.2f};
  // The float just below each inner point uses the left segment and the point itself the right
  // one, so a wrong slope or intercept shows as a jump.
  for (float x : inner) {
    const float below = *strength_curve_value(std::nextafter(x, 0.0f));
    const float at = *strength_curve_value(x);
    EXPECT_NEAR(below, at, 1e-3f) << x;
  }
  EXPECT_NEAR(*strength_curve_value(std::nextafter(8.5f, 0.0f)), 45.0f, 1e-3f);
  float previous = 0.0f;
  for (float x = 0.0f; x < 21.0f; x += 0.01f) {
    const float v = *strength_curve_value(x);
    EXPECT_GE(v, 1.0f);
    EXPECT_LE(v, 100.0f);
    // The slack absorbs float rounding; even the flattest segment rises about 0.027 per step.
    EXPECT_GE(v, previous - 1e-4f) << x;  // never decreasing
    previous = v;
  }
}

TEST(PasswordStrength, EmptyHasNone) { EXPECT_FALSE(password_strength_of("")); }

TEST(PasswordStrength, OrdersWeakBelowStrong) {
  const auto weak = password_strength_of("password");
  const auto medium = password_strength_of("correct horse");
  const auto strong = password_strength_of("vT7#qLp9!zR2@wXk8$mN4^bH");
  ASSERT_TRUE(weak && medium && strong);
  EXPECT_GE(*weak, 1.0f);
  EXPECT_LT(*weak, *medium);
  EXPECT_LT(*medium, *strong);
  EXPECT_LE(*strong, 100.0f);
}

TEST(PasswordStrength, NonEmptyIsAtLeastOneEvenWhenTheEstimatorSeesNothing) {
  // The explicit length keeps the leading NUL, which would otherwise end the text at once.
  const std::string leading_nul("\0abc", 4);
  const auto s = password_strength_of(leading_nul);
  ASSERT_TRUE(s.has_value());
  EXPECT_GE(*s, 1.0f);
  const auto a = password_strength_of("a");
  ASSERT_TRUE(a.has_value());
  EXPECT_GE(*a, 1.0f);
}

TEST(PasswordStrength, VeryLongPasswordIsCapped) {
  std::string long_password;
  // Yields printable characters from '!' to 'z', repeating after 90.
  for (int i = 0; i < 200; ++i) long_password += static_cast<char>('!' + (i * 37) % 90);
  const auto s = password_strength_of(long_password);
  ASSERT_TRUE(s.has_value());
  // Exact, because past its last point the curve returns a constant.
  EXPECT_EQ(*s, 100.0f);
}

}  // namespace
}  // namespace qv::password_strength
