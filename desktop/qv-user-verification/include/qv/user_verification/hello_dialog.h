// File: qv/user_verification/hello_dialog.h
//
// The Windows Hello dialog while a prompt is open: its placement over the
// owner window or the monitor under the pointer, its minimized state kept in
// step with the owner, the one process-wide TrackedHelloDialog, the verifier
// availability query, and one pass of the dialog watcher that the prompt
// (qv/user_verification/windows_hello.h) runs on its watcher thread.
//
//   qv::user_verification::HelloWatcherState state;       // follow = true, nothing raised
//   while (!stop) qv::user_verification::hello_dialog_watcher_pass(state);
//   ...
//   if (qv::user_verification::hello_prompt_already_active()) { /* refuse a second prompt */ }
//   qv::user_verification::clear_hello_dialog_state();
//
// Threading: the watcher pass runs on the watcher thread while the prompting
// thread may call hello_prompt_already_active and clear_hello_dialog_state;
// the mutex of TrackedHelloDialog serialises them. Pauses are part of the
// behaviour: 250 ms before centring, 50 ms after a minimized-state sync,
// 200 ms for a pass with nothing to do, 20 ms between raising the owner and
// the dialog.
#pragma once

#include <optional>

#include "qv/platform/consent_verifier.h"
#include "qv/platform/desktop.h"
#include "qv/platform/ui_control.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::user_verification {

using platform::UiControl;
using platform::WindowHandle;

// Brings the window to the foreground by every strategy, logging how it
// went; true when it is the foreground window.
bool raise_window(WindowHandle window);

// Places the dialog at the centre of the reference window, or of the work
// area of the monitor under the pointer, then brings it to the foreground.
void center_window(const UiControl& dialog, std::optional<WindowHandle> reference);

// Minimizes or restores the dialog after its owner; returns the next `follow`.
bool sync_minimized_state(bool follow, WindowHandle owner, const UiControl& dialog);

// The verifier's availability; waits without a time limit for its answer.
Result<platform::ConsentAvailability, platform::WindowsError> check_hello_availability();

struct ForegroundOwnership {
  bool ours = false;        // the foreground window is a top-level window of this process
  WindowHandle window = 0;  // the foreground window read, in any case
};
ForegroundOwnership process_owns_foreground_window();

// True exactly when the verifier is busy; then also raises the tracked
// owner (when ours) and the tracked dialog.
bool hello_prompt_already_active();
// Forgets the tracked dialog (the window itself is left alone).
void clear_hello_dialog_state();

// What TrackedHelloDialog holds, for checks.
struct TrackedHelloDialogInfo {
  WindowHandle dialog = 0;
  bool owner_is_ours = false;
  WindowHandle owner = 0;
};
std::optional<TrackedHelloDialogInfo> tracked_hello_dialog();

// The values a watcher loop carries from pass to pass.
struct HelloWatcherState {
  bool follow = true;
  std::optional<WindowHandle> last_raised;
};
void hello_dialog_watcher_pass(HelloWatcherState& state);

}  // namespace qv::user_verification
