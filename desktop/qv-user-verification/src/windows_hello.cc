#include "qv/user_verification/windows_hello.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "qv/log/log.h"
#include "qv/platform/desktop.h"
#include "qv/user_verification/hello_dialog.h"

namespace qv::user_verification {

namespace {

using namespace std::chrono_literals;
using platform::AsyncStatus;
using platform::ConsentOperation;
using platform::ConsentResult;

std::atomic<bool> g_window_aware{false};
std::once_flag g_probe_once;

// A manual-reset event: set once, waited on by one thread.
struct Event {
  std::mutex mu;
  std::condition_variable cv;
  bool set = false;
  void signal() {
    std::lock_guard lock(mu);
    set = true;
    cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return set; });
  }
};

// Watcher threads still running, so tests can wait for them to end.
struct Watchers {
  std::mutex mu;
  std::condition_variable cv;
  int running = 0;
};
Watchers& watchers() {
  static Watchers w;
  return w;
}

Result<ConsentResult, HelloError> results_of(const ConsentOperation& op) {
  auto r = op.get_results();
  if (!r) return Err(HelloError::error(r.error()));
  return static_cast<ConsentResult>(*r);
}

// Window-aware and plain roads: wait on an event set by the completion handler.
Result<ConsentResult, HelloError> wait_for(ConsentOperation op, const std::stop_token& cancel) {
  std::stop_callback on_cancel(cancel, [&op] { op.cancel(); });
  auto status = op.status();
  if (!status) return Err(HelloError::error(status.error()));
  if (*status == AsyncStatus::kStarted) {
    auto event = std::make_shared<Event>();
    if (auto st = op.set_completed([event] { event->signal(); }); !st)
      return Err(HelloError::error(st.error()));
    event->wait();
  }
  return results_of(op);
}

void hello_dialog_watcher(std::shared_ptr<std::atomic<bool>> stop) {
  HelloWatcherState state;
  while (!stop->load()) hello_dialog_watcher_pass(state);
  auto& w = watchers();
  std::lock_guard lock(w.mu);
  --w.running;
  w.cv.notify_all();
}

bool start_watcher(const std::shared_ptr<std::atomic<bool>>& stop) {
  auto& w = watchers();
  {
    std::lock_guard lock(w.mu);
    ++w.running;
  }
  try {
    std::thread(hello_dialog_watcher, stop).detach();
    return true;
  } catch (const std::system_error&) {
    // The prompt goes on without a watcher; only the dialog's placement suffers.
    std::lock_guard lock(w.mu);
    --w.running;
    w.cv.notify_all();
    return false;
  }
}

Result<ConsentResult, HelloError> fallback_prompt(std::string_view message,
                                                  const std::stop_token& cancel) {
  if (hello_prompt_already_active()) return Err(HelloError::already_prompted());
  auto started = platform::consent_request_verification(message);
  if (!started) return Err(HelloError::error(started.error()));
  Result<ConsentResult, HelloError> result = Err(HelloError::unavailable());
  {
    ConsentOperation op = std::move(*started);
    std::stop_callback on_cancel(cancel, [&op] { op.cancel(); });
    std::this_thread::sleep_for(20ms);
    auto status = op.status();
    if (!status) return Err(HelloError::error(status.error()));
    if (*status != AsyncStatus::kStarted) {
      result = results_of(op);
    } else {
      auto stop = std::make_shared<std::atomic<bool>>(false);
      if (!start_watcher(stop)) QV_LOG_WARN("Windows Hello dialog watcher could not be started");
      // Drive the operation on this thread: park until the completion handler wakes it.
      auto woken = std::make_shared<Event>();
      for (;;) {
        auto s = op.status();
        if (!s) {
          result = Err(HelloError::error(s.error()));
          break;
        }
        if (*s != AsyncStatus::kStarted) {
          result = results_of(op);
          break;
        }
        (void)op.set_completed(
            [woken] { woken->signal(); });  // the first registration stays in force
        woken->wait();
      }
      const auto fg = process_owns_foreground_window();
      if (fg.ours) (void)raise_window(fg.window);
      stop->store(true);
    }
  }
  if (result) clear_hello_dialog_state();
  return result;
}

}  // namespace

void init_user_consent_verifier_probe() {
  std::call_once(g_probe_once,
                 [] { g_window_aware.store(platform::probe_window_aware_verifier().has_value()); });
}

bool window_aware_api_available() { return g_window_aware.load(); }

Result<ConsentResult, HelloError> request_user_consent_verification(std::string_view message,
                                                                    std::stop_token cancel) {
  const platform::WindowHandle foreground = platform::foreground_window();
  init_user_consent_verifier_probe();
  if (!window_aware_api_available()) {
    QV_LOG_DEBUG("Using fallback UserConsentVerifier API");
    return fallback_prompt(message, cancel);
  }
  if (foreground > 0) {
    QV_LOG_DEBUG("Using window-aware UserConsentVerifier API");
    auto op = platform::consent_request_verification_for_window(foreground, message);
    if (!op) return Err(HelloError::error(op.error()));
    return wait_for(std::move(*op), cancel);
  }
  QV_LOG_DEBUG("Using UserConsentVerifier API");
  auto op = platform::consent_request_verification(message);
  if (!op) return Err(HelloError::error(op.error()));
  return wait_for(std::move(*op), cancel);
}

void wait_for_hello_watchers() {
  auto& w = watchers();
  std::unique_lock lock(w.mu);
  w.cv.wait(lock, [&] { return w.running == 0; });
}

}  // namespace qv::user_verification
