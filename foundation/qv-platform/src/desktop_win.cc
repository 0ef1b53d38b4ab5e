#include "qv/platform/desktop.h"

#include <windows.h>

#include <vector>

#include "desktop_internal.h"
#include "internal_win.h"

namespace qv::platform {

namespace {

HWND hwnd(WindowHandle w) { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(w)); }
WindowHandle handle_of(HWND w) {
  return static_cast<WindowHandle>(reinterpret_cast<std::intptr_t>(w));
}
HMONITOR hmonitor(MonitorHandle m) {
  return reinterpret_cast<HMONITOR>(static_cast<std::intptr_t>(m));
}

WindowRect rect_of(const RECT& r) { return WindowRect{r.left, r.top, r.right, r.bottom}; }

BOOL CALLBACK collect(HWND w, LPARAM into) {
  reinterpret_cast<std::vector<WindowHandle>*>(into)->push_back(handle_of(w));
  return TRUE;
}

}  // namespace

WindowHandle foreground_window() { return handle_of(GetForegroundWindow()); }

Result<std::vector<WindowHandle>, WindowsError> top_level_windows() {
  std::vector<WindowHandle> out;
  if (!EnumWindows(collect, reinterpret_cast<LPARAM>(&out))) return Err(internal::last_error());
  return out;
}

WindowHandle find_window(std::string_view class_name) {
  const std::wstring name = internal::widen(class_name);
  return handle_of(FindWindowW(name.c_str(), nullptr));
}

Result<WindowThreadProcess, WindowsError> get_window_thread_process_id(WindowHandle window) {
  DWORD pid = 0;
  const DWORD tid = GetWindowThreadProcessId(hwnd(window), &pid);
  if (tid == 0) return Err(internal::last_error());
  return WindowThreadProcess{tid, pid};
}

Result<std::uint32_t, WindowsError> get_window_show_cmd(WindowHandle window) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(hwnd(window), &placement)) return Err(internal::last_error());
  return static_cast<std::uint32_t>(placement.showCmd);
}

bool show_window(WindowHandle window, std::uint32_t command) {
  return ShowWindow(hwnd(window), static_cast<int>(command)) != 0;
}

bool bring_window_to_top(WindowHandle window) { return BringWindowToTop(hwnd(window)) != 0; }

bool set_foreground_window(WindowHandle window) { return SetForegroundWindow(hwnd(window)) != 0; }

bool set_focus(WindowHandle window) {
  SetLastError(0);
  HWND previous = SetFocus(hwnd(window));
  return previous != nullptr || GetLastError() == 0;
}

bool set_window_pos(WindowHandle window, WindowHandle insert_after, std::int32_t x, std::int32_t y,
                    std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
  return SetWindowPos(hwnd(window), hwnd(insert_after), x, y, cx, cy, flags) != 0;
}

bool is_window_visible(WindowHandle window) { return IsWindowVisible(hwnd(window)) != 0; }

bool attach_thread_input(std::uint32_t from_thread, std::uint32_t to_thread, bool attach) {
  return AttachThreadInput(from_thread, to_thread, attach ? TRUE : FALSE) != 0;
}

// Exported by user32 without a declaration in every SDK: looked up once.
void switch_to_this_window(WindowHandle window, bool alt_tab) {
  using Switch = void(WINAPI*)(HWND, BOOL);
  static const auto fn = reinterpret_cast<Switch>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SwitchToThisWindow")));
  if (fn) fn(hwnd(window), alt_tab ? TRUE : FALSE);
}

Result<WindowRect, WindowsError> window_rect(WindowHandle window) {
  RECT r{};
  if (!GetWindowRect(hwnd(window), &r)) return Err(internal::last_error());
  return rect_of(r);
}

Result<std::string, WindowsError> real_get_window_class(WindowHandle window) {
  wchar_t name[256] = {};
  const UINT n = RealGetWindowClassW(hwnd(window), name, 256);
  if (n == 0) return Err(internal::last_error());
  return internal::narrow(std::wstring_view(name, n));
}

Status<WindowsError> send_notify_message(WindowHandle window, std::uint32_t message,
                                         std::uint64_t wparam, std::int64_t lparam) {
  if (!SendNotifyMessageW(hwnd(window), message, static_cast<WPARAM>(wparam),
                          static_cast<LPARAM>(lparam))) {
    return Err(internal::last_error());
  }
  return {};
}

Status<WindowsError> post_message(WindowHandle window, std::uint32_t message, std::uint64_t wparam,
                                  std::int64_t lparam) {
  if (!PostMessageW(hwnd(window), message, static_cast<WPARAM>(wparam),
                    static_cast<LPARAM>(lparam))) {
    return Err(internal::last_error());
  }
  return {};
}

Status<WindowsError> post_thread_message(std::uint32_t thread_id, std::uint32_t message,
                                         std::uint64_t wparam, std::int64_t lparam) {
  if (!PostThreadMessageW(thread_id, message, static_cast<WPARAM>(wparam),
                          static_cast<LPARAM>(lparam))) {
    return Err(internal::last_error());
  }
  return {};
}

Status<WindowsError> destroy_window(WindowHandle window) {
  if (!DestroyWindow(hwnd(window))) return Err(internal::last_error());
  return {};
}

Status<WindowsError> unhook_windows_hook(HookHandle hook) {
  if (!UnhookWindowsHookEx(reinterpret_cast<HHOOK>(static_cast<std::intptr_t>(hook)))) {
    return Err(internal::last_error());
  }
  return {};
}

Status<WindowsError> unregister_class(std::u16string_view class_name, ModuleInstance instance) {
  const std::wstring name(class_name.begin(), class_name.end());
  if (!UnregisterClassW(name.c_str(),
                        reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(instance)))) {
    return Err(internal::last_error());
  }
  return {};
}

std::uint32_t current_thread_id() { return GetCurrentThreadId(); }

Result<ScreenPoint, WindowsError> get_cursor_pos() {
  POINT p{};
  if (!GetCursorPos(&p)) return Err(internal::last_error());
  return ScreenPoint{p.x, p.y};
}

MonitorHandle monitor_from_point(ScreenPoint point, std::uint32_t flags) {
  return static_cast<MonitorHandle>(
      reinterpret_cast<std::intptr_t>(MonitorFromPoint(POINT{point.x, point.y}, flags)));
}

Result<MonitorInfoEx, WindowsError> get_monitor_info(MonitorHandle monitor) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(hmonitor(monitor), &info)) return Err(internal::last_error());
  MonitorInfoEx out;
  out.monitor = rect_of(info.rcMonitor);
  out.work = rect_of(info.rcWork);
  out.flags = info.dwFlags;
  for (std::size_t i = 0; i < out.device.size() && i < std::size(info.szDevice); ++i) {
    out.device[i] = static_cast<char16_t>(info.szDevice[i]);
  }
  return out;
}

SendInputOutcome send_input(std::span<const KeyboardInput> events) {
  std::vector<INPUT> inputs(events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = events[i].vk;
    inputs[i].ki.wScan = events[i].scan;
    inputs[i].ki.dwFlags = events[i].flags;
    inputs[i].ki.time = events[i].time;
    inputs[i].ki.dwExtraInfo = static_cast<ULONG_PTR>(events[i].extra_info);
  }
  SetLastError(0);
  const UINT inserted =
      SendInput(static_cast<UINT>(inputs.size()), inputs.data(), static_cast<int>(sizeof(INPUT)));
  return SendInputOutcome{inserted, WindowsError::from_win32(GetLastError())};
}

}  // namespace qv::platform
