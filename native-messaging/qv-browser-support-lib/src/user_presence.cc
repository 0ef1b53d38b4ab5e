#include "qv/browser_support/user_presence.h"

#include <thread>

#include "qv/log/log.h"
#include "qv/user_verification/system_auth.h"

namespace qv::browser_support {

// Only the prompt text reaches the dialog: the cancel text has no use there.
PresenceOutcome verify_user_presence(const std::string& prompt_text,
                                     const std::string& /*cancel_text*/) {
  // The verification runs on a thread of its own; the caller waits for its
  // answer.
  PresenceOutcome outcome = PresenceOutcome::kFailed;
  std::thread([&] {
    auto st = user_verification::system_auth_verify_user(prompt_text, {});
    if (st) {
      outcome = PresenceOutcome::kVerified;
      return;
    }
    QV_LOG_ERROR("{}", user_verification::debug_text(st.error()));
    if (st.error().kind() == user_verification::SystemAuthError::Kind::kUserCancel)
      outcome = PresenceOutcome::kCanceled;
  }).join();
  return outcome;
}

}  // namespace qv::browser_support
