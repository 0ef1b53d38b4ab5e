#include "qv/user_verification/hello_dialog.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "qv/log/log.h"
#include "qv/platform/process.h"
#include "qv/log/windows_error.h"

namespace qv::user_verification {

namespace {

using namespace std::chrono_literals;
using log::log_windows_error;
using platform::bring_window_to_foreground;
using platform::find_window_by_class;
using platform::FocusOutcome;
using platform::is_foreground;
using platform::kAllFocusStrategies;
using platform::monitor_at_cursor;
using platform::process_windows;
using platform::WindowHandle;
using platform::wrap_window;

struct DialogRecord {
  UiControl dialog;
  bool owner_is_ours = false;
  WindowHandle owner = 0;
};

struct TrackedHelloDialog {
  std::mutex mu;
  std::optional<DialogRecord> record;
};

TrackedHelloDialog& tracked() {
  static TrackedHelloDialog t;
  return t;
}

}  // namespace

void center_window(const UiControl& dialog, std::optional<WindowHandle> reference) {
  std::this_thread::sleep_for(250ms);
  platform::WindowRect ref;
  if (reference) {
    auto r = platform::window_rect(*reference);
    if (!r) {
      log_windows_error(log::Level::kDebug, r.error());
      return;
    }
    ref = *r;
  } else {
    auto m = monitor_at_cursor();
    if (!m) {
      log_windows_error(log::Level::kDebug, m.error());
      return;
    }
    ref = m->work_rect;
  }
  if (auto d = platform::window_rect(dialog.window())) {
    // Signed 32-bit arithmetic, each halving truncated toward zero.
    const std::int32_t x = ref.left + (ref.right - ref.left) / 2 - (d->right - d->left) / 2;
    const std::int32_t y = ref.top + (ref.bottom - ref.top) / 2 - (d->bottom - d->top) / 2;
    (void)platform::move_window(dialog.window(), x, y);
  } else {
    log_windows_error(log::Level::kError, d.error());
  }
  (void)raise_window(dialog.window());
}

bool sync_minimized_state(bool follow, WindowHandle owner, const UiControl& dialog) {
  const bool owner_min = platform::is_minimized(owner);
  const bool dialog_min = platform::is_minimized(dialog.window());
  bool next;
  if (follow) {
    if (owner_min && !dialog_min) {
      (void)send_notify_message(dialog, platform::wm::kSysCommand, platform::wm::kScMinimize);
      next = false;
    } else {
      next = true;
    }
  } else if (!owner_min && dialog_min) {
    (void)send_notify_message(dialog, platform::wm::kSysCommand, platform::wm::kScRestore);
    next = true;
  } else if (owner_min && !dialog_min) {
    platform::restore_window(owner);
    platform::switch_to_window(dialog.window());
    next = true;
  } else {
    next = false;
  }
  std::this_thread::sleep_for(50ms);
  return next;
}

Result<platform::ConsentAvailability, platform::WindowsError> check_hello_availability() {
  QV_ASSIGN_OR_RETURN(auto op, platform::consent_check_availability());
  QV_ASSIGN_OR_RETURN(auto status, op.status());
  if (status == platform::AsyncStatus::kStarted) {
    // A manual-reset event set by the completion handler.
    struct Event {
      std::mutex mu;
      std::condition_variable cv;
      bool set = false;
    };
    auto event = std::make_shared<Event>();
    QV_TRY(op.set_completed([event] {
      std::lock_guard lock(event->mu);
      event->set = true;
      event->cv.notify_all();
    }));
    std::unique_lock lock(event->mu);
    event->cv.wait(lock, [&] { return event->set; });
  }
  QV_ASSIGN_OR_RETURN(auto value, op.get_results());
  return static_cast<platform::ConsentAvailability>(value);
}

bool raise_window(WindowHandle window) {
  const FocusOutcome outcome = bring_window_to_foreground(window, kAllFocusStrategies);
  for (const auto& send : outcome.sends) {
    QV_LOG_DEBUG("sending input using method {}", send.method.text());
    if (send.partial) {
      const double percent =
          100.0 * static_cast<double>(send.sent) / static_cast<double>(send.total);
      QV_LOG_WARN("could not send all input events: {:.1f}% sent successfully", percent);
    }
  }
  if (outcome.already_foreground) {
    QV_LOG_DEBUG("Window already in the foreground");
  } else if (outcome.focused) {
    QV_LOG_DEBUG("Window activation attempt {} succeeded", outcome.attempts);
  } else {
    QV_LOG_WARN("Unable to focus window after {} attempts", outcome.attempts);
  }
  return outcome.focused;
}

ForegroundOwnership process_owns_foreground_window() {
  ForegroundOwnership out;
  out.window = platform::foreground_window();
  std::vector<platform::WindowsError> unreadable;
  auto ours = process_windows(platform::current_process_id(), &unreadable);
  for (const auto& e : unreadable) log_windows_error(log::Level::kDebug, e);
  if (!ours) {
    log_windows_error(log::Level::kWarn, ours.error());
    return out;
  }
  out.ours = out.window > 0 && std::find(ours->begin(), ours->end(), out.window) != ours->end();
  return out;
}

bool hello_prompt_already_active() {
  auto& t = tracked();
  std::lock_guard lock(t.mu);
  auto availability = check_hello_availability();
  if (!availability) {
    log_windows_error(log::Level::kError, availability.error());
    return false;
  }
  const bool busy = *availability == platform::ConsentAvailability::kDeviceBusy;
  if (busy && t.record) {
    if (t.record->owner_is_ours) {
      platform::switch_to_window(t.record->owner);
      std::this_thread::sleep_for(20ms);
    }
    platform::switch_to_window(t.record->dialog.window());
  }
  return busy;
}

void clear_hello_dialog_state() {
  auto& t = tracked();
  std::lock_guard lock(t.mu);
  t.record.reset();
}

std::optional<TrackedHelloDialogInfo> tracked_hello_dialog() {
  auto& t = tracked();
  std::lock_guard lock(t.mu);
  if (!t.record) return std::nullopt;
  return TrackedHelloDialogInfo{t.record->dialog.window(), t.record->owner_is_ours,
                                t.record->owner};
}

void hello_dialog_watcher_pass(HelloWatcherState& state) {
  auto found = find_window_by_class(true, true);
  if (!found) {
    std::this_thread::sleep_for(200ms);
    return;
  }
  const WindowHandle d = found->window();
  bool is_new = false;
  {
    auto& t = tracked();
    std::lock_guard lock(t.mu);
    if (!t.record || t.record->dialog.window() != d) {
      auto control = wrap_window(d, std::nullopt, true);
      const auto fg = process_owns_foreground_window();
      t.record.reset();
      t.record.emplace(DialogRecord{std::move(*control), fg.ours, fg.window});
      is_new = true;
    }
  }
  UiControl dialog(d, std::nullopt, true);
  const auto fg = process_owns_foreground_window();
  const WindowHandle w = fg.window;
  std::uint32_t owner_pid = 0;
  if (fg.ours) {
    if (auto pid = platform::window_process_id(w)) {
      owner_pid = *pid;
    } else {
      log_windows_error(log::Level::kDebug, pid.error());
    }
  }
  if (!fg.ours || owner_pid != platform::current_process_id()) {
    if (is_new) {
      center_window(dialog, std::nullopt);
    } else {
      std::this_thread::sleep_for(200ms);
    }
    return;
  }
  if (is_new && is_foreground(w)) {
    center_window(dialog, w);
    state.last_raised = w;
    return;
  }
  if (!is_new) state.follow = sync_minimized_state(state.follow, w, dialog);
  if (state.last_raised != w && is_foreground(w)) {
    (void)raise_window(d);
    state.last_raised = w;
  }
}

}  // namespace qv::user_verification
