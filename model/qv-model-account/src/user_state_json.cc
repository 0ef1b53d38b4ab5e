/*
 * Gives UserState its JSON texts; names pair with enumerators by position, so both lists must
 * change together.
 */
#include "qv/model_account/user_state.h"

using qv::model_account::UserState;

QV_JSON_DEFINE(UserState) {
  return qv::json::UnitEnum<UserState>("UserState", {"P", "A", "S", "D", "M", "1", "2", "R", "V",
                                                     "T", "3", "4", "5", "X", "Z", "Unsupported"})
      .catch_all(UserState::kUnsupported);
}
