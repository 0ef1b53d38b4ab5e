// Private to the desktop back ends: the window, message, monitor and
// keyboard calls, shaped as the system's, under qv/platform/desktop.h and
// qv/platform/ui_control.h. Each call answers as its Windows namesake does
// (a BOOL-style call returns bool, a failing query a WindowsError). Each
// back end also defines foreground_window, top_level_windows and
// window_rect of the public header directly.
//
//   auto owner = qv::platform::get_window_thread_process_id(qv::platform::foreground_window());
//   qv::platform::set_window_pos(w, qv::platform::kHwndTop, 0, 0, 0, 0,
//                                qv::platform::swp::kNoSize | qv::platform::swp::kNoMove);
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "qv/platform/desktop.h"
#include "qv/platform/ui_control.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

using MonitorHandle = std::int64_t;

inline constexpr WindowHandle kHwndTop = 0;

// The extended monitor record (MONITORINFOEXW).
struct MonitorInfoEx {
  WindowRect monitor;
  WindowRect work;
  std::uint32_t flags = 0;
  std::array<char16_t, 32> device{};
};

struct WindowThreadProcess {
  std::uint32_t thread_id = 0;
  std::uint32_t process_id = 0;
};

// ShowWindow commands and placement states.
namespace show {
inline constexpr std::uint32_t kHide = 0;
inline constexpr std::uint32_t kShowNormal = 1;
inline constexpr std::uint32_t kShowMinimized = 2;
inline constexpr std::uint32_t kShow = 5;
inline constexpr std::uint32_t kMinimize = 6;
inline constexpr std::uint32_t kRestore = 9;
}  // namespace show

// SetWindowPos flags.
namespace swp {
inline constexpr std::uint32_t kNoSize = 0x1;
inline constexpr std::uint32_t kNoMove = 0x2;
inline constexpr std::uint32_t kNoZOrder = 0x4;
inline constexpr std::uint32_t kNoActivate = 0x10;
inline constexpr std::uint32_t kShowWindow = 0x40;
}  // namespace swp

inline constexpr std::uint32_t kMonitorDefaultToNearest = 2;
inline constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;
inline constexpr std::uint32_t kErrorClassDoesNotExist = 1411;
inline constexpr std::uint32_t kErrorClassHasWindows = 1412;
inline constexpr std::uint32_t kErrorInvalidThreadId = 1444;

// --- Windows -------------------------------------------------------------------

// FindWindowW with a class and no title: the topmost window of that class, 0 when none.
WindowHandle find_window(std::string_view class_name);
// GetWindowThreadProcessId; fails when the call returns 0.
Result<WindowThreadProcess, WindowsError> get_window_thread_process_id(WindowHandle window);
// GetWindowPlacement: the placement's showCmd.
Result<std::uint32_t, WindowsError> get_window_show_cmd(WindowHandle window);
// ShowWindow: whether the window was visible before.
bool show_window(WindowHandle window, std::uint32_t command);
bool bring_window_to_top(WindowHandle window);
// SetForegroundWindow: true when the system moved the window to the foreground.
bool set_foreground_window(WindowHandle window);
// SetFocus: true when the call gave the window the keyboard focus.
bool set_focus(WindowHandle window);
bool set_window_pos(WindowHandle window, WindowHandle insert_after, std::int32_t x, std::int32_t y,
                    std::int32_t cx, std::int32_t cy, std::uint32_t flags);
bool is_window_visible(WindowHandle window);
bool attach_thread_input(std::uint32_t from_thread, std::uint32_t to_thread, bool attach);
void switch_to_this_window(WindowHandle window, bool alt_tab);
// RealGetWindowClassW: the window's class name.
Result<std::string, WindowsError> real_get_window_class(WindowHandle window);
// SendNotifyMessageW: queues the message without waiting for it to be handled.
Status<WindowsError> send_notify_message(WindowHandle window, std::uint32_t message,
                                         std::uint64_t wparam, std::int64_t lparam);

// PostMessageW: queues the message on the window's thread and returns.
Status<WindowsError> post_message(WindowHandle window, std::uint32_t message, std::uint64_t wparam,
                                  std::int64_t lparam);
// PostThreadMessageW: queues a message without a window on the thread.
Status<WindowsError> post_thread_message(std::uint32_t thread_id, std::uint32_t message,
                                         std::uint64_t wparam, std::int64_t lparam);
// DestroyWindow (which only the window's own thread may do).
Status<WindowsError> destroy_window(WindowHandle window);

// UnhookWindowsHookEx.
Status<WindowsError> unhook_windows_hook(HookHandle hook);

// UnregisterClassW. A class that still has windows fails with
// kErrorClassHasWindows.
Status<WindowsError> unregister_class(std::u16string_view class_name, ModuleInstance instance);

// The id of the calling thread, as GetWindowThreadProcessId reports threads.
std::uint32_t current_thread_id();

// --- Monitors ------------------------------------------------------------------

Result<ScreenPoint, WindowsError> get_cursor_pos();
MonitorHandle monitor_from_point(ScreenPoint point, std::uint32_t flags);
Result<MonitorInfoEx, WindowsError> get_monitor_info(MonitorHandle monitor);

// --- Keyboard input ------------------------------------------------------------

inline constexpr std::uint16_t kVkShift = 0x10;
inline constexpr std::uint32_t kKeyEventKeyUp = 0x2;

// One keyboard INPUT record (type INPUT_KEYBOARD).
struct KeyboardInput {
  std::uint16_t vk = 0;
  std::uint16_t scan = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uint64_t extra_info = 0;
  friend bool operator==(const KeyboardInput&, const KeyboardInput&) = default;
};

// The answer of SendInput: how many events the system inserted, and the
// thread's last error right after the call.
struct SendInputOutcome {
  std::uint32_t inserted = 0;
  WindowsError last_error;
};
SendInputOutcome send_input(std::span<const KeyboardInput> events);

}  // namespace qv::platform
