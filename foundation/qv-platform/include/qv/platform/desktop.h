// File: qv/platform/desktop.h
//
// The desktop's top-level windows as this system's callers use them: the
// foreground window, the windows of the desktop or of one process and their
// owning process, a window's rectangle and minimized state, restoring,
// moving and switching to a window, raising one to the foreground through a
// fixed ladder of strategies, and the monitor under the mouse pointer. The
// controls made on windows are in qv/platform/ui_control.h.
//
//   auto ours = qv::platform::process_windows(qv::platform::current_process_id());
//   auto fg = qv::platform::foreground_window();   // 0 when none
//   bool raised = qv::platform::bring_window_to_foreground(
//                     w, qv::platform::kAllFocusStrategies).focused;
//   auto area = qv::platform::monitor_at_cursor()->work_rect;
//
// The POSIX back end answers from the emulated desktop of the machine state
// (qv/platform/desktop_emulation.h). Stateless; any thread may call these at
// the same time. The last foreground strategy blocks its thread for the
// pauses of its input (see InputMethod).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

// A window handle; valid when greater than 0.
using WindowHandle = std::int64_t;

struct WindowRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// A position on the screen (the emulated machine sets the pointer's).
struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// --- Windows -------------------------------------------------------------------

// 0 when no window is in the foreground.
WindowHandle foreground_window();
// True when `window` is a valid handle equal to the foreground window.
bool is_foreground(WindowHandle window);

// Every top-level window, in the order the system lists them (topmost first).
Result<std::vector<WindowHandle>, WindowsError> top_level_windows();
// The top-level windows owned by process `pid`, same order. A window whose
// owner cannot be read counts as owned by process 0 (its failure is added to
// `unreadable` when given).
Result<std::vector<WindowHandle>, WindowsError> process_windows(
    std::uint32_t pid, std::vector<WindowsError>* unreadable = nullptr);
// The process that owns the window.
Result<std::uint32_t, WindowsError> window_process_id(WindowHandle window);

Result<WindowRect, WindowsError> window_rect(WindowHandle window);
// A window whose placement cannot be read counts as not minimized.
bool is_minimized(WindowHandle window);
// Restores a minimized window to its place (activating it where the system
// lets it).
void restore_window(WindowHandle window);
// Moves the window's top-left corner to (x, y), keeping its size and z-order,
// without activating it; true when it moved.
bool move_window(WindowHandle window, std::int32_t x, std::int32_t y);
// Switches to the window as the task switcher does, then shows it on top
// of the z-order.
void switch_to_window(WindowHandle window);

// --- The foreground ladder -----------------------------------------------------

// Strategies by position, tried in the order the caller lists them.
enum class FocusStrategy : std::uint8_t {
  kRestoreIfMinimized = 0,
  kBringToTop = 1,
  kShowAndFocus = 2,
  kAttachThreadInput = 3,
  kInputInjection = 4,  // taps Shift around the foreground change
};
inline constexpr std::array<FocusStrategy, 5> kAllFocusStrategies = {
    FocusStrategy::kRestoreIfMinimized, FocusStrategy::kBringToTop, FocusStrategy::kShowAndFocus,
    FocusStrategy::kAttachThreadInput, FocusStrategy::kInputInjection};

// How synthetic keystrokes go out, chosen by QV_CLASSIC_INPUT at each send:
// "1" sends a batch in one call (Stream), anything else, unset included, one
// call per event with 5 ms between events (Delay(5)).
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

// One batch of keystrokes sent, for the caller's log: by which method, and,
// when it failed part way, how many of its events went out.
struct InputSend {
  InputMethod method;
  bool partial = false;
  std::size_t sent = 0;
  std::size_t total = 0;
};

// How bring_window_to_foreground() went, for its caller's log.
struct FocusOutcome {
  bool focused = false;             // the window is (or was made) the foreground window
  bool already_foreground = false;  // no strategy was needed
  std::size_t attempts = 0;         // strategies tried, the one that worked included
  std::vector<InputSend> sends;     // the input the strategies sent, in order
};
FocusOutcome bring_window_to_foreground(WindowHandle window,
                                        std::span<const FocusStrategy> strategies);

// --- Monitors ------------------------------------------------------------------

struct MonitorInfo {
  std::string name;  // the device name without its trailing NULs and leading backslashes
  std::array<char16_t, 32> device{};
  WindowRect monitor_rect;
  WindowRect work_rect;
  std::uint32_t flags = 0;
};
// The monitor under the mouse pointer, or the nearest one.
Result<MonitorInfo, WindowsError> monitor_at_cursor();

}  // namespace qv::platform
