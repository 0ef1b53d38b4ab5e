#include "qv/browser_support/user_presence.h"

#include <thread>

#include "qv/user_presence/user_presence.h"

namespace qv::browser_support {

PresenceOutcome verify_user_presence(const std::string& prompt_text,
                                     const std::string& cancel_text) {
  // The verification runs on a thread of its own; the caller waits for its answer.
  PresenceOutcome outcome = PresenceOutcome::kFailed;
  std::thread([&] {
    auto st = user_presence::verify_user_presence({prompt_text, cancel_text});
    if (st) {
      outcome = PresenceOutcome::kVerified;
    } else if (st.error() == user_presence::UserPresenceError::kUserCanceled) {
      outcome = PresenceOutcome::kCanceled;
    }
  }).join();
  return outcome;
}

}  // namespace qv::browser_support
