#include "qv/platform/ui_control.h"

#include <utility>

#include "desktop_internal.h"

namespace qv::platform {

MessageDispatcher::MessageDispatcher(std::shared_ptr<DispatcherState> state, bool quit_on_close,
                                     std::uint32_t thread_id, ReleaseFailureHandler on_failure)
    : state_(std::move(state)),
      quit_on_close_(quit_on_close),
      thread_id_(thread_id),
      on_failure_(std::move(on_failure)) {}

MessageDispatcher::~MessageDispatcher() {
  if (state_->alive.load()) {
    // A window closes (its loop ends as it goes) unless it quits on close;
    // a loop without a window can only be told to quit.
    const bool close = state_->window.load() > 0 && !quit_on_close_;
    if (auto st = post_dispatcher_message(*this, close ? wm::kClose : wm::kQuit);
        !st && on_failure_) {
      on_failure_({ReleaseFailure::Step::kCloseMessage, st.error()});
    }
  }
  state_->alive.store(false);
  // From another thread than the window's, DestroyWindow fails; the close
  // message above has the loop do it then.
  if (const WindowHandle w = state_->window.exchange(0); w > 0) {
    (void)destroy_window(w);
  }
  if (const HookHandle h = state_->hook.exchange(0); h != 0 && h != -1) {
    (void)unhook_windows_hook(h);
  }
}

Status<WindowsError> post_dispatcher_message(const MessageDispatcher& dispatcher,
                                             std::uint32_t message,
                                             std::optional<std::uint64_t> wparam,
                                             std::optional<std::int64_t> lparam) {
  if (!dispatcher.alive()) return Err(WindowsError::from_hresult(kDispatcherGoneHresult));
  if (const WindowHandle w = dispatcher.window(); w > 0) {
    return post_message(w, message, wparam.value_or(0), lparam.value_or(0));
  }
  return post_thread_message(dispatcher.thread_id(), message, wparam.value_or(0),
                             lparam.value_or(0));
}

}  // namespace qv::platform
