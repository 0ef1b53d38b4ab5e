#include "qv/windows/window.h"

#include "qv/platform/process.h"
#include "qv/windows/input.h"
#include "qv/windows/text.h"

namespace qv::windows {

namespace {

using platform::WindowHandle;

bool restore_if_minimized(WindowHandle w) {
  auto cmd = platform::get_window_show_cmd(w);
  if (!cmd || *cmd != platform::show::kShowMinimized) return false;
  (void)platform::show_window(w, platform::show::kRestore);
  return is_foreground(w);
}

bool bring_to_top(WindowHandle w) {
  if (platform::bring_window_to_top(w) && is_foreground(w)) return true;
  return platform::set_foreground_window(w) && is_foreground(w);
}

bool show_and_focus(WindowHandle w) {
  (void)platform::show_window(w, platform::show::kShow);
  (void)platform::set_focus(w);
  return platform::set_foreground_window(w) && is_foreground(w);
}

bool attach_thread_input(WindowHandle w) {
  const WindowHandle f = platform::get_foreground_window();
  if (f <= 0) return false;
  auto owner = platform::get_window_thread_process_id(f);
  if (!owner) return false;
  std::uint32_t flags =
      platform::swp::kNoSize | platform::swp::kNoMove | platform::swp::kShowWindow;
  if (platform::is_window_visible(w)) flags |= platform::swp::kNoActivate;
  (void)platform::set_window_pos(w, platform::kHwndTop, 0, 0, 0, 0, flags);
  const std::uint32_t self = platform::current_thread_id();
  (void)platform::attach_thread_input(self, owner->thread_id, true);
  const bool moved = platform::set_foreground_window(w);
  (void)platform::attach_thread_input(self, owner->thread_id, false);
  return moved && is_foreground(w);
}

bool run(FocusStrategy s, WindowHandle w, std::vector<InputSend>& sends) {
  switch (s) {
    case FocusStrategy::kRestoreIfMinimized:
      return restore_if_minimized(w);
    case FocusStrategy::kBringToTop:
      return bring_to_top(w);
    case FocusStrategy::kShowAndFocus:
      return show_and_focus(w);
    case FocusStrategy::kAttachThreadInput:
      return attach_thread_input(w);
    case FocusStrategy::kInputInjection:
      return tap_shift_around_foreground(w, &sends);
  }
  return false;
}

}  // namespace

std::optional<UiControl> wrap_window(WindowHandle window, std::optional<std::uint64_t> companion,
                                     bool borrowed) {
  if (window <= 0) return std::nullopt;
  return UiControl(window, companion, borrowed);
}

std::optional<UiControl> find_window_by_class(bool xaml, bool borrowed) {
  return wrap_window(platform::find_window(xaml ? kXamlDialogClass : kDialogClass), std::nullopt,
                     borrowed);
}

Result<std::vector<WindowHandle>, platform::WindowsError> top_level_windows() {
  return platform::enum_windows();
}

Result<std::vector<WindowHandle>, platform::WindowsError> process_windows(
    std::uint32_t pid, std::vector<platform::WindowsError>* unreadable) {
  QV_ASSIGN_OR_RETURN(auto windows, top_level_windows());
  std::erase_if(windows, [pid, unreadable](WindowHandle w) {
    std::uint32_t owner = 0;
    if (auto tp = platform::get_window_thread_process_id(w)) {
      owner = tp->process_id;
    } else if (unreadable != nullptr) {
      unreadable->push_back(tp.error());
    }
    return owner != pid;
  });
  return windows;
}

bool is_foreground(WindowHandle window) {
  const WindowHandle fg = platform::get_foreground_window();
  return fg > 0 && fg == window;
}

FocusOutcome bring_window_to_foreground(WindowHandle window,
                                        std::span<const FocusStrategy> strategies) {
  FocusOutcome outcome;
  if (is_foreground(window)) {
    outcome.focused = true;
    outcome.already_foreground = true;
    return outcome;
  }
  for (FocusStrategy s : strategies) {
    ++outcome.attempts;
    if (run(s, window, outcome.sends)) {
      outcome.focused = true;
      return outcome;
    }
  }
  return outcome;
}

Result<MonitorInfo, platform::WindowsError> monitor_at_cursor() {
  QV_ASSIGN_OR_RETURN(auto point, platform::get_cursor_pos());
  const auto monitor = platform::monitor_from_point(point, platform::kMonitorDefaultToNearest);
  QV_ASSIGN_OR_RETURN(auto info, platform::get_monitor_info(monitor));
  MonitorInfo out;
  out.device = info.device;
  out.monitor_rect = info.monitor;
  out.work_rect = info.work;
  out.flags = info.flags;
  std::u16string name(info.device.begin(), info.device.end());
  while (!name.empty() && name.back() == u'\0') name.pop_back();
  std::size_t start = 0;
  while (start < name.size() && name[start] == u'\\') ++start;
  out.name = utf16_to_utf8_lossy(std::span<const char16_t>(name).subspan(start));
  return out;
}

}  // namespace qv::windows
