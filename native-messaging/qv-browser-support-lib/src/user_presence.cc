#include "qv/browser_support/user_presence.h"

namespace qv::browser_support {

PresenceOutcome verify_user_presence(const std::string&, const std::string&) {
  // No user-presence check exists on this platform layer yet: unavailable.
  return PresenceOutcome::kFailed;
}

}  // namespace qv::browser_support
