// Private to the desktop tasks: synthetic keystrokes through SendInput, paced
// by QV_CLASSIC_INPUT (InputMethod in qv/platform/desktop.h). Its one user is
// the last foreground strategy, which taps Shift around SetForegroundWindow.
//
//   auto method = qv::platform::input_method_from_environment();   // read anew each time
//   (void)qv::platform::send_input_events({shift_down(), shift_up()}, method);
//   bool raised = qv::platform::tap_shift_around_foreground(window);
//
// No state and no locks; Delay blocks the calling thread for its pauses.
#pragma once

#include <vector>

#include "desktop_internal.h"
#include "qv/platform/desktop.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

// Reads QV_CLASSIC_INPUT now; an unset or non-UTF-8 value counts as "0".
InputMethod input_method_from_environment();

KeyboardInput shift_down();
KeyboardInput shift_up();

// Sends the batch by the method. A partly sent batch fails with the last
// error of the failing call (`report` says how much was sent); later events
// of a Delay batch are not sent.
Status<WindowsError> send_input_events(std::vector<KeyboardInput> batch, InputMethod method,
                                       InputSend* report = nullptr);

// Shift down, SetForegroundWindow, Shift up, then a Shift tap; true when the
// window ended up in the foreground. Send failures are dropped; each send is
// added to `sends` when given.
bool tap_shift_around_foreground(WindowHandle window, std::vector<InputSend>* sends = nullptr);

}  // namespace qv::platform
