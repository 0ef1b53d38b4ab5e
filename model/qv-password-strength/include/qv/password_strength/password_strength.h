// File: qv/password_strength/password_strength.h
//
// How strong an item's password is, as a number from 1 to 100: the base-10
// logarithm of an estimated guess count mapped through a fixed curve.
//
//   if (auto s = qv::password_strength::password_strength_of(password.view()))
//     item.strength = static_cast<std::uint8_t>(*s);
//
// The estimate is zxcvbn's, with no user-specific words. The empty password
// has no strength. Both functions are pure and safe from any thread.
#pragma once

#include <optional>
#include <string_view>

namespace qv::password_strength {

// 1.0 to 100.0; absent for the empty password.
std::optional<float> password_strength_of(std::string_view password);

// The curve at x (a base-10 logarithm of guesses): absent below 0.0, 100.0
// from its last point on, linear between its points, in float arithmetic.
std::optional<float> strength_curve_value(float x);

}  // namespace qv::password_strength
