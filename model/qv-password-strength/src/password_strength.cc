#include "qv/password_strength/password_strength.h"

#include "qv/secret.h"

#include <zxcvbn.h>

#include <array>
#include <cmath>

namespace qv::password_strength {
namespace {

struct Point {
  float x;
  float y;
};

// The last x lies just below log10(2^64), the largest count a 64-bit guess
// estimate can hold.
constexpr std::array<Point, 7> kCurve{{
    {0.0f, 1.0f},
    {4.0f, 8.0f},
    {8.5f, 45.0f},
    {13.0f, 57.0f},
    {16.5f, 73.0f},
    {19.2f, 85.0f},
    {19.2658f, 100.0f},
}};

struct Segment {
  float right_x;
  float slope;
  float intercept;
};

constexpr std::array<Segment, kCurve.size() - 1> make_segments() {
  std::array<Segment, kCurve.size() - 1> out{};
  for (std::size_t i = 0; i + 1 < kCurve.size(); ++i) {
    const Point l = kCurve[i];
    const Point r = kCurve[i + 1];
    const float slope = (r.y - l.y) / (r.x - l.x);
    out[i] = {r.x, slope, l.y - l.x * slope};
  }
  return out;
}

constexpr auto kSegments = make_segments();

}  // namespace

std::optional<float> strength_curve_value(float x) {
  if (!(x >= 0.0f)) return std::nullopt;  // also refuses NaN
  for (const Segment& s : kSegments) {
    if (s.right_x > x) {
      const float product = x * s.slope;
      return product + s.intercept;
    }
  }
  return 100.0f;
}

std::optional<float> password_strength_of(std::string_view password) {
  // zxcvbn reports 0 bits for the empty text, which would read as one guess;
  // the empty password has no strength at all.
  if (password.empty()) return std::nullopt;
  // The estimator reads a C string; the copy is wiped when it goes.
  const SecretString text(password);
  const double bits = ZxcvbnMatch(text.c_str(), nullptr, nullptr);
  // A text starting with NUL reaches the estimator empty; it is still a
  // non-empty password, so it counts as one guess rather than none.
  double log10_guesses = bits * std::log10(2.0);
  if (!(log10_guesses >= 0.0)) log10_guesses = 0.0;
  return strength_curve_value(static_cast<float>(log10_guesses));
}

}  // namespace qv::password_strength
