// File: qv/platform/desktop_emulation.h (emulation header)
//
// Test-machine set-up of the emulated desktop and the emulated user-consent
// verifier, kept in the state directory (qv/platform/setup.h) beside the
// registry, so the processes a test starts see the same desktop. Only the
// POSIX back end, testing/ and tests use this header.
//
//   namespace emu = qv::platform::emulation;
//   auto owner = emu::add_window({.class_name = "Chrome_WidgetWin_1", .process_id = pid});
//   (void)emu::set_foreground(*owner);
//   (void)emu::set_verifier({.availability = ConsentAvailability::kAvailable,
//                            .result = 0 /* Verified */, .delay_ms = 300});
//   ... run the code under test ...
//   auto calls = emu::journal();   // {"SetForegroundWindow 257 1", "SendInput 2 2", ...}
//
// The desktop: top-level windows in z-order (topmost first) with class,
// title, owning process and thread, minimized and visible states and a
// rectangle; the foreground window; the mouse pointer and the monitors (one
// 1920 x 1080 primary monitor with a 1920 x 1040 work area when none is
// added); and the foreground lock, which says when SetForegroundWindow may
// move the foreground:
//   kNone           always (and restoring or raising a window activates it),
//   kAttachedInput  when the caller's thread is attached to the foreground
//                   window's thread, or its process injected the last input,
//   kInjectedInput  only when its process injected the last input,
//   kAll            never.
// Injected input is accepted while the input limit lasts (no limit unless
// one is set); beyond it SendInput inserts nothing and fails with access
// denied, as input blocked by the system does.
//
// The verifier (read from the state store only in builds configured with
// QV_TEST_MACHINE=ON; a normal build's POSIX back end has no Hello device and
// answers DeviceNotPresent): whether the window-aware interop interface exists, its
// availability (or a failure of that query), the result of a prompt (or its
// failure, or a failure to start it) and how long the user takes to answer
// (nullopt: never, until the caller cancels). While a prompt is pending the
// emulated Hello dialog (class "Credential Dialog Xaml Host") is on the
// desktop and the verifier reports itself busy.
//
// Every window call that changes something, every foreground change, every
// prompt and every keystroke is appended to the journal, one line each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/platform/consent_verifier.h"
#include "qv/platform/desktop.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform::emulation {

inline constexpr std::string_view kHelloDialogClass = "Credential Dialog Xaml Host";

struct EmulatedWindow {
  WindowHandle handle = 0;  // assigned by add_window
  std::string class_name;
  std::string title;
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;  // 0: the process id
  bool minimized = false;
  bool visible = true;
  WindowRect rect{0, 0, 800, 600};
};

// Adds a window below the others; returns its handle.
Result<WindowHandle, WindowsError> add_window(const EmulatedWindow& window);
// Closing the foreground window activates the next shown window in z-order.
Status<WindowsError> remove_window(WindowHandle window);
// The window as it is now; nullopt when it is gone.
Result<std::optional<EmulatedWindow>, WindowsError> window(WindowHandle window);
// 0 leaves no window in the foreground.
Status<WindowsError> set_foreground(WindowHandle window);
Status<WindowsError> set_minimized(WindowHandle window, bool minimized);

struct EmulatedMonitor {
  std::string device_name;  // "\\.\DISPLAY1"
  WindowRect monitor;
  WindowRect work;
  std::uint32_t flags = 0;
};
Status<WindowsError> add_monitor(const EmulatedMonitor& monitor);
Status<WindowsError> set_cursor(ScreenPoint point);

enum class ForegroundLock { kNone, kAttachedInput, kInjectedInput, kAll };
Status<WindowsError> set_foreground_lock(ForegroundLock lock);
// nullopt: no limit.
Status<WindowsError> set_input_limit(std::optional<std::uint32_t> accepted_events);

// Makes a call fail with invalid window handle (access denied for
// SendNotifyMessageW): for one window, or for every window with 0. Calls:
// "EnumWindows", "GetWindowThreadProcessId", "GetWindowPlacement",
// "GetWindowRect", "GetCursorPos", "GetMonitorInfoW", "RealGetWindowClassW",
// "SendNotifyMessageW".
Status<WindowsError> fail_call(std::string_view call, WindowHandle window = 0);

struct EmulatedVerifier {
  bool window_aware = true;
  ConsentAvailability availability = ConsentAvailability::kDeviceNotPresent;
  std::optional<std::uint32_t> availability_error;  // HRESULT of a failing availability query
  std::uint32_t result = static_cast<std::uint32_t>(ConsentResult::kDeviceNotPresent);
  std::optional<std::uint32_t> error;         // HRESULT of a prompt that fails
  std::optional<std::uint32_t> start_error;   // HRESULT of a prompt that cannot start
  std::optional<std::uint32_t> delay_ms = 0;  // nullopt: the user never answers
  bool dialog_takes_foreground = false;
  WindowRect dialog_rect{0, 0, 400, 300};
  std::uint32_t dialog_process_id = 4;  // the system's consent process
};
Status<WindowsError> set_verifier(const EmulatedVerifier& verifier);
// What is set (the defaults above when nothing is).
Result<EmulatedVerifier, WindowsError> verifier();

// The journal lines since the last clear, oldest first.
Result<std::vector<std::string>, WindowsError> journal();
Status<WindowsError> clear_journal();

}  // namespace qv::platform::emulation
