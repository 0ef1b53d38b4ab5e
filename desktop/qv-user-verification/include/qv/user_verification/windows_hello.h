// File: qv/user_verification/windows_hello.h
//
// The Windows Hello prompt: asks the signed-in user to confirm their
// presence through the platform's user-consent verifier and hands back the
// verifier's answer unchanged. It takes one of three roads, chosen per
// request by whether a foreground window exists and whether the window-aware
// interop interface is available (probed once per process):
//   window-aware  the request is owned by the foreground window;
//   plain         no foreground window;
//   fallback      no interop interface: a second prompt is refused while one
//                 is on screen, and a watcher thread looks after the dialog
//                 (qv/user_verification/hello_dialog.h) until the prompt ends.
//
//   auto r = qv::user_verification::request_user_consent_verification("Unlock Quorvane");
//   if (r && *r == qv::platform::ConsentResult::kVerified) ...
//   // A user who cancels gives kCanceled, not an error.
//
// Threading: blocks the calling thread until the user has answered, with no
// time limit; a stop request on `cancel` cancels the platform's operation,
// which then ends the prompt with the operation's error.
#pragma once

#include <stop_token>
#include <string_view>

#include "qv/user_verification/hello_error.h"
#include "qv/platform/consent_verifier.h"
#include "qv/result.h"

namespace qv::user_verification {

Result<platform::ConsentResult, HelloError> request_user_consent_verification(
    std::string_view message, std::stop_token cancel = {});

// Runs the availability probe of the interop interface once per process;
// later calls return at once. A failed probe stays failed.
void init_user_consent_verifier_probe();
bool window_aware_api_available();

// For tests: waits until every dialog watcher thread started so far has
// ended (each ends at most one pass after its prompt).
void wait_for_hello_watchers();

}  // namespace qv::user_verification
