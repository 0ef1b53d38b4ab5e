#include "qv/platform/desktop.h"

#include "desktop_internal.h"
#include "input_internal.h"
#include "qv/text.h"

namespace qv::platform {

namespace {

bool restore_if_minimized(WindowHandle w) {
  if (!is_minimized(w)) return false;
  restore_window(w);
  return is_foreground(w);
}

bool bring_to_top(WindowHandle w) {
  if (bring_window_to_top(w) && is_foreground(w)) return true;
  return set_foreground_window(w) && is_foreground(w);
}

bool show_and_focus(WindowHandle w) {
  (void)show_window(w, show::kShow);
  (void)set_focus(w);
  return set_foreground_window(w) && is_foreground(w);
}

bool attach_to_foreground_input(WindowHandle w) {
  const WindowHandle f = foreground_window();
  if (f <= 0) return false;
  auto owner = get_window_thread_process_id(f);
  if (!owner) return false;
  std::uint32_t flags = swp::kNoSize | swp::kNoMove | swp::kShowWindow;
  if (is_window_visible(w)) flags |= swp::kNoActivate;
  (void)set_window_pos(w, kHwndTop, 0, 0, 0, 0, flags);
  const std::uint32_t self = current_thread_id();
  (void)attach_thread_input(self, owner->thread_id, true);
  const bool moved = set_foreground_window(w);
  (void)attach_thread_input(self, owner->thread_id, false);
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
      return attach_to_foreground_input(w);
    case FocusStrategy::kInputInjection:
      return tap_shift_around_foreground(w, &sends);
  }
  return false;
}

}  // namespace

bool is_foreground(WindowHandle window) {
  const WindowHandle fg = foreground_window();
  return fg > 0 && fg == window;
}

Result<std::vector<WindowHandle>, WindowsError> process_windows(
    std::uint32_t pid, std::vector<WindowsError>* unreadable) {
  QV_ASSIGN_OR_RETURN(auto windows, top_level_windows());
  std::erase_if(windows, [pid, unreadable](WindowHandle w) {
    std::uint32_t owner = 0;
    if (auto tp = get_window_thread_process_id(w)) {
      owner = tp->process_id;
    } else if (unreadable != nullptr) {
      unreadable->push_back(tp.error());
    }
    return owner != pid;
  });
  return windows;
}

Result<std::uint32_t, WindowsError> window_process_id(WindowHandle window) {
  QV_ASSIGN_OR_RETURN(auto tp, get_window_thread_process_id(window));
  return tp.process_id;
}

bool is_minimized(WindowHandle window) {
  auto cmd = get_window_show_cmd(window);
  return cmd && *cmd == show::kShowMinimized;
}

void restore_window(WindowHandle window) { (void)show_window(window, show::kRestore); }

bool move_window(WindowHandle window, std::int32_t x, std::int32_t y) {
  return set_window_pos(window, 0, x, y, 0, 0, swp::kNoSize | swp::kNoZOrder | swp::kNoActivate);
}

void switch_to_window(WindowHandle window) {
  switch_to_this_window(window, true);
  (void)set_window_pos(window, kHwndTop, 0, 0, 0, 0,
                       swp::kNoSize | swp::kNoMove | swp::kShowWindow);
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

Result<MonitorInfo, WindowsError> monitor_at_cursor() {
  QV_ASSIGN_OR_RETURN(auto point, get_cursor_pos());
  const auto monitor = monitor_from_point(point, kMonitorDefaultToNearest);
  QV_ASSIGN_OR_RETURN(auto info, get_monitor_info(monitor));
  MonitorInfo out;
  out.device = info.device;
  out.monitor_rect = info.monitor;
  out.work_rect = info.work;
  out.flags = info.flags;
  std::u16string name(info.device.begin(), info.device.end());
  while (!name.empty() && name.back() == u'\0') name.pop_back();
  std::size_t start = 0;
  while (start < name.size() && name[start] == u'\\') ++start;
  out.name = to_utf8(std::u16string_view(name).substr(start));
  return out;
}

}  // namespace qv::platform
