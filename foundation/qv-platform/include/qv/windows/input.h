// File: qv/windows/input.h
//
// Synthetic keyboard input through SendInput, paced by QV_CLASSIC_INPUT:
// "1" sends a batch in one call (Stream), anything else, unset included, one
// call per event with 5 ms between events (Delay(5)). Its one user is the
// last foreground strategy, which taps Shift around SetForegroundWindow.
//
//   auto method = qv::windows::input_method_from_environment();   // read anew each time
//   (void)qv::windows::send_input_events({shift_down(), shift_up()}, method);
//   bool raised = qv::windows::tap_shift_around_foreground(window);
//
// No state and no locks; Delay blocks the calling thread for its pauses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qv/platform/desktop.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::windows {

struct InputMethod {
  enum class Kind { kStream, kDelay };
  Kind kind = Kind::kDelay;
  std::uint64_t delay_ms = 5;

  static InputMethod stream() { return {Kind::kStream, 0}; }
  static InputMethod delay(std::uint64_t ms) { return {Kind::kDelay, ms}; }
  // "Stream" or "Delay(5)".
  std::string text() const;
  friend bool operator==(const InputMethod&, const InputMethod&) = default;
};

// Reads QV_CLASSIC_INPUT now; an unset or non-UTF-8 value counts as "0".
InputMethod input_method_from_environment();

platform::KeyboardInput shift_down();
platform::KeyboardInput shift_up();

// One batch sent, for the caller's log: by which method, and, when it failed
// part way, how many of its events went out.
struct InputSend {
  InputMethod method;
  bool partial = false;
  std::size_t sent = 0;
  std::size_t total = 0;
};

// Sends the batch by the method. A partly sent batch fails with the last
// error of the failing call (`report` says how much was sent); later events
// of a Delay batch are not sent.
Status<platform::WindowsError> send_input_events(std::vector<platform::KeyboardInput> batch,
                                                 InputMethod method, InputSend* report = nullptr);

// Shift down, SetForegroundWindow, Shift up, then a Shift tap; true when the
// window ended up in the foreground. Send failures are dropped; each send is
// added to `sends` when given.
bool tap_shift_around_foreground(platform::WindowHandle window,
                                 std::vector<InputSend>* sends = nullptr);

}  // namespace qv::windows
