#include "qv/model_account/user_state.h"

namespace qv::model_account {

QV_JSON_DEFINE(UserState) {
  return json::UnitEnum<UserState>("UserState", {"P", "A", "S", "D", "M", "1", "2", "R", "V", "T",
                                                 "3", "4", "5", "X", "Z", "Unsupported"})
      .catch_all(UserState::kUnsupported);
}

}  // namespace qv::model_account
