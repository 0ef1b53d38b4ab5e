// File: qv/model_account/user_state.h
//
// The one-letter state of an account's user, as the account server sends it
// and the desktop application passes it on to the browser extension: one type
// and one name table for both.
//
//   auto s = qv::json::from_json<qv::model_account::UserState>(R"("1")");  // k1
//   // any code outside the table reads as kUnsupported
#pragma once

#include <cstdint>

#include "qv/json/describe.h"

namespace qv::model_account {

// "P", "A", "S", "D", "M", "1", "2", "R", "V", "T", "3", "4", "5", "X", "Z".
enum class UserState : std::uint8_t {
  kP,
  kA,
  kS,
  kD,
  kM,
  k1,
  k2,
  kR,
  kV,
  kT,
  k3,
  k4,
  k5,
  kX,
  kZ,
  kUnsupported,
};

}  // namespace qv::model_account

QV_JSON_DECLARE(qv::json::UnitEnum, qv::model_account::UserState);
