// File: qv/browser_support/user_presence.h
//
// The one place where the host asks the platform to verify that the user is
// present (Windows Hello). It blocks until the prompt has been answered.
//
//   switch (qv::browser_support::verify_user_presence("Unlock Quorvane", "Cancel")) {
//     case PresenceOutcome::kVerified: ...
//   }
#pragma once

#include <string>

namespace qv::browser_support {

enum class PresenceOutcome { kVerified, kCanceled, kFailed };

// kFailed covers every outcome but the two others, verification not being
// available included.
PresenceOutcome verify_user_presence(const std::string& prompt_text,
                                     const std::string& cancel_text);

}  // namespace qv::browser_support
