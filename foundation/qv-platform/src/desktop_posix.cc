#include "qv/platform/desktop.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "desktop_internal.h"
#include "desktop_state.h"
#include "qv/platform/desktop_emulation.h"
#include "qv/platform/process.h"
#include "qv/platform/emulation.h"
#include "qv/text.h"
#include "record_file.h"

namespace qv::platform {

namespace internal {

namespace {

std::filesystem::path desktop_file() { return state_directory() / "desktop.tsv"; }
std::filesystem::path journal_file() { return state_directory() / "desktop-journal.tsv"; }

template <class T>
T num(const std::string& s) {
  T v{};
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

std::string str(std::int64_t v) { return std::to_string(v); }

void put_rect(Record& r, const WindowRect& rect) {
  for (std::int32_t v : {rect.left, rect.top, rect.right, rect.bottom}) r.push_back(str(v));
}
WindowRect get_rect(const Record& r, std::size_t at) {
  return {num<std::int32_t>(r[at]), num<std::int32_t>(r[at + 1]), num<std::int32_t>(r[at + 2]),
          num<std::int32_t>(r[at + 3])};
}

Desktop parse(const std::vector<Record>& recs) {
  Desktop d;
  for (const auto& r : recs) {
    if (r.empty()) continue;
    const std::string& k = r[0];
    if (k == "window" && r.size() == 12) {
      emulation::EmulatedWindow w;
      w.handle = num<WindowHandle>(r[1]);
      w.class_name = r[2];
      w.title = r[3];
      w.process_id = num<std::uint32_t>(r[4]);
      w.thread_id = num<std::uint32_t>(r[5]);
      w.minimized = r[6] == "1";
      w.visible = r[7] == "1";
      w.rect = get_rect(r, 8);
      d.windows.push_back(std::move(w));
    } else if (k == "foreground" && r.size() == 2) {
      d.foreground = num<WindowHandle>(r[1]);
    } else if (k == "cursor" && r.size() == 3) {
      d.cursor = {num<std::int32_t>(r[1]), num<std::int32_t>(r[2])};
    } else if (k == "monitor" && r.size() == 11) {
      d.monitors.push_back({r[1], get_rect(r, 2), get_rect(r, 6), num<std::uint32_t>(r[10])});
    } else if (k == "lock" && r.size() == 2) {
      d.lock = static_cast<emulation::ForegroundLock>(num<int>(r[1]));
    } else if (k == "input_limit" && r.size() == 2) {
      d.input_limit = num<std::uint32_t>(r[1]);
    } else if (k == "grant" && r.size() == 2) {
      d.input_grant_pid = num<std::uint32_t>(r[1]);
    } else if (k == "attached" && r.size() == 3) {
      d.attached.emplace_back(num<std::uint32_t>(r[1]), num<std::uint32_t>(r[2]));
    } else if (k == "fail" && r.size() == 3) {
      d.failing.emplace_back(r[1], num<WindowHandle>(r[2]));
    } else if (k == "next" && r.size() == 2) {
      d.next_handle = num<WindowHandle>(r[1]);
    }
  }
  return d;
}

std::vector<Record> serialize(const Desktop& d) {
  std::vector<Record> out;
  for (const auto& w : d.windows) {
    Record r{
        "window",         str(w.handle),           w.class_name,         w.title, str(w.process_id),
        str(w.thread_id), w.minimized ? "1" : "0", w.visible ? "1" : "0"};
    put_rect(r, w.rect);
    out.push_back(std::move(r));
  }
  out.push_back({"foreground", str(d.foreground)});
  out.push_back({"cursor", str(d.cursor.x), str(d.cursor.y)});
  for (const auto& m : d.monitors) {
    Record r{"monitor", m.device_name};
    put_rect(r, m.monitor);
    put_rect(r, m.work);
    r.push_back(str(m.flags));
    out.push_back(std::move(r));
  }
  out.push_back({"lock", str(static_cast<int>(d.lock))});
  if (d.input_limit) out.push_back({"input_limit", str(*d.input_limit)});
  out.push_back({"grant", str(d.input_grant_pid)});
  for (const auto& [from, to] : d.attached) out.push_back({"attached", str(from), str(to)});
  for (const auto& [call, h] : d.failing) out.push_back({"fail", call, str(h)});
  out.push_back({"next", str(d.next_handle)});
  return out;
}

}  // namespace

emulation::EmulatedWindow* Desktop::find(WindowHandle h) {
  return const_cast<emulation::EmulatedWindow*>(std::as_const(*this).find(h));
}

const emulation::EmulatedWindow* Desktop::find(WindowHandle h) const {
  if (h <= 0) return nullptr;
  for (const auto& w : windows)
    if (w.handle == h) return &w;
  return nullptr;
}

bool Desktop::fails(std::string_view call, WindowHandle h) const {
  return std::any_of(failing.begin(), failing.end(), [&](const auto& f) {
    return f.first == call && (f.second == 0 || f.second == h);
  });
}

void Desktop::raise(WindowHandle h) {
  auto it =
      std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.handle == h; });
  if (it != windows.end()) std::rotate(windows.begin(), it, it + 1);
}

std::vector<emulation::EmulatedMonitor> Desktop::effective_monitors() const {
  if (!monitors.empty()) return monitors;
  return {{"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1}};
}

Result<Desktop, WindowsError> read_desktop() {
  QV_ASSIGN_OR_RETURN(auto recs, read_shared_records(desktop_file()));
  return parse(*recs);
}

Status<WindowsError> update_desktop(const std::function<bool(Desktop&)>& change) {
  return update_records(desktop_file(), [&](std::vector<Record>& recs) {
    Desktop d = parse(recs);
    if (!change(d)) return false;
    recs = serialize(d);
    return true;
  });
}

void journal_line(std::string line) {
  (void)update_records(journal_file(), [&](std::vector<Record>& recs) {
    recs.push_back({std::move(line)});
    return true;
  });
}

}  // namespace internal

namespace {

using internal::Desktop;
using internal::journal_line;

std::string str(std::int64_t v) { return std::to_string(v); }

WindowsError invalid_window() { return WindowsError::from_win32(kErrorInvalidWindowHandle); }

// Runs `change` on the desktop; the result it leaves in `out` (or `fallback`
// when the state cannot be read or written).
template <class T, class F>
T with_desktop(T fallback, F&& change) {
  T out = fallback;
  auto st = internal::update_desktop([&](Desktop& d) { return change(d, out); });
  if (!st) return fallback;
  return out;
}

bool foreground_allowed(const Desktop& d) {
  using emulation::ForegroundLock;
  const std::uint32_t pid = current_process_id();
  const bool granted = d.input_grant_pid == pid;
  switch (d.lock) {
    case ForegroundLock::kNone:
      return true;
    case ForegroundLock::kAttachedInput: {
      if (granted) return true;
      const auto* fg = d.find(d.foreground);
      if (fg == nullptr) return false;
      const std::uint32_t fg_thread = fg->thread_id != 0 ? fg->thread_id : fg->process_id;
      const std::uint32_t self = current_thread_id();
      return std::any_of(d.attached.begin(), d.attached.end(),
                         [&](const auto& a) { return a.first == self && a.second == fg_thread; });
    }
    case ForegroundLock::kInjectedInput:
      return granted;
    case ForegroundLock::kAll:
      return false;
  }
  return false;
}

void move_foreground(Desktop& d, WindowHandle h) {
  if (d.foreground == h) return;
  d.foreground = h;
  d.input_grant_pid = 0;  // a grant is used by one change
  journal_line("foreground " + str(h));
}

}  // namespace

std::uint32_t current_thread_id() { return static_cast<std::uint32_t>(::syscall(SYS_gettid)); }

WindowHandle foreground_window() {
  auto d = internal::read_desktop();
  if (!d || d->find(d->foreground) == nullptr) return 0;
  return d->foreground;
}

Result<std::vector<WindowHandle>, WindowsError> top_level_windows() {
  QV_ASSIGN_OR_RETURN(auto d, internal::read_desktop());
  if (d.fails("EnumWindows", 0)) return Err(WindowsError::from_win32(win32::kAccessDenied));
  std::vector<WindowHandle> out;
  for (const auto& w : d.windows) out.push_back(w.handle);
  return out;
}

WindowHandle find_window(std::string_view class_name) {
  auto d = internal::read_desktop();
  if (!d) return 0;
  for (const auto& w : d->windows)
    if (w.class_name == class_name) return w.handle;
  return 0;
}

Result<WindowThreadProcess, WindowsError> get_window_thread_process_id(WindowHandle window) {
  QV_ASSIGN_OR_RETURN(auto d, internal::read_desktop());
  const auto* w = d.find(window);
  if (w == nullptr || d.fails("GetWindowThreadProcessId", window)) return Err(invalid_window());
  const std::uint32_t thread = w->thread_id != 0 ? w->thread_id : w->process_id;
  if (thread == 0) return Err(invalid_window());
  return WindowThreadProcess{thread, w->process_id};
}

Result<std::uint32_t, WindowsError> get_window_show_cmd(WindowHandle window) {
  QV_ASSIGN_OR_RETURN(auto d, internal::read_desktop());
  const auto* w = d.find(window);
  if (w == nullptr || d.fails("GetWindowPlacement", window)) return Err(invalid_window());
  if (w->minimized) return show::kShowMinimized;
  return w->visible ? show::kShowNormal : show::kHide;
}

bool show_window(WindowHandle window, std::uint32_t command) {
  return with_desktop(false, [&](Desktop& d, bool& was_visible) {
    auto* w = d.find(window);
    if (w == nullptr) return false;
    was_visible = w->visible;
    journal_line("ShowWindow " + str(window) + " " + str(command));
    switch (command) {
      case show::kHide:
        w->visible = false;
        break;
      case show::kShow:
        w->visible = true;
        break;
      case show::kMinimize:
      case show::kShowMinimized:
        w->minimized = true;
        if (d.foreground == window) move_foreground(d, 0);
        break;
      case show::kRestore:
      case show::kShowNormal:
        w->minimized = false;
        w->visible = true;
        if (d.lock == emulation::ForegroundLock::kNone) move_foreground(d, window);
        break;
      default:
        break;
    }
    return true;
  });
}

bool bring_window_to_top(WindowHandle window) {
  return with_desktop(false, [&](Desktop& d, bool& ok) {
    if (d.find(window) == nullptr) return false;
    ok = true;
    journal_line("BringWindowToTop " + str(window));
    d.raise(window);
    if (d.lock == emulation::ForegroundLock::kNone) move_foreground(d, window);
    return true;
  });
}

bool set_foreground_window(WindowHandle window) {
  return with_desktop(false, [&](Desktop& d, bool& ok) {
    if (d.find(window) == nullptr) return false;
    ok = foreground_allowed(d);
    journal_line("SetForegroundWindow " + str(window) + (ok ? " 1" : " 0"));
    if (ok) {
      d.raise(window);
      move_foreground(d, window);
    }
    return true;
  });
}

bool set_focus(WindowHandle window) {
  auto d = internal::read_desktop();
  if (!d || d->find(window) == nullptr) return false;
  journal_line("SetFocus " + str(window));
  return true;
}

bool set_window_pos(WindowHandle window, WindowHandle insert_after, std::int32_t x, std::int32_t y,
                    std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
  return with_desktop(false, [&](Desktop& d, bool& ok) {
    auto* w = d.find(window);
    if (w == nullptr) return false;
    ok = true;
    journal_line("SetWindowPos " + str(window) + " " + str(insert_after) + " " + str(x) + " " +
                 str(y) + " " + str(cx) + " " + str(cy) + " 0x" + [&] {
                   char buf[16];
                   auto r = std::to_chars(buf, buf + sizeof buf, flags, 16);
                   return std::string(buf, r.ptr);
                 }());
    if (!(flags & swp::kNoSize)) {
      w->rect.right = w->rect.left + cx;
      w->rect.bottom = w->rect.top + cy;
    }
    if (!(flags & swp::kNoMove)) {
      const std::int32_t width = w->rect.right - w->rect.left;
      const std::int32_t height = w->rect.bottom - w->rect.top;
      w->rect = {x, y, x + width, y + height};
    }
    if (flags & swp::kShowWindow) w->visible = true;
    if (!(flags & swp::kNoZOrder) && insert_after == kHwndTop) d.raise(window);
    return true;
  });
}

bool is_window_visible(WindowHandle window) {
  auto d = internal::read_desktop();
  if (!d) return false;
  const auto* w = d->find(window);
  return w != nullptr && w->visible;
}

bool attach_thread_input(std::uint32_t from_thread, std::uint32_t to_thread, bool attach) {
  if (from_thread == 0 || to_thread == 0 || from_thread == to_thread) return false;
  return with_desktop(false, [&](Desktop& d, bool& ok) {
    journal_line(std::string("AttachThreadInput ") + (attach ? "1" : "0"));
    auto it = std::find(d.attached.begin(), d.attached.end(), std::pair{from_thread, to_thread});
    if (attach) {
      if (it == d.attached.end()) d.attached.emplace_back(from_thread, to_thread);
    } else {
      if (it == d.attached.end()) return true;  // ok stays false: nothing was attached
      d.attached.erase(it);
    }
    ok = true;
    return true;
  });
}

void switch_to_this_window(WindowHandle window, bool alt_tab) {
  (void)with_desktop(false, [&](Desktop& d, bool&) {
    auto* w = d.find(window);
    if (w == nullptr) return false;
    journal_line("SwitchToThisWindow " + str(window) + (alt_tab ? " 1" : " 0"));
    w->minimized = false;
    w->visible = true;
    d.raise(window);
    if (d.lock == emulation::ForegroundLock::kNone) move_foreground(d, window);
    return true;
  });
}

Result<WindowRect, WindowsError> window_rect(WindowHandle window) {
  QV_ASSIGN_OR_RETURN(auto d, internal::read_desktop());
  const auto* w = d.find(window);
  if (w == nullptr || d.fails("GetWindowRect", window)) return Err(invalid_window());
  return w->rect;
}

Result<std::string, WindowsError> real_get_window_class(WindowHandle window) {
  QV_ASSIGN_OR_RETURN(auto d, internal::read_desktop());
  const auto* w = d.find(window);
  if (w == nullptr || d.fails("RealGetWindowClassW", window)) return Err(invalid_window());
  return w->class_name;
}

Status<WindowsError> send_notify_message(WindowHandle window, std::uint32_t message,
                                         std::uint64_t wparam, std::int64_t lparam) {
  std::optional<WindowsError> error;
  auto st = internal::update_desktop([&](Desktop& d) {
    auto* w = d.find(window);
    if (w == nullptr) {
      error = invalid_window();
      return false;
    }
    if (d.fails("SendNotifyMessageW", window)) {
      error = WindowsError::from_win32(win32::kAccessDenied);
      return false;
    }
    journal_line("SendNotifyMessage " + str(window) + " " + str(message) + " " +
                 str(static_cast<std::int64_t>(wparam)) + " " + str(lparam));
    if (message == wm::kSysCommand && wparam == wm::kScMinimize) {
      w->minimized = true;
      if (d.foreground == window) move_foreground(d, 0);
    } else if (message == wm::kSysCommand && wparam == wm::kScRestore) {
      w->minimized = false;
      w->visible = true;
    }
    return true;
  });
  if (!st) return Err(st.error());
  if (error) return Err(*error);
  return {};
}

Status<WindowsError> post_message(WindowHandle window, std::uint32_t message, std::uint64_t wparam,
                                  std::int64_t lparam) {
  std::optional<WindowsError> error;
  auto st = internal::update_desktop([&](Desktop& d) {
    if (d.find(window) == nullptr) {
      error = invalid_window();
      return false;
    }
    if (d.fails("PostMessageW", window)) {
      error = WindowsError::from_win32(win32::kAccessDenied);
      return false;
    }
    journal_line("PostMessage " + str(window) + " " + str(message) + " " +
                 str(static_cast<std::int64_t>(wparam)) + " " + str(lparam));
    return true;
  });
  if (!st) return Err(st.error());
  if (error) return Err(*error);
  return {};
}

Status<WindowsError> post_thread_message(std::uint32_t thread_id, std::uint32_t message,
                                         std::uint64_t wparam, std::int64_t lparam) {
  std::optional<WindowsError> error;
  auto st = internal::update_desktop([&](Desktop& d) {
    if (d.fails("PostThreadMessageW", 0)) {
      error = WindowsError::from_win32(kErrorInvalidThreadId);
      return false;
    }
    journal_line("PostThreadMessage " + str(thread_id) + " " + str(message) + " " +
                 str(static_cast<std::int64_t>(wparam)) + " " + str(lparam));
    return true;
  });
  if (!st) return Err(st.error());
  if (error) return Err(*error);
  return {};
}

Status<WindowsError> destroy_window(WindowHandle window) {
  bool found = false;
  QV_TRY(internal::update_desktop([&](Desktop& d) {
    found = d.find(window) != nullptr;
    if (found) journal_line("DestroyWindow " + str(window));
    return false;
  }));
  if (!found) return Err(invalid_window());
  return emulation::remove_window(window);
}

Status<WindowsError> unhook_windows_hook(HookHandle hook) {
  journal_line("UnhookWindowsHookEx " + str(hook));
  return {};
}

// A class counts as registered while no failure is set up for it; one that
// an emulated window still uses cannot go.
Status<WindowsError> unregister_class(std::u16string_view class_name, ModuleInstance instance) {
  const std::string name = to_utf8(class_name);
  std::optional<WindowsError> error;
  auto st = internal::update_desktop([&](Desktop& d) {
    journal_line("UnregisterClass " + name + " " + str(instance));
    if (d.fails("UnregisterClassW", 0)) {
      error = WindowsError::from_win32(kErrorClassDoesNotExist);
    } else if (std::any_of(d.windows.begin(), d.windows.end(),
                           [&](const auto& w) { return w.class_name == name; })) {
      error = WindowsError::from_win32(kErrorClassHasWindows);
    }
    return false;
  });
  if (!st) return Err(st.error());
  if (error) return Err(*error);
  return {};
}

Result<ScreenPoint, WindowsError> get_cursor_pos() {
  QV_ASSIGN_OR_RETURN(auto d, internal::read_desktop());
  if (d.fails("GetCursorPos", 0)) return Err(WindowsError::from_win32(win32::kAccessDenied));
  return d.cursor;
}

MonitorHandle monitor_from_point(ScreenPoint point, std::uint32_t flags) {
  auto d = internal::read_desktop();
  if (!d) return 0;
  const auto monitors = d->effective_monitors();
  MonitorHandle best = 0;
  std::int64_t best_distance = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& r = monitors[i].monitor;
    const std::int64_t dx =
        point.x < r.left ? r.left - point.x : (point.x >= r.right ? point.x - r.right + 1 : 0);
    const std::int64_t dy =
        point.y < r.top ? r.top - point.y : (point.y >= r.bottom ? point.y - r.bottom + 1 : 0);
    const std::int64_t distance = dx * dx + dy * dy;
    if (best == 0 || distance < best_distance) {
      best = static_cast<MonitorHandle>(i + 1);
      best_distance = distance;
    }
  }
  if (best_distance != 0 && flags != kMonitorDefaultToNearest) return 0;
  return best;
}

Result<MonitorInfoEx, WindowsError> get_monitor_info(MonitorHandle monitor) {
  QV_ASSIGN_OR_RETURN(auto d, internal::read_desktop());
  const auto monitors = d.effective_monitors();
  if (d.fails("GetMonitorInfoW", 0) || monitor <= 0 ||
      static_cast<std::size_t>(monitor) > monitors.size())
    return Err(WindowsError::from_win32(win32::kInvalidParameter));
  const auto& m = monitors[static_cast<std::size_t>(monitor - 1)];
  MonitorInfoEx info;
  info.monitor = m.monitor;
  info.work = m.work;
  info.flags = m.flags;
  // Device names are ASCII ("\\.\DISPLAY1"), so each byte is one UTF-16 unit.
  for (std::size_t i = 0; i < m.device_name.size() && i < info.device.size(); ++i)
    info.device[i] = static_cast<unsigned char>(m.device_name[i]);
  return info;
}

SendInputOutcome send_input(std::span<const KeyboardInput> events) {
  SendInputOutcome out;
  auto st = internal::update_desktop([&](Desktop& d) {
    std::uint32_t accepted = static_cast<std::uint32_t>(events.size());
    if (d.input_limit) accepted = std::min(accepted, *d.input_limit);
    out.inserted = accepted;
    if (d.input_limit) *d.input_limit -= accepted;
    journal_line("SendInput " + str(static_cast<std::int64_t>(events.size())) + " " +
                 str(accepted));
    for (std::uint32_t i = 0; i < accepted; ++i)
      journal_line("key " + str(events[i].vk) +
                   ((events[i].flags & kKeyEventKeyUp) ? " up" : " down"));
    if (accepted > 0) d.input_grant_pid = current_process_id();
    return true;
  });
  if (!st) {
    out.inserted = 0;
    out.last_error = st.error();
  } else if (out.inserted < events.size()) {
    out.last_error = WindowsError::from_win32(win32::kAccessDenied);
  } else {
    out.last_error = WindowsError::from_win32(0);
  }
  return out;
}

// --- Test-machine set-up ------------------------------------------------------------

namespace emulation {

Result<WindowHandle, WindowsError> add_window(const EmulatedWindow& window) {
  WindowHandle handle = 0;
  QV_TRY(internal::update_desktop([&](Desktop& d) {
    EmulatedWindow w = window;
    w.handle = handle = d.next_handle++;
    d.windows.push_back(std::move(w));
    return true;
  }));
  return handle;
}

Status<WindowsError> remove_window(WindowHandle window) {
  return internal::update_desktop([&](Desktop& d) {
    std::erase_if(d.windows, [&](const auto& w) { return w.handle == window; });
    if (d.foreground == window) {
      // As when a window closes: the next shown window in z-order is activated.
      WindowHandle next = 0;
      for (const auto& w : d.windows) {
        if (w.visible && !w.minimized) {
          next = w.handle;
          break;
        }
      }
      d.foreground = next;
      journal_line("foreground " + str(next));
    }
    return true;
  });
}

Result<std::optional<EmulatedWindow>, WindowsError> window(WindowHandle window) {
  QV_ASSIGN_OR_RETURN(auto d, internal::read_desktop());
  if (auto* w = d.find(window)) return std::optional<EmulatedWindow>(*w);
  return std::optional<EmulatedWindow>();
}

Status<WindowsError> set_foreground(WindowHandle window) {
  return internal::update_desktop([&](Desktop& d) {
    d.foreground = window;
    return true;
  });
}

Status<WindowsError> set_minimized(WindowHandle window, bool minimized) {
  return internal::update_desktop([&](Desktop& d) {
    auto* w = d.find(window);
    if (w == nullptr) return false;
    w->minimized = minimized;
    return true;
  });
}

Status<WindowsError> add_monitor(const EmulatedMonitor& monitor) {
  return internal::update_desktop([&](Desktop& d) {
    d.monitors.push_back(monitor);
    return true;
  });
}

Status<WindowsError> set_cursor(ScreenPoint point) {
  return internal::update_desktop([&](Desktop& d) {
    d.cursor = point;
    return true;
  });
}

Status<WindowsError> set_foreground_lock(ForegroundLock lock) {
  return internal::update_desktop([&](Desktop& d) {
    d.lock = lock;
    return true;
  });
}

Status<WindowsError> set_input_limit(std::optional<std::uint32_t> accepted_events) {
  return internal::update_desktop([&](Desktop& d) {
    d.input_limit = accepted_events;
    return true;
  });
}

Status<WindowsError> fail_call(std::string_view call, WindowHandle window) {
  return internal::update_desktop([&](Desktop& d) {
    d.failing.emplace_back(std::string(call), window);
    return true;
  });
}

Result<std::vector<std::string>, WindowsError> journal() {
  QV_ASSIGN_OR_RETURN(auto recs, internal::read_records(internal::journal_file()));
  std::vector<std::string> out;
  for (auto& r : recs)
    if (!r.empty()) out.push_back(std::move(r[0]));
  return out;
}

Status<WindowsError> clear_journal() {
  return internal::update_records(internal::journal_file(),
                                  [](std::vector<internal::Record>& recs) {
                                    recs.clear();
                                    return true;
                                  });
}

}  // namespace emulation

}  // namespace qv::platform
