#include "qv/user_presence/user_presence.h"

#include "qv/log/log.h"
#include "qv/system_auth/system_auth.h"

namespace qv::user_presence {

std::string_view debug_name(UserPresenceError e) {
  switch (e) {
    case UserPresenceError::kBiometryUnavailable:
      return "BiometryUnavailable";
    case UserPresenceError::kVerificationFailure:
      return "VerificationFailure";
    case UserPresenceError::kUserCanceled:
      return "UserCanceled";
  }
  return "";
}

Status<UserPresenceError> verify_user_presence(UserPresencePrompt prompt, std::stop_token cancel) {
  auto st = system_auth::system_auth_verify_user(prompt.prompt_text, std::move(cancel));
  if (st) return {};
  QV_LOG_ERROR("{}", system_auth::debug_text(st.error()));
  if (st.error().kind() == system_auth::SystemAuthError::Kind::kUserCancel)
    return Err(UserPresenceError::kUserCanceled);
  return Err(UserPresenceError::kVerificationFailure);
}

}  // namespace qv::user_presence
