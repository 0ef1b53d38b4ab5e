// File: qv/user_presence/user_presence.h
//
// User presence: the browser-support host's entry to user verification. It
// runs system authentication with the request's prompt text and answers with
// one of four outcomes.
//
//   auto st = qv::user_presence::verify_user_presence({"Unlock Quorvane", "Cancel"});
//   if (!st && st.error() == qv::user_presence::UserPresenceError::kUserCanceled) ...
//
// On Windows the cancel text has no use and kBiometryUnavailable is never
// produced. Threading: blocks the calling thread until the prompt is over; a
// stop request on `cancel` cancels it.
#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "qv/result.h"

namespace qv::user_presence {

struct UserPresencePrompt {
  std::string prompt_text;
  std::string cancel_text;
};

enum class UserPresenceError {
  kBiometryUnavailable = 0,
  kVerificationFailure = 1,
  kUserCanceled = 2
};
std::string_view debug_name(UserPresenceError e);

Status<UserPresenceError> verify_user_presence(UserPresencePrompt prompt,
                                               std::stop_token cancel = {});

}  // namespace qv::user_presence
